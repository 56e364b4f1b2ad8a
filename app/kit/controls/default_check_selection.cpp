/*
 * Shows a searchable list of options of which a tap marks one, and hands the chosen one to the
 * caller on save. m_all keeps the full list and m_visible the part that passes the search; rows
 * are built from m_visible in batches as the view needs them, and row i stands for m_visible[i].
 * The marks live in the option objects, so a tap writes there first and the built boxes are then
 * refreshed from them. The save button belongs to the dialog's frame: each change of the choice by
 * a tap queues a new save action for the handler.
 */
#include "kit/controls/default_check_selection.h"

#include "kit/basics/kit_text.h"
#include "kit/controls/default_check_box.h"
#include "kit/controls/option_row.h"
#include "kit/controls/qir_input_field.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/kit_layout.h"
#include "kit/theme/theme_data.h"
#include "utilities/automation_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zarv {

namespace {

/// One option row: its check box, the label and the shown extra text. A tap on the row
/// asks for the negation of the mark; the box reports its own new value.
class CheckRow : public OptionRow {
public:
    // The base class gets its tap action before box and m_onValue are set. That works because the
    // lambda reads them when it runs, so it must not be called during construction.
    CheckRow(const DefaultCheckSelectionOption& option, std::function<void(bool)> onValue, QWidget* parent)
        : OptionRow(QStringLiteral("checkSelectionRow"), [this] { m_onValue(!box->value().value_or(false)); }, parent),
          m_onValue(std::move(onValue))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(12);
        // The box runs its default two-state cycle, so a marked box asks for false and an unmarked
        // one for true. Box and row both report through m_onValue, and neither changes the mark
        // itself.
        box = new DefaultCheckBox(option.selected, [this](std::optional<bool> v) { m_onValue(v.value_or(false)); }, this);
        // Keyboard focus stays on the row, which is what buildMoreRows chains in the tab order.
        box->setFocusPolicy(Qt::NoFocus);
        row->addWidget(box, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        label = new QLabel(option.label, this);
        label->setObjectName(QStringLiteral("checkSelectionLabel"));
        label->setWordWrap(true);
        setTextLook(label, 16, FontWeight::w600, MaterialColors::black87);
        texts->addWidget(label);
        if (option.firstExtraText && !option.firstExtraText->isEmpty()) {
            auto* extra = new QLabel(*option.firstExtraText, this);
            extra->setObjectName(QStringLiteral("checkSelectionExtra"));
            extra->setWordWrap(true);
            setTextLook(extra, 14, FontWeight::w400, MaterialColors::greyShade600);
            texts->addWidget(extra);
        }
        row->addLayout(texts, 1);
    }

    DefaultCheckBox* box = nullptr;
    QLabel* label = nullptr;

private:
    std::function<void(bool)> m_onValue;
};

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("checkSelectionDivider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(cssColour(withOpacity(MaterialColors::grey, 0.3))));
    return line;
}

/// Between an option's texts in its search text: no typed search holds it.
constexpr QChar kSearchTextSeparator = QChar(0);

} // namespace

DefaultCheckSelection::DefaultCheckSelection(DefaultCheckSelectionSettings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("defaultCheckSelection"));
    // The settings' options remain the source; m_all is the list that filtering reads from and
    // does not shorten.
    m_all = m_settings.options;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_title = new QLabel(m_settings.title, this);
    AutomationHelper::withAutomationId(
        m_title, AutomationHelper::generateAutomationId(QStringLiteral("initial_sequence"), QStringLiteral("text"),
                                                        QStringLiteral("dialog_title")));
    setTextLook(m_title, 24, FontWeight::w700, MaterialColors::black);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_subtitle = new QLabel(m_settings.subtitle, this);
    AutomationHelper::withAutomationId(
        m_subtitle, AutomationHelper::generateAutomationId(QStringLiteral("initial_sequence"), QStringLiteral("text"),
                                                           QStringLiteral("dialog_subtitle")));
    setTextLook(m_subtitle, 16, FontWeight::w400, MaterialColors::black);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);
    column->addSpacing(20);
    if (m_settings.searchable) {
        QirInputFieldSettings search;
        search.prefixIcon = iconView(KitIcon::search, MaterialColors::greyShade600, 25);
        search.borderType = BorderType::full;
        search.radius = 10;
        search.onChanged = [this](const QString& text) { filter(text); };
        m_search = new QirInputField(std::move(search), this);
        m_search->setObjectName(QStringLiteral("checkSelectionSearch"));
        column->addWidget(m_search);
    }
    column->addSpacing(12);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("checkSelectionList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listBody = new QWidget(m_scroll);
    m_listBody->setObjectName(QStringLiteral("checkSelectionBody"));
    m_listLayout = new QVBoxLayout(m_listBody);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_scroll->setWidget(m_listBody);
    column->addWidget(m_scroll);
    // Scrolling near the end asks for more rows. The range is watched as well, because a resize or
    // a rebuilt list can bring the end closer without the scroll value changing.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillToTheEnd(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fillToTheEnd(); });

    // The order matters: initList fills m_visible, which rebuildRows reads, and settles m_chosen,
    // which the queued handler update reads.
    initList();
    rebuildRows();
    scheduleHandler();
}

