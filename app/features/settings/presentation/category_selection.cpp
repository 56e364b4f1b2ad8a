/*
 * Lets the user mark the categories printed by the kitchen printer. The categories are read once,
 * and the rows are built in the same order, so one index serves both lists. A tap goes to
 * toggle(), which changes the stored choice first and then swaps that single row for a new one.
 */
#include "features/settings/presentation/category_selection.h"

#include "features/settings/presentation/settings_icons.h"
#include "kit/controls/default_select_option_tile.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zarv {

QString CategorySelection::note()
{
    return QStringLiteral("Сонгогдсон ангиллын бараанууд гал тогооны хэвлэгчээр хэвлэгдэх ба бусад сонгогдоогүй ангиллын "
                          "бараанууд үндсэн хэвлэгчээр хэвлэгдхийг анхааруулна уу,");
}

CategorySelection::CategorySelection(std::shared_ptr<StorageService> storage, QWidget* parent)
    : QWidget(parent), m_kitchen(std::move(storage))
{
    setObjectName(QStringLiteral("categorySelection"));
    setMinimumSize(520, 420);
    auto* column = new QVBoxLayout(this);
    auto* note = new QLabel(CategorySelection::note(), this);
    note->setObjectName(QStringLiteral("categorySelectionNote"));
    note->setWordWrap(true);
    column->addWidget(note);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    m_categories = m_kitchen.categories();
    for (int i = 0; i < m_categories.size(); ++i) {
        m_rows.append(makeRow(i));
        m_list->addWidget(m_rows.last());
    }
    m_list->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

// Draws the choice as it stands now; a row is never updated later, only replaced. A category
// without a key is never marked.
DefaultSelectOptionTile* CategorySelection::makeRow(int index)
{
    const ItemCategoryModel& category = m_categories[index];
    const QString name = category.name.value_or(QString());
    const bool marked = category.pk && m_kitchen.isChosen(*category.pk);
    DefaultSelectOptionTileSettings settings;
    // The numbering starts at 1: an unnamed category at index 2 is labelled "Ангилал 3".
    settings.label = name.isEmpty() ? QStringLiteral("Ангилал ") + QString::number(index + 1) : name;
    settings.chevron = true;
    settings.leading = [marked](QWidget* parent) -> QWidget* {
        auto* box = new QWidget(parent);
        // The box keeps its size without a check mark, so the labels stay aligned.
        box->setFixedSize(32, 24);
        if (marked) {
            QLabel* check = settingsIconLabel(SettingsGlyph::checkCircle, 0xFF1976D2, 22, box);
            check->setObjectName(QStringLiteral("categoryCheck"));
        }
        return box;
    };
    settings.onTap = [this, index] { toggle(index); };
    auto* row = new DefaultSelectOptionTile(settings);
    row->setObjectName(QStringLiteral("categoryRow") + QString::number(index + 1));
    // isMarked() reads this property back.
    row->setProperty("marked", marked);
    return row;
}

bool CategorySelection::isMarked(int index) const
{
    return index >= 0 && index < m_rows.size() && m_rows[index]->property("marked").toBool();
}

// Does nothing for an index out of range, a category without a key, or a change that m_kitchen
// refuses, so the row and the stored choice stay in step.
void CategorySelection::toggle(int index)
{
    if (index < 0 || index >= m_categories.size() || !m_categories[index].pk)
        return;
    if (!m_kitchen.toggle(*m_categories[index].pk))
        return;
    DefaultSelectOptionTile* old = m_rows[index];
    DefaultSelectOptionTile* row = makeRow(index);
    // Only the layout item is deleted here; the old row itself is still alive.
    delete m_list->replaceWidget(old, row); // the layout hands its old item over
    m_rows[index] = row;
    old->hide();
    // Deleted later because the tap being handled came from this very row. It is hidden at once so
    // that it does not show beside its successor.
    old->deleteLater();
    row->show();
    Q_EMIT choiceChanged();
}

} // namespace zarv
