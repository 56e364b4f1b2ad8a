/*
 * Shows an order's saved lines grouped by item type, the unsaved draft lines below them, and
 * totals over both. A product picked in the dialog becomes a draft row with a key of its own, and
 * the row reports its changes, its save and its removal through callbacks that carry that key. The
 * key list, rows, summaries and pending set have to change together, after which the render
 * functions read them again. Other code reaches the drafts through the save function registered in
 * the constructor and through the pending notifier. Callbacks and coroutines hold guarded
 * pointers, since the section may be deleted while they wait.
 */
#include "features/appointments/presentation/appointment_detail_order_lines_section.h"

#include "backend/storage/storage_service.h"
#include "features/appointments/presentation/appointment_detail_looks.h"
#include "features/appointments/presentation/appointment_item_type_groups.h"
#include "features/appointments/presentation/appointment_order_line_columns.h"
#include "features/appointments/presentation/appointment_product_picker.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/one_line_label.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/qir_utils.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace zarv {

namespace {

constexpr QRgb kLinesInk = 0xFF111827;
constexpr QRgb kLinesGrey = 0xFF6B7280;
constexpr QRgb kLinesAmber = 0xFFF59E0B;
constexpr QRgb kLinesBlue = 0xFF3B82F6;
/// Below this a discount counts as none.
constexpr double kDiscountShown = 0.005;

// Vertical centring is added to the alignment here, so callers pass only the horizontal part.
QLabel* orderLineCell(const QString& text, const char* name, double size, FontWeight weight, QRgb colour, Qt::Alignment alignment,
                  QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment | Qt::AlignVCenter);
    setTextLook(label, size, weight, colour);
    return label;
}

/// The discount cell: the amount in amber, or a grey "-" when there is none to speak of.
QLabel* orderLineDiscountCell(double amount, const char* name, QWidget* parent)
{
    // Hides rounding remainders as well as zero: 0.004 shows "-" and 0.01 shows an amount. A
    // negative amount also shows "-".
    const bool shown = amount > kDiscountShown;
    return orderLineCell(shown ? QirUtils::currency(amount) : QStringLiteral("-"), name, 13, FontWeight::w500, shown ? kLinesAmber : kLinesGrey,
                     Qt::AlignRight, parent);
}

QFrame* orderLinesDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    // The style sheet below selects by this name, so the two have to be changed together.
    line->setObjectName(QStringLiteral("orderLinesGroupDivider"));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("QFrame#orderLinesGroupDivider { background: #ffe5e7eb; }"));
    return line;
}

/// The saved lines of one item type, each with its place in the order's line list.
struct SavedOrderLineGroup {
    QString key;
    QList<std::pair<int, OrderLineRecord>> lines;
};

} // namespace