DefaultCheckSelection::~DefaultCheckSelection() = default;

// Takes off the room for the title, the subtitle and, if present, the search field, but keeps at
// least 120. A total of 432 with search gives 282; a total of 200 gives 120 rather than 50. The
// early return also keeps std::clamp from getting a lower bound above its upper one, which is
// undefined.
double DefaultCheckSelection::listHeight(double total, bool searchable)
{
    const double wanted = total - (searchable ? 150 : 110);
    // Below 120 of total there is no valid height under the rule; the list then takes
    // the whole total.
    if (total < 120)
        return std::max(0.0, total);
    return std::clamp(wanted, 120.0, total);
}

double DefaultCheckSelection::totalHeight() const
{
    if (m_settings.height)
        return *m_settings.height;
    const QWidget* w = window();
    // Without an enclosing window 720 stands in for its height, which gives a total of 432.
    const double screen = (w && w != this) ? w->height() : 720;
    return screen * 0.6;
}

void DefaultCheckSelection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The height is set here and not in the constructor because totalHeight looks at the enclosing
    // window, which is known once the picker is shown.
    m_scroll->setFixedHeight(int(listHeight(totalHeight(), m_settings.searchable)));
    // The list's view may be taller now than when the first rows were built.
    if (m_builtHeight < m_scroll->height() + 200)
        buildMoreRows();
}

// Shows the full list again and, if there is a preselected option, makes it the choice. Matching
// goes by key, so the preselected object need not be the one in the list. If several options share
// the key, each is marked and the first becomes the choice; if none does, the preselected object
// itself is kept, so saving still has something to return.
void DefaultCheckSelection::initList()
{
    m_visible = m_all;
    if (!m_settings.preselected)
        return;
    m_chosen = nullptr;
    for (const CheckSelectionOption& option : m_all) {
        if (option && option->key == m_settings.preselected->key) {
            option->selected = true;
            if (!m_chosen)
                m_chosen = option;
        }
    }
    if (!m_chosen)
        m_chosen = m_settings.preselected;
}

void DefaultCheckSelection::scheduleHandler()
{
    // After the next frame: the frame is listening by then.
    QMetaObject::invokeMethod(this, [self = QPointer<DefaultCheckSelection>(this)] {
        if (self)
            self->initHandler();
    }, Qt::QueuedConnection);
}

void DefaultCheckSelection::initHandler()
{
    if (!m_settings.handler)
        return;
    DialogAction save;
    save.label = AppLocalizations().buttonSave();
    // Without a choice the save action is published with no onTap, so there is nothing for it to
    // run. The QPointer covers the handler keeping the action longer than this picker lives.
    if (m_chosen)
        save.onTap = [self = QPointer<DefaultCheckSelection>(this)] {
            if (self)
                self->onSave();
        };
    m_settings.handler->change(QList<DialogAction>{save}, []() -> QCoro::Task<bool> { co_return true; });
}

// Applies the value a row asks for. With options A and B shown and A marked, a tap on B marks B,
// clears A and makes B the choice; a second tap on B asks for false and leaves no choice. The save
// action is then published again, because whether it can run depends on m_chosen.
void DefaultCheckSelection::onTap(int index, bool value)
{
    // The index comes from a row's callback and is checked against the list as it is now, which a
    // search may have shortened.
    if (index < 0 || index >= m_visible.size())
        return;
    const CheckSelectionOption& option = m_visible[index];
    option->selected = value;
    if (value)
        for (const CheckSelectionOption& other : m_visible)
            if (other != option)
                other->selected = false;
    m_chosen = value ? option : nullptr;
    refreshMarks();
    scheduleHandler();
}

