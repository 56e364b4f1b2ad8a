/*
 * Shows the stored units as a plain column of rows that is thrown away and built again on every
 * change. Store changes and search edits both lead to rebuild(), which reads the whole store,
 * filters by m_searchText and refills m_rows. The column keeps a fixed tail, the empty-list label
 * and a stretch, and the rows are inserted above it.
 */
#include "features/sale/presentation/catalogue/qir_unit_page.h"

#include "backend/storage/storage_service.h"
#include "features/sale/domain/qir_template_controller.h"
#include "features/sale/presentation/catalogue/catalogue_paged_list.h"
#include "features/sale/presentation/item_data.h"
#include "features/sale/presentation/qir_responsive_view.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv {

QirUnitPage::QirUnitPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qir_unit_page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 0);
    // The field gets no callback here; the listener is connected to its controller further down.
    m_search = catalogueSearchField({}, QString(), this);
    layout->addWidget(m_search);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget();
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_empty = new QLabel(QStringLiteral("UOM олдсонгүй"), body);
    m_empty->setObjectName(QStringLiteral("qir_unit_page_empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(80);
    m_column->addWidget(m_empty);
    m_column->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);

    // A missing service or store leaves the page without updates, and rebuild() then shows the
    // empty text.
    if (const auto storage = getIt.find<StorageService>(); storage && storage->uomBox())
        m_unitSub = connect(storage->uomBox().get(), &BoxBase::changed, this, [this](const BoxChange&) { rebuild(); });
    rebuild();
    // The search listener joins after the first frame.
    QPointer<QirUnitPage> self(this);
    // Text set before the event loop turns again causes no rebuild, as nothing listens yet.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        connect(&self->m_search->controller(), &TextController::changed, self, [self](const QString& text) {
            self->m_searchText = text;
            self->rebuild();
        });
    });
}

QirUnitPage::~QirUnitPage()
{
    // Cut before the fields go, since a store change would otherwise still call rebuild() on them.
    disconnect(m_unitSub);
}

void QirUnitPage::rebuild()
{
    // Deleted at once rather than later, so the old rows have left the column before the new ones
    // are counted in from position 0.
    for (QWidget* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();

    QList<UomModel> units;
    // A store that is absent or not open counts as having no units.
    if (const auto storage = getIt.find<StorageService>(); storage && storage->uomBox() && storage->uomBox()->isOpen())
        units = storage->uomBox()->values();
    const QString wanted = m_searchText.toLower();
    const bool erp = catalogueIsOdooEnabled();
    int at = 0;
    for (const UomModel& unit : std::as_const(units)) {
        // A unit without a name is treated as having an empty one, so it shows only while the
        // search is empty. Both sides are lowercased: "КГ" finds "Кг".
        if (!wanted.isEmpty() && !unit.name.value_or(QString()).toLower().contains(wanted))
            continue;
        // Stays empty with the ERP link on, which leaves the row without a tap action.
        ItemData::Action edit;
        if (!erp) {
            QPointer<QirUnitPage> self(this);
            edit = [self, unit] {
                if (self)
                    QirSaleState::instance().editUom(unit, QirResponsiveView::infoOf(self).isMobile());
            };
        }
        auto* row = new QirLibraryItemData(ItemData::fromUnit(unit, std::move(edit)));
        // Only matching units advance the position: if the second of three is filtered out, the
        // others land at 0 and 1, still above the empty text.
        m_column->insertWidget(at++, row);
        row->show();
        m_rows.append(row);
    }
    m_empty->setVisible(m_rows.isEmpty());
}

} // namespace zarv