// The widgets are created first and filled afterwards by the rebuild and render calls, which use
// the labels and layouts without checking them for null.
AppointmentDetailOrderLinesSection::AppointmentDetailOrderLinesSection(ProviderScope& /*scope*/, AppointmentOrderLinesSectionInputs inputs,
                                                                       QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_storage(getIt.find<StorageService>())
{
    setObjectName(QStringLiteral("appointmentOrderLinesSection"));
    // Without a storage service the product list stays empty. The saved lines are still shown, but
    // they all fall into the "other" group.
    if (m_storage)
        m_products = loadAppointmentSaleProducts(*m_storage);
    // Maps a product's pk to its group key for `rebuildSavedLines`. When several products share a
    // pk, the first one in the list decides.
    for (const AppointmentSaleProduct& product : m_products)
        if (const QString pk = product.pk.value_or(QString()); !m_itemTypeOfPk.contains(pk))
            m_itemTypeOfPk.insert(pk, appointmentItemTypeKey(product.itemType));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The panel's card look; the rows reach the border on both sides.
    auto* card = new QFrame(this);
    outer->addWidget(card);
    QVBoxLayout* column = styleDetailCard(card, QStringLiteral("orderLinesCard"));
    // Replaces the card's usual margins. One pixel at each side leaves the border uncovered while
    // the row backgrounds run right up to it; the header and the empty text bring their own margin
    // of 16.
    column->setContentsMargins(1, 12, 1, 12);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 8);
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Захиалгын мөрүүд"), card);
    title->setObjectName(QStringLiteral("orderLinesTitle"));
    setTextLook(title, 15, FontWeight::w700, kLinesInk);
    header->addWidget(title);
    m_badge = new QLabel(card);
    m_badge->setObjectName(QStringLiteral("orderLinesBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setStyleSheet(QStringLiteral("QLabel#orderLinesBadge { background: #1a3b82f6; color: %1; border-radius: 9px;"
                                          " padding: 1px 8px; font-size: 12px; font-weight: 700; }")
                               .arg(cssColour(kLinesBlue)));
    header->addWidget(m_badge);
    header->addStretch(1);
    m_chip = new QLabel(card);
    m_chip->setObjectName(QStringLiteral("orderLinesPricelistChip"));
    m_chip->setStyleSheet(QStringLiteral("QLabel#orderLinesPricelistChip { background: #fff3f4f6; color: %1; border: 1px solid"
                                         " #ffe5e7eb; border-radius: 10px; padding: 2px 10px; font-size: 12px; font-weight: 600; }")
                              .arg(cssColour(kLinesGrey)));
    header->addWidget(m_chip);
    column->addLayout(header);

    auto* heads = new QWidget(card);
    heads->setObjectName(QStringLiteral("orderLinesHeads"));
    const auto head = [heads](const QString& text, Qt::Alignment alignment) {
        return orderLineCell(text, "orderLinesHead", 12, FontWeight::w600, kLinesGrey, alignment, heads);
    };
    // The heads, the saved rows and the totals all pass seven places to the same function in the
    // same order, which keeps their columns in line. A null marks a place without a cell, so a new
    // column has to be added in all three lists.
    layOrderLineCells(heads, {head(QStringLiteral("#"), Qt::AlignLeft), head(QStringLiteral("Үйлчилгээ"), Qt::AlignLeft),
                              head(QStringLiteral("Тоо"), Qt::AlignRight), head(QStringLiteral("Нэгж үнэ"), Qt::AlignRight),
                              head(QStringLiteral("Хямдрал"), Qt::AlignRight), head(QStringLiteral("Нийт дүн"), Qt::AlignRight),
                              nullptr});
    QPalette headsPalette = heads->palette();
    headsPalette.setColor(QPalette::Window, QColor::fromRgba(0xFFF3F4F6));
    heads->setPalette(headsPalette);
    // A plain widget doesn't paint its palette's window colour by itself; without this flag the
    // grey set above wouldn't show.
    heads->setAutoFillBackground(true);
    column->addWidget(heads);

    m_empty = new QLabel(QStringLiteral("Одоогоор мөр байхгүй."), card);
    m_empty->setObjectName(QStringLiteral("orderLinesEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(16, 16, 16, 16);
    setTextLook(m_empty, 13, FontWeight::w400, kLinesGrey);
    column->addWidget(m_empty);

    // Saved and draft rows live in separate boxes, so the saved ones can be thrown away and
    // rebuilt without touching a draft that is being edited.
    m_savedBox = new QWidget(card);
    m_savedLayout = new QVBoxLayout(m_savedBox);
    m_savedLayout->setContentsMargins(0, 0, 0, 0);
    m_savedLayout->setSpacing(0);
    column->addWidget(m_savedBox);

    m_draftBox = new QWidget(card);
    m_draftLayout = new QVBoxLayout(m_draftBox);
    m_draftLayout->setContentsMargins(0, 0, 0, 0);
    m_draftLayout->setSpacing(0);
    column->addWidget(m_draftBox);

    m_totals = new QWidget(card);
    m_totals->setObjectName(QStringLiteral("orderLinesTotals"));
    m_totalQuantity = orderLineCell(QString(), "orderLinesTotalQuantity", 13, FontWeight::w700, kLinesInk, Qt::AlignRight, m_totals);
    m_totalDiscount = orderLineCell(QString(), "orderLinesTotalDiscount", 13, FontWeight::w700, kLinesGrey, Qt::AlignRight, m_totals);
    m_totalAmount = orderLineCell(QString(), "orderLinesTotalAmount", 14, FontWeight::w700, kLinesInk, Qt::AlignRight, m_totals);
    layOrderLineCells(m_totals, {nullptr, orderLineCell(QStringLiteral("Нийт"), "orderLinesTotalTitle", 13, FontWeight::w700, kLinesInk,
                                                    Qt::AlignLeft, m_totals),
                                 m_totalQuantity, nullptr, m_totalDiscount, m_totalAmount, nullptr});
    column->addWidget(orderLinesDivider(card));
    column->addWidget(m_totals);

    m_addLine = new QPushButton(kitIcon(KitIcon::add, kLinesBlue), QStringLiteral("Мөр нэмэх"), card);
    m_addLine->setObjectName(QStringLiteral("orderLinesAdd"));
    m_addLine->setProperty("qirButtonStyle", "transparent");
    m_addLine->setCursor(Qt::PointingHandCursor);
    auto* addRow = new QHBoxLayout;
    addRow->setContentsMargins(12, 8, 12, 0);
    addRow->addWidget(m_addLine);
    addRow->addStretch(1);
    column->addLayout(addRow);
    // The dialog is a coroutine and the click handler can't wait for it, so it runs detached under
    // a label of its own.
    connect(m_addLine, &QPushButton::clicked, this,
            [this] { startDetached(showAddLineProductDialog(), QStringLiteral("[Appointments] add order line")); });

    // Needs the item type map and the saved layout from above. No draft exists yet, so only saved
    // lines count in this first pass.
    rebuildSavedLines();
    renderHeader();
    renderTotals();
    renderAddButton();

    if (m_inputs.registerSave) {
        // The registered function may be kept longer than this section lives. It holds a guarded
        // pointer, so a call after the deletion finds null and returns at once.
        QPointer<AppointmentDetailOrderLinesSection> self(this);
        m_inputs.registerSave([self] { return saveAllOf(self); });
    }
}

// Drafts that weren't saved go with the widget. The guarded pointers in the row callbacks, the
// dialog coroutine and the registered save function turn null.
AppointmentDetailOrderLinesSection::~AppointmentDetailOrderLinesSection() = default;

// ---- Inputs from the panel -------------------------------------------------------------------

void AppointmentDetailOrderLinesSection::setAppointment(const AppointmentRecord& appointment)
{
    // Compared before the record is replaced, since afterwards both ids would be the same. Drafts
    // belong to one order: another id drops them, while a refresh of the same order keeps them.
    const bool anotherOrder = appointment.id != m_inputs.appointment.id;
    m_inputs.appointment = appointment;
    if (anotherOrder)
        clearDrafts();
    // The remaining drafts hold their own copy of the order from when they were made, so they are
    // given the new one. After `clearDrafts` the map is empty and the loop does nothing.
    for (const QPointer<InlineDraftOrderLineRow>& row : std::as_const(m_rows))
        if (row)
            row->setAppointment(appointment);
    rebuildSavedLines();
    // A refresh can bring more saved lines, which moves the numbers of the drafts that follow
    // them.
    renumberDrafts();
    renderHeader();
    renderTotals();
    renderAddButton();
}

void AppointmentDetailOrderLinesSection::setServiceStartedLock(bool locked)
{
    // The lock affects only the button that adds lines; drafts already open stay where they are.
    m_inputs.serviceStartedLock = locked;
    renderAddButton();
}

// ---- Drafts ------------------------------------------------------------------------------------

QList<InlineDraftOrderLineRow*> AppointmentDetailOrderLinesSection::draftRows() const
{
    // Goes through the key list and not the map, so the rows come in the order they were added. A
    // key whose row is gone is left out.
    QList<InlineDraftOrderLineRow*> rows;
    for (quint64 key : m_draftKeys)
        if (InlineDraftOrderLineRow* row = m_rows.value(key))
            rows.append(row);
    return rows;
}

QCoro::Task<> AppointmentDetailOrderLinesSection::showAddLineProductDialog()
{
    // This shared pointer lives in the coroutine's frame and so keeps the dialog service alive
    // while the picker is open.
    const std::shared_ptr<DialogService> dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return;
    QPointer<AppointmentDetailOrderLinesSection> self(this);
    QCoro::Task<std::optional<QString>> picking = pickAppointmentProduct(*dialogs, m_products);
    const std::optional<QString> chosen = co_await std::move(picking);
    // The section may have been deleted while the dialog was open, so `self` is tested before any
    // member is used, and the lines after the wait go through it instead of `this`. A dialog
    // closed without a choice ends here too.
    if (!self || !chosen || !self->m_storage)
        co_return;
    // The choice is only a key. If no product is found for it, no draft is added.
    if (const std::optional<ItemModel> product = findAppointmentProductByPk(*self->m_storage, self->m_products, chosen))
        self->addDraftLineWithProduct(*product);
}

void AppointmentDetailOrderLinesSection::addDraftLineWithProduct(const ItemModel& product)
{
    // Keys only count up and aren't reused, so a late callback from a removed row can't reach a
    // newer one. A position wouldn't do, because it shifts when an earlier draft goes.
    const quint64 key = m_nextKey++;
    // The key is listed before the row is made. `onDraftLineChanged` ignores unknown keys, so a
    // summary reported while the row is being built would otherwise be dropped. The row's number
    // below counts this key as well: with three saved lines the first draft gets 1 + 3 = 4.
    m_draftKeys.append(key);
    m_initialProducts.insert(key, product);
    QPointer<AppointmentDetailOrderLinesSection> self(this);
    auto* row = new InlineDraftOrderLineRow(
        {.number = int(m_draftKeys.size() + m_inputs.appointment.orderLines.size()),
         .appointment = m_inputs.appointment,
         .products = m_products,
         .initialProduct = product,
         .appendLine = m_inputs.appendLine,
         .saved = [self, key] { if (self) self->removeDraftByKey(key); },
         .removed = [self, key] { if (self) self->removeDraftByKey(key); },
         .changed = [self, key](std::optional<DraftOrderLineSummary> summary) { if (self) self->onDraftLineChanged(key, summary); }},
        m_draftBox);
    m_rows.insert(key, row);
    m_draftLayout->addWidget(row);
    // The badge counts the draft at once. The amounts and the pending notifier wait until the row
    // reports its first summary.
    renderHeader();
    renderTotals();
}

void AppointmentDetailOrderLinesSection::onDraftLineChanged(quint64 key, std::optional<DraftOrderLineSummary> summary)
{
    // A row that was removed lives on until the event loop deletes it. A change it still reports
    // must not bring back its summary or its pending mark.
    if (!m_draftKeys.contains(key))
        return;
    // A summary makes the draft count in the totals and as pending; none takes it out of both. The
    // row itself stays either way.
    if (summary) {
        m_summaries.insert(key, *summary);
        m_pendingKeys.insert(key);
    } else {
        m_summaries.remove(key);
        m_pendingKeys.remove(key);
    }
    updatePendingNotifier();
    renderTotals();
}

void AppointmentDetailOrderLinesSection::removeDraftByKey(quint64 key)
{
    // Used both when a row was saved and when it was removed. A second call for the same key finds
    // nothing more to take and only renders again.
    m_draftKeys.removeAll(key);
    m_pendingKeys.remove(key);
    m_summaries.remove(key);
    m_initialProducts.remove(key);
    if (QPointer<InlineDraftOrderLineRow> row = m_rows.take(key)) {
        // The row may be the one that asked (its button, its save): it goes once it returned.
        row->hide();
        // Hidden first, so that it leaves the layout now and not when the deletion happens.
        // Deleting it directly could destroy the row in the middle of its own callback.
        row->deleteLater();
    }
    updatePendingNotifier();
    // Renders only after all the collections are updated, because the badge, the numbers and the
    // totals are worked out from them. Removing the first of drafts 4, 5 and 6 makes the others 4
    // and 5.
    renumberDrafts();
    renderHeader();
    renderTotals();
}

// Drops all drafts without saving them. It tells the pending notifier but renders nothing;
// `setAppointment` does that once the new order is in place.
void AppointmentDetailOrderLinesSection::clearDrafts()
{
    for (const QPointer<InlineDraftOrderLineRow>& row : std::as_const(m_rows))
        if (row) {
            row->hide();
            row->deleteLater();
        }
    m_rows.clear();
    m_draftKeys.clear();
    m_pendingKeys.clear();
    m_summaries.clear();
    m_initialProducts.clear();
    updatePendingNotifier();
}

void AppointmentDetailOrderLinesSection::updatePendingNotifier()
{
    // The flag is worked out from the set each time, so it turns false only when the last pending
    // draft is gone, whatever order they finish in. The notifier is optional.
    if (m_inputs.pendingLines)
        m_inputs.pendingLines->set(!m_pendingKeys.isEmpty());
}

// Takes the guarded pointer as a parameter, so the registered function can be called without
// knowing whether the section still exists.
QCoro::Task<> AppointmentDetailOrderLinesSection::saveAllOf(QPointer<AppointmentDetailOrderLinesSection> section)
{
    if (!section)
        co_return;
    co_await section->saveAllPendingLines();
}

QCoro::Task<> AppointmentDetailOrderLinesSection::saveAllPendingLines()
{
    // Rows that saved remove themselves from the live list meanwhile.
    const QList<quint64> keys = m_draftKeys;
    QPointer<AppointmentDetailOrderLinesSection> self(this);
    // Saves one row after another, each waiting for the one before. The section is tested in every
    // round, since it may have been deleted during the previous wait.
    for (quint64 key : keys) {
        if (!self)
            co_return;
        // Looked up at its turn and not in advance: a draft removed while another was being saved
        // gives null and is skipped.
        const QPointer<InlineDraftOrderLineRow> row = self->m_rows.value(key);
        if (!row)
            continue;
        QCoro::Task<> saving = row->saveLine();
        co_await std::move(saving);
    }
}

// ---- Rendering ---------------------------------------------------------------------------------

void AppointmentDetailOrderLinesSection::rebuildSavedLines()
{
    // Emptied before the widgets are deleted, so that the list doesn't keep rows that no longer
    // exist.
    m_savedRows.clear();
    while (QLayoutItem* item = m_savedLayout->takeAt(0)) {
        // A layout item doesn't own its widget, so both are deleted. The group dividers are in the
        // same layout and go the same way.
        delete item->widget();
        delete item;
    }

    // Grouping: the item type of the line's product among the offered ones, "other" without.
    std::map<QString, SavedOrderLineGroup, bool (*)(const QString&, const QString&)> groups(
        [](const QString& a, const QString& b) { return appointmentCompareItemTypeKeys(a, b) < 0; });
    const QList<OrderLineRecord>& lines = m_inputs.appointment.orderLines;
    for (int i = 0; i < lines.size(); ++i) {
        // The map sorts by the item type comparison, so the groups come out in display order, and
        // keys that compare as equal share one group. A product that isn't among the offered ones
        // goes to "other".
        const QString key = m_itemTypeOfPk.value(QString::number(lines[i].productId), QStringLiteral("other"));
        SavedOrderLineGroup& group = groups[key];
        group.key = key;
        // Keeps the index from the order's list, because the grouping changes the sequence on
        // screen.
        group.lines.append({i, lines[i]});
    }
    bool first = true;
    for (const auto& [key, group] : groups) {
        if (!first)
            m_savedLayout->addWidget(orderLinesDivider(m_savedBox));
        first = false;
        for (const auto& [globalIdx, line] : group.lines) {
            const int number = globalIdx + 1;
            auto* row = new QWidget(m_savedBox);
            row->setObjectName(QStringLiteral("orderLineRow"));
            row->setProperty("itemTypeKey", key);
            auto* name = new OneLineLabel(line.name, row);
            name->setObjectName(QStringLiteral("orderLineName"));
            name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            setTextLook(name, 13, FontWeight::w500, kLinesInk);
            // The name is cut to one line, so the tooltip holds the full text.
            name->setToolTip(line.name);
            layOrderLineCells(row, {orderLineCell(QString::number(number), "orderLineNumber", 13, FontWeight::w500, kLinesGrey, Qt::AlignLeft, row),
                                    name,
                                    orderLineCell(QirUtils::quantity(line.quantity), "orderLineQuantity", 13, FontWeight::w500, kLinesInk,
                                              Qt::AlignRight, row),
                                    orderLineCell(QirUtils::currency(line.listPrice), "orderLineUnitPrice", 13, FontWeight::w500, kLinesInk,
                                              Qt::AlignRight, row),
                                    orderLineDiscountCell(line.discountAmount(), "orderLineDiscount", row),
                                    orderLineCell(QirUtils::currency(line.priceTotal), "orderLineTotal", 13, FontWeight::w700, kLinesInk,
                                              Qt::AlignRight, row),
                                    nullptr});
            paintOrderLineRow(row, number);
            m_savedLayout->addWidget(row);
            m_savedRows.append(row);
        }
    }
}

// Drafts continue the count after the saved lines: with three saved and two drafts they get 4 and
// 5. Only live rows move the count on, so a missing row leaves no gap.
void AppointmentDetailOrderLinesSection::renumberDrafts()
{
    const int saved = int(m_inputs.appointment.orderLines.size());
    int position = 0;
    for (quint64 key : std::as_const(m_draftKeys))
        if (InlineDraftOrderLineRow* row = m_rows.value(key))
            row->setNumber(saved + ++position);
}

void AppointmentDetailOrderLinesSection::renderHeader()
{
    // Counts each draft, even one without a summary that adds nothing to the totals yet.
    m_badge->setText(QString::number(m_inputs.appointment.orderLines.size() + m_draftKeys.size()));
    const QString pricelist = m_inputs.appointment.pricelistName.value_or(QString());
    // The chip is shown only for a pricelist worth naming: a blank name is hidden, and so is
    // "default" in any letter case.
    const bool chip = !pricelist.isEmpty() && pricelist.toLower() != QLatin1String("default");
    m_chip->setText(pricelist);
    m_chip->setVisible(chip);
}

void AppointmentDetailOrderLinesSection::renderTotals()
{
    const QList<OrderLineRecord>& lines = m_inputs.appointment.orderLines;
    // Exactly one of the empty text and the totals row is visible. A single draft without a
    // summary is enough to show the totals, which are then zero.
    const bool anyLine = !lines.isEmpty() || !m_draftKeys.isEmpty();
    m_empty->setVisible(!anyLine);
    m_totals->setVisible(anyLine);
    double quantity = 0;
    double discount = 0;
    double total = 0;
    for (const OrderLineRecord& line : lines) {
        quantity += line.quantity;
        discount += line.discountAmount();
        total += line.priceTotal;
    }
    for (const DraftOrderLineSummary& summary : std::as_const(m_summaries)) {
        quantity += summary.quantity;
        // A draft's discount is what its total lacks against the full price: 2 × 50 000 − 90 000 =
        // 10 000. A total above the full price counts as no discount, so it can't reduce that of
        // other lines.
        const double off = summary.quantity * summary.unitPrice - summary.lineTotal;
        discount += off > 0 ? off : 0;
        total += summary.lineTotal;
    }
    m_totalQuantity->setText(QirUtils::quantity(quantity));
    const bool shown = discount > kDiscountShown;
    m_totalDiscount->setText(shown ? QirUtils::currency(discount) : QStringLiteral("-"));
    // The colour is set again on each pass, since the discount can appear or vanish while drafts
    // are edited.
    setTextLook(m_totalDiscount, 13, FontWeight::w700, shown ? kLinesAmber : kLinesGrey);
    m_totalAmount->setText(QirUtils::currency(total));
}

void AppointmentDetailOrderLinesSection::renderAddButton()
{
    // Both conditions must hold: the order itself has to allow unsaved lines, and the panel must
    // not have locked it. Call this again after either changes.
    m_addLine->setVisible(m_inputs.appointment.canAddUnsavedOrderLines() && !m_inputs.serviceStartedLock);
}

} // namespace zarv