void DefaultCheckSelection::filter(const QString& text)
{
    if (text.isEmpty()) {
        initList();
    } else {
        const QString needle = text.toLower();
        // The texts run parallel to m_all, so index i means the same option in both lists.
        const QList<QString>& texts = searchTexts();
        m_visible.clear();
        for (qsizetype i = 0; i < m_all.size(); ++i)
            if (texts[i].contains(needle))
                m_visible.append(m_all[i]);
    }
    rebuildRows();
}

// Builds the cache on first use and spots a missing one by its size. Label and extras are joined
// with the separator so that a search cannot match across them: label "ab" and extra "cd" are not
// found by "bc".
const QList<QString>& DefaultCheckSelection::searchTexts()
{
    // The options' texts do not change while the picker shows them: a long list lower-cases
    // them once rather than at every keystroke.
    if (m_searchTexts.size() != m_all.size()) {
        m_searchTexts.clear();
        m_searchTexts.reserve(m_all.size());
        for (const CheckSelectionOption& option : m_all) {
            QString text = option->label;
            for (const std::optional<QString>& extra : {option->firstExtraText, option->secondExtraText})
                if (extra)
                    text += kSearchTextSeparator + *extra;
            m_searchTexts.append(text.toLower());
        }
    }
    return m_searchTexts;
}

void DefaultCheckSelection::onSave()
{
    // The callback runs before the dialog closes and receives null if nothing is chosen.
    if (m_settings.onSave)
        m_settings.onSave(m_chosen);
    closeDialog(this);
}

// Must follow each change of m_visible, since every row's callback holds an index into it. The row
// and box lists are emptied along with the layout, so that no pointer to an old row is used later.
void DefaultCheckSelection::rebuildRows()
{
    clearLayout(m_listLayout);
    m_rows.clear();
    m_boxes.clear();
    m_builtHeight = 0;
    // The stretch goes in first and stays last, because rows are inserted just before it; it keeps
    // a short list at the top.
    m_listLayout->addStretch(1);
    buildMoreRows();
}

// Adds the next batch after the rows already built and calls itself until the view is filled with
// 200 to spare or the options run out. For a view of 282 that means at least 482 of built height.
// Once all rows exist the loop has nothing to do, so extra calls are harmless.
void DefaultCheckSelection::buildMoreRows()
{
    const int from = int(m_rows.size());
    const int to = std::min(int(m_visible.size()), from + kRowBatch);
    for (int i = from; i < to; ++i) {
        // Before the closing stretch.
        if (i > 0) {
            m_listLayout->insertWidget(m_listLayout->count() - 1, divider(m_listBody));
            m_builtHeight += 1;
        }
        auto* row = new CheckRow(*m_visible[i], [this, i](bool value) { onTap(i, value); }, m_listBody);
        m_listLayout->insertWidget(m_listLayout->count() - 1, row);
        // Down from the row before goes on to this one, although widgets made since (the
        // dialog's actions) come before it in the window's focus order.
        if (!m_rows.isEmpty())
            setTabOrder(m_rows.last(), row);
        m_rows.append(row);
        m_boxes.append(row->box);
        // The size hint is added up because the new rows have not been laid out yet and have no
        // final height.
        m_builtHeight += row->sizeHint().height();
    }
    // Rows enough to fill the list's view (a tall window) and a little more.
    if (to < m_visible.size() && m_builtHeight < std::max(m_scroll->viewport()->height(), m_scroll->height()) + 200)
        buildMoreRows();
}

void DefaultCheckSelection::fillToTheEnd()
{
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    // Within 200 of the end counts as the end: with a maximum of 1000, scrolling to 800 builds the
    // next batch. A list too short to scroll has a maximum of 0 and passes as well.
    if (bar->value() >= bar->maximum() - 200)
        buildMoreRows();
}

void DefaultCheckSelection::refreshMarks()
{
    // There may be fewer boxes than visible options, as rows are built in batches. Rows built
    // later read the mark from their option, and setValue does not call back, so no new tap is
    // reported.
    for (int i = 0; i < m_boxes.size() && i < m_visible.size(); ++i)
        m_boxes[i]->setValue(m_visible[i]->selected);
}

} // namespace zarv
