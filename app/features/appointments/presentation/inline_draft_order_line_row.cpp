/*
 * Runs one unsaved order line of an appointment, from product search through pricing to saving.
 * The search text is filtered into a list that floats on the window, and a pick there sets
 * m_product, without which the row has no figures, no pricing and no save. A pick or a quantity
 * change shows a local estimate at once and starts a timer, after which runPricing puts the
 * backend's figures in its place. Edits and requests both raise m_pricingGeneration, so an answer
 * counts only if nothing has happened since it was asked. The owner follows along through the
 * callbacks in m_inputs. Both coroutines reach the row through a QPointer once they resume,
 * because it can be deleted while they wait.
 */
#include "features/appointments/presentation/inline_draft_order_line_row.h"

#include "backend/domain/appointment_company.h"
#include "backend/network/api_service.h"
#include "backend/storage/storage_service.h"
#include "features/appointments/data/appointment_repository.h"
#include "features/appointments/presentation/appointment_item_type_groups.h"
#include "features/appointments/presentation/appointment_order_line_columns.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/basics/kit_icons.h"
#include "kit/basics/kit_text.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/text_controller.h"
#include "kit/layout/first_show.h"
#include "kit/overlay/toast_service.h"
#include "kit/theme/theme_data.h"
#include "utilities/background_worker.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/qir_utils.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

constexpr QRgb kDraftInk = 0xFF111827;
constexpr QRgb kDraftGrey = 0xFF6B7280;
constexpr QRgb kDraftChosenWash = 0xFFEFF6FF;
constexpr int kOptionsMaxWidth = 320;
constexpr int kOptionsMaxHeight = 300;
/// Between the options list and its field, and between the list and the window's edge.
constexpr int kOptionsGap = 2;
// A blank search lists the first 20 products; a typed one stops at 15 matches. Both limits apply
// before the grouping, so a group shows only those of its products that made the cut.
constexpr int kFirstOptions = 20;
constexpr int kMatchingOptions = 15;

// Missing text and text of spaces alone both come out empty, so callers need a single isEmpty
// check.
QString draftTrimmed(const std::optional<QString>& text)
{
    return text.value_or(QString()).trimmed();
}

/// One option of the list: the product's name (two lines at most) and its code and price.
class DraftOptionEntry : public QFrame {
public:
    DraftOptionEntry(const AppointmentSaleProduct& product, bool chosen, std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), m_onTap(std::move(onTap)), m_chosen(chosen)
    {
        setObjectName(QStringLiteral("draftLineOption"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 6, 12, 6);
        column->setSpacing(2);
        auto* name = new QLabel(draftTrimmed(product.name), this);
        name->setObjectName(QStringLiteral("draftLineOptionName"));
        name->setWordWrap(true);
        name->setMaximumHeight(2 * name->fontMetrics().lineSpacing() + 4);
        setTextLook(name, 13, chosen ? FontWeight::w700 : FontWeight::w500, kDraftInk);
        column->addWidget(name);
        QStringList extra;
        // A blank code is left out before the join, so the line shows the price alone instead of
        // starting with a separator. A missing price is shown as 0.
        if (const QString code = draftTrimmed(product.code); !code.isEmpty())
            extra.append(code);
        extra.append(Format::formatCurrency(product.price.value_or(0.0)));
        auto* detail = new QLabel(extra.join(QStringLiteral(" · ")), this);
        setTextLook(detail, 11, FontWeight::w400, kDraftGrey);
        column->addWidget(detail);
        // Puts on the first background; until this call the entry has no style sheet of its own.
        setHighlighted(false);
    }
    void setHighlighted(bool highlighted)
    {
        // The chosen wash wins over the highlight, so the entry of the current product looks the
        // same whether or not the arrow keys are on it.
        const QRgb background = m_chosen ? kDraftChosenWash : highlighted ? QRgb(0xFFF3F4F6) : QRgb(0xFFFFFFFF);
        // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule
        // would paint the two labels inside as well.
        setStyleSheet(QStringLiteral("QFrame#draftLineOption { background: %1; }").arg(cssColour(background)));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the entry does nothing, so a press can be called off by dragging away
        // before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_chosen;
};

/// The header of one item-type group: a light wash of the accent, an accent bar on its left
/// and the label on an accent pill.
QWidget* draftGroupHeader(const QString& key, QWidget* parent)
{
    const AppointmentItemTypeGroupLook look = appointmentItemTypeGroupLook(key);
    auto* strip = new QFrame(parent);
    strip->setObjectName(QStringLiteral("draftLineGroup"));
    strip->setFocusPolicy(Qt::NoFocus);
    strip->setAttribute(Qt::WA_StyledBackground);
    QColor wash = QColor::fromRgba(look.accent);
    wash.setAlphaF(0.08);
    // The wash is written as HexArgb because the plain colour name drops the alpha. An alpha of
    // 0.08 becomes 0x14, so an accent of #ef4444 gives #14ef4444.
    strip->setStyleSheet(QStringLiteral("QFrame#draftLineGroup { background: %1; border-left: 3px solid %2; }")
                             .arg(wash.name(QColor::HexArgb), cssColour(look.accent)));
    auto* line = new QHBoxLayout(strip);
    line->setContentsMargins(10, 5, 10, 5);
    auto* pill = new QLabel(look.label, strip);
    pill->setObjectName(QStringLiteral("draftLineGroupLabel"));
    pill->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 1px 8px;"
                                       " font-size: 11px; font-weight: 700; }")
                            .arg(cssColour(look.accent), cssColour(appointmentGroupTitleOnAccent(look.accent))));
    line->addWidget(pill);
    line->addStretch(1);
    return strip;
}

} // namespace

// Builds the cells first and connects the quantity and discount controllers last, so their
// starting texts "1" and "0" are not reported as edits. The options list is not made here but on
// its first opening, when the row already sits in its window.
InlineDraftOrderLineRow::InlineDraftOrderLineRow(InlineDraftOrderLineInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_storage(getIt.find<StorageService>())
{
    setObjectName(QStringLiteral("draftOrderLineRow"));
    m_quantity = new TextController(QStringLiteral("1"), this);
    m_discount = new TextController(QStringLiteral("0"), this);
    m_search = new TextController(QString(), this);
    m_pricingTimer = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    connect(m_pricingTimer, &ClockTimer::timeout, this, [this] { startDetached(runPricing(), QStringLiteral("[Appointments] draft line pricing")); });

    m_number = new QLabel(this);
    m_number->setObjectName(QStringLiteral("draftLineNumber"));
    setTextLook(m_number, 13, FontWeight::w500, kDraftGrey);

    // The callbacks handed to the fields and to afterFirstShow hold this guarded pointer rather
    // than a bare this, and do nothing once the row is gone.
    QPointer<InlineDraftOrderLineRow> self(this);
    m_searchField = new QirInputField({.controller = m_search,
                                       .height = 36,
                                       .hint = QStringLiteral("Бараа хайх..."),
                                       .borderType = BorderType::full,
                                       .radius = 8,
                                       .onChanged =
                                           [self](const QString&) {
                                               if (self)
                                                   self->showOptions();
                                           },
                                       .required = false,
                                       .onSubmitted =
                                           [self](const QString&) {
                                               if (self)
                                                   self->chooseHighlighted();
                                           }},
                                      this);
    m_searchField->setObjectName(QStringLiteral("draftLineSearch"));
    m_searchField->lineEdit()->installEventFilter(this);

    auto* quantityCell = new QWidget(this);
    auto* quantityLine = new QHBoxLayout(quantityCell);
    quantityLine->setContentsMargins(0, 0, 0, 0);
    quantityLine->addStretch(1);
    m_quantityField = new QirInputField({.controller = m_quantity,
                                         .height = 36,
                                         .hint = QStringLiteral("1"),
                                         .borderType = BorderType::full,
                                         .radius = 8,
                                         .required = false,
                                         .keyboardType = KeyboardType::number},
                                        quantityCell);
    m_quantityField->setObjectName(QStringLiteral("draftLineQuantity"));
    m_quantityField->setFixedWidth(56);
    m_quantityField->lineEdit()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The row's fields write in the size of the card's cells.
    for (QLineEdit* editor : {m_searchField->lineEdit(), m_quantityField->lineEdit()})
        editor->setStyleSheet(editor->styleSheet() + QStringLiteral(" QLineEdit { font-size: 13px; }"));
    quantityLine->addWidget(m_quantityField);

    auto* priceCell = new QWidget(this);
    auto* priceLine = new QHBoxLayout(priceCell);
    priceLine->setContentsMargins(0, 0, 0, 0);
    priceLine->setSpacing(4);
    priceLine->addStretch(1);
    // The layout is kept so that render can insert the pricing spinner later. Its stretch is item
    // 0 and the price label item 1, so a spinner inserted at 1 stands just left of the price.
    m_priceLine = priceLine;
    m_price = new QLabel(priceCell);
    m_price->setObjectName(QStringLiteral("draftLinePrice"));
    m_price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextLook(m_price, 13, FontWeight::w500, kDraftInk);
    priceLine->addWidget(m_price);

    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("draftLineTotal"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setTextLook(m_total, 13, FontWeight::w700, kDraftInk);

    auto* actionCell = new QWidget(this);
    auto* actionLine = new QHBoxLayout(actionCell);
    actionLine->setContentsMargins(0, 0, 0, 0);
    m_remove = new QToolButton(actionCell);
    m_remove->setObjectName(QStringLiteral("draftLineRemove"));
    m_remove->setIcon(kitIcon(KitIcon::close, kDraftGrey));
    m_remove->setIconSize(QSize(16, 16));
    m_remove->setAutoRaise(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    actionLine->addWidget(m_remove, 0, Qt::AlignCenter);
    m_actionLine = actionLine;
    // The owner first hears that the line has no figures any more, then that it is to go. The
    // removed callback comes last, so nothing here touches the row after the owner has acted on
    // it.
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_inputs.changed)
            m_inputs.changed(std::nullopt);
        if (m_inputs.removed)
            m_inputs.removed();
    });

    // The list goes by position: the nullptr holds the fifth place, which keeps the total sixth
    // and the action seventh.
    layOrderLineCells(this, {m_number, m_searchField, quantityCell, priceCell, nullptr, m_total, actionCell});
    paintOrderLineRow(this, m_inputs.number);

    connect(m_quantity, &TextController::changed, this, [this] { onInputsChanged(); });
    connect(m_discount, &TextController::changed, this, [this] { onInputsChanged(); });

    // A preset product is taken at once so the first render shows its name and price, but the
    // owner is told and pricing is started only after the first show. The changed callback
    // therefore does not run while the row is still being constructed.
    if (m_inputs.initialProduct) {
        takeProduct(*m_inputs.initialProduct);
        afterFirstShow(this, [self] {
            if (!self)
                return;
            self->notifyDraftChanged();
            self->schedulePricing();
        });
    }
    render();
}

// The options list is a child of the window, not of the row, so it would stay behind if it were
// not deleted here. If the window went first, the guarded pointer is null and the delete does
// nothing.
InlineDraftOrderLineRow::~InlineDraftOrderLineRow()
{
    m_pricingTimer->stop();
    delete m_options.data();
}

void InlineDraftOrderLineRow::setNumber(int number)
{
    if (number == m_inputs.number)
        return;
    m_inputs.number = number;
    paintOrderLineRow(this, number);
    render();
}

// Only stores the record. Its partner goes into the next pricing request, while the figures on
// show stay as they are and no new request is started.
void InlineDraftOrderLineRow::setAppointment(const AppointmentRecord& appointment)
{
    m_inputs.appointment = appointment;
}

// ---- Figures ----------------------------------------------------------------------------------

double InlineDraftOrderLineRow::quantityValue() const
{
    // Unreadable text counts as 0. Pricing then resets instead of asking, and saveLine sends a
    // quantity of 1.
    return parseOrderNumber(m_quantity->text()).value_or(0);
}

double InlineDraftOrderLineRow::discountValue() const
{
    return parseOrderNumber(m_discount->text()).value_or(0);
}

double InlineDraftOrderLineRow::effectiveUnitPrice() const
{
    if (!m_product)
        return 0;
    // The unit price is the one last taken from the product or the backend; at zero or below it
    // gives way to the product's own price.
    return m_unitPrice > 0 ? m_unitPrice : productPrice(*m_product);
}

// Prefers the backend's total and otherwise estimates quantity times unit price, so 3 at 1500
// shows 4500 while the answer is awaited. The discount is not part of this estimate.
double InlineDraftOrderLineRow::effectiveLineTotal() const
{
    if (!m_product)
        return 0;
    // A separate flag marks the total as known because 0 is a total the backend may return and
    // must not be taken for "no answer yet".
    if (m_backendTotalKnown)
        return m_backendTotal;
    const double total = quantityValue() * effectiveUnitPrice();
    // A product that overflows to infinity, or is not a number, is shown as 0 and does not reach
    // the owner's sums.
    return std::isfinite(total) ? total : 0;
}

// None means that no product is chosen yet, which is also what the owner is told when the line is
// removed.
std::optional<DraftOrderLineSummary> InlineDraftOrderLineRow::summary() const
{
    if (!m_product)
        return std::nullopt;
    return DraftOrderLineSummary{.quantity = quantityValue(), .unitPrice = effectiveUnitPrice(), .lineTotal = effectiveLineTotal()};
}

QString InlineDraftOrderLineRow::unitPriceText() const
{
    return m_price->text();
}

QString InlineDraftOrderLineRow::totalText() const
{
    return m_total->text();
}

void InlineDraftOrderLineRow::notifyDraftChanged()
{
    if (m_inputs.changed)
        m_inputs.changed(summary());
}

void InlineDraftOrderLineRow::render()
{
    m_number->setText(QString::number(m_inputs.number));
    showSpinner(m_priceSpinner, m_pricing, m_priceLine, 1, 12);
    // The remove button is hidden while saving and the spinner stands in its place, at the same 16
    // pixels as the button's icon. This also keeps the line from being removed while its save is
    // under way.
    showSpinner(m_saveSpinner, m_saving, m_actionLine, 1, 16);
    m_price->setText(m_product ? QirUtils::currency(effectiveUnitPrice()) : QStringLiteral("—"));
    m_total->setText(m_product ? QirUtils::currency(effectiveLineTotal()) : QStringLiteral("—"));
    m_remove->setVisible(!m_saving);
}

void InlineDraftOrderLineRow::showSpinner(QPointer<QWidget>& spinner, bool shown, QHBoxLayout* line, int at, int size)
{
    // A spinner animates for as long as it lives: it lives only while it is shown.
    if (shown && !spinner) {
        auto* made = new BusySpinner(SpinnerKind::circular, currentTheme().colorScheme.primary, size, line->parentWidget());
        made->setStrokeWidth(2);
        line->insertWidget(at, made, 0, Qt::AlignCenter);
        spinner = made;
    } else if (!shown && spinner) {
        // Deleting clears the guarded pointer, so the next call with shown set builds a new
        // spinner. Calls that change nothing pass through both branches, which lets render run as
        // often as it likes.
        delete spinner.data();
    }
}

// ---- Inputs and pricing --------------------------------------------------------------------------

void InlineDraftOrderLineRow::takeProduct(const ItemModel& product)
{
    m_product = product;
    m_unitPrice = productPrice(product);
    m_search->setText(draftTrimmed(product.name));
}

// The backend total belongs to the old inputs, so it is dropped and the generation raised before
// anything is drawn. Without the raise, an answer still on its way would overwrite the estimate
// for the new quantity.
void InlineDraftOrderLineRow::onInputsChanged()
{
    m_backendTotalKnown = false;
    ++m_pricingGeneration;
    render();
    notifyDraftChanged();
    schedulePricing();
}

// Looks the full product up by its pk, since the list entries carry only the short sale record. An
// unknown pk, or no storage service, leaves the row as it was.
void InlineDraftOrderLineRow::chooseProduct(const QString& pk)
{
    if (!m_storage)
        return;
    const std::optional<ItemModel> product = findAppointmentProductByPk(*m_storage, m_inputs.products, pk);
    if (!product)
        return;
    takeProduct(*product);
    m_backendTotalKnown = false;
    ++m_pricingGeneration;
    // Hiding comes after takeProduct, which writes the product's name into the search text, so the
    // list ends up closed even if that change opened it.
    hideOptions();
    render();
    notifyDraftChanged();
    schedulePricing();
}

// Edits, picks and the first show of a preset product all start this single-shot wait of 400 ms
// instead of asking the backend directly.
void InlineDraftOrderLineRow::schedulePricing()
{
    m_pricingTimer->start(std::chrono::milliseconds(400));
}

// Returns the row to its local estimate when there is nothing to price. The unit price is kept, so
// a total can be shown again as soon as a quantity is typed.
void InlineDraftOrderLineRow::resetPricing()
{
    // A request still out answers for inputs that no longer count.
    ++m_pricingGeneration;
    m_pricing = false;
    m_backendTotal = 0;
    m_backendTotalKnown = false;
    render();
    notifyDraftChanged();
}

// Asks the backend to price the line as it stands and takes over the answer if it is still
// current. A failed call is only logged: the user keeps the estimate and sees no error.
QCoro::Task<> InlineDraftOrderLineRow::runPricing()
{
    const std::optional<qint64> productId = m_product ? resolveProductId(*m_product) : std::nullopt;
    const double quantity = quantityValue();
    const std::shared_ptr<ApiService> api = getIt.find<ApiService>();
    // Written as a negated comparison so that a quantity that is not a number is turned away too,
    // along with zero and negative ones.
    if (!productId || !(quantity > 0) || !api) {
        resetPricing();
        co_return;
    }
    // Two numbers are kept because they answer different questions. Say this request is 5 and the
    // user then edits, making the generation 6: the answer to 5 still ends the spinner, as no
    // later request is out, but its figures are dropped. If request 7 has started meanwhile, the
    // answer to 5 leaves the spinner running for 7.
    const quint64 request = ++m_pricingGeneration;
    m_latestRequest = request;
    m_pricing = true;
    render();
    // After an earlier answer this is the backend's unit price, so the next request starts from
    // the price on show and not from the product's list price.
    const double priceUnit = m_unitPrice > 0 ? m_unitPrice : productPrice(*m_product);
    Json lines = Json::array({buildSaleOrderPricingLinePayload(*productId, quantity, m_product->pk, priceUnit, discountValue())});
    QPointer<InlineDraftOrderLineRow> self(this);
    SaleOrderPricingComputeOutcome outcome;
    try {
        QCoro::Task<SaleOrderPricingComputeOutcome> asking = saleOrderPricingComputeLines(
            *api, storedAppointmentBranchCode(m_storage.get()), resolveAppointmentCompanyId(), std::move(lines), m_inputs.appointment.partnerId);
        outcome = co_await std::move(asking);
    } catch (...) {
        logWarning(QStringLiteral("[Appointments] draft line pricing failed: ") + detail::exceptionText(std::current_exception()));
    }
    // The row may have been deleted during the wait. From here on its members are reached through
    // self only.
    if (!self)
        co_return;
    if (request == self->m_latestRequest)
        self->m_pricing = false;
    if (request != self->m_pricingGeneration) {
        self->render();
        co_return;
    }
    if (outcome.success && !outcome.lines.isEmpty()) {
        const SaleOrderPricingLineSnapshot& priced = outcome.lines.front();
        // A price of zero or less leaves the present unit price standing, while the total is taken
        // as it came.
        if (priced.priceUnit > 0)
            self->m_unitPrice = priced.priceUnit;
        self->m_backendTotal = priced.priceTotal;
        self->m_backendTotalKnown = true;
    }
    self->render();
    self->notifyDraftChanged();
}

// ---- Save ----------------------------------------------------------------------------------------------

QCoro::Task<> InlineDraftOrderLineRow::saveLine()
{
    if (m_saving || !m_product)
        co_return;
    m_saving = true;
    render();
    const double typed = quantityValue();
    const std::optional<qint64> productId = resolveProductId(*m_product);
    // Unlike the pricing request, this payload carries no pk, and its price is the one on show. A
    // quantity of zero, below zero or unreadable is sent as 1.
    Json line = buildSaleOrderPricingLinePayload(productId.value_or(0), typed > 0 ? typed : 1.0, std::nullopt, effectiveUnitPrice(),
                                                 discountValue());
    // The builder needs a number, so 0 stands in for a missing id and is replaced by a JSON null
    // here.
    if (!productId)
        line["product_id"] = nullptr;
    // The name is what the search field says now, not the product's stored name, so text edited
    // after the pick is saved with the line.
    line["name"] = m_search->text().trimmed().toStdString();
    QPointer<InlineDraftOrderLineRow> self(this);
    AppendOrderLineResult result;
    if (m_inputs.appendLine) {
        try {
            QCoro::Task<AppendOrderLineResult> appending = m_inputs.appendLine(std::move(line));
            result = co_await std::move(appending);
        } catch (...) {
            // An exception is turned into an ordinary failed result, so both kinds of failure take
            // the same way out below.
            result = AppendOrderLineResult{.ok = false,
                                           .message = shownFailure(QStringLiteral("[Appointments] the draft line was not saved"),
                                                                   QStringLiteral("Мөр хадгалахад алдаа гарлаа"))};
        }
    }
    if (!self)
        co_return;
    if (result.ok) {
        // The row stays saving until the card drops it.
        if (self->m_inputs.saved)
            self->m_inputs.saved();
        co_return;
    }
    // After a failure the remove button comes back and saveLine accepts another call, with the
    // inputs untouched.
    self->m_saving = false;
    self->render();
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(result.message.value_or(QStringLiteral("Мөр хадгалахад алдаа гарлаа")));
}

// ---- Options list ----------------------------------------------------------------------------------

QList<AppointmentSaleProduct> InlineDraftOrderLineRow::filterProducts(const QString& text) const
{
    const QString query = text.toLower().trimmed();
    if (query.isEmpty())
        return m_inputs.products.mid(0, kFirstOptions);
    QList<AppointmentSaleProduct> found;
    for (const AppointmentSaleProduct& product : m_inputs.products) {
        if (product.name.value_or(QString()).toLower().contains(query) || product.code.value_or(QString()).toLower().contains(query))
            found.append(product);
        if (found.size() == kMatchingOptions)
            break;
    }
    return found;
}

QStringList InlineDraftOrderLineRow::optionTexts() const
{
    QStringList texts;
    if (!m_options)
        return texts;
    // The labels are searched in the live list, and a replaced body has already been detached from
    // it, so only the current options are returned.
    for (QLabel* label : m_options->findChildren<QLabel*>())
        if (label->objectName() == QLatin1String("draftLineGroupLabel") || label->objectName() == QLatin1String("draftLineOptionName"))
            texts.append(label->text());
    return texts;
}

// Ties the list to the search field's focus: gaining it opens the list, losing it closes it. That
// is why the parts of the list refuse focus: a click that took it from the field would hide the
// list before the release could pick an option.
bool InlineDraftOrderLineRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchField->lineEdit()) {
        switch (event->type()) {
        case QEvent::FocusIn: showOptions(); break;
        case QEvent::FocusOut: hideOptions(); break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                moveHighlight(key == Qt::Key_Down ? 1 : -1);
                // The arrow keys are kept from the field, as they only move the highlight.
                return true;
            }
            // Escape is swallowed only while the list is open; otherwise it goes on to the field
            // and whatever else listens for it.
            if (key == Qt::Key_Escape && m_options && m_options->isVisible()) {
                hideOptions();
                return true;
            }
            break;
        }
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InlineDraftOrderLineRow::showOptions()
{
    // The rebuild comes first because it creates the frame when there is none and fills
    // m_shownOptions, on which both the check and the placing below rely.
    rebuildOptions();
    if (m_shownOptions.isEmpty()) {
        hideOptions();
        return;
    }
    placeOptions();
    m_options->show();
    m_options->raise();
    if (!m_optionsFollowScrolling) {
        // The list floats on the window: it moves with every scroll area the row sits in.
        m_optionsFollowScrolling = true;
        // The scroll bars are connected once, on the first opening, for the ancestors the row has
        // then. The flag keeps later openings from adding the same connections again.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
                for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                    connect(bar, &QScrollBar::valueChanged, this, [this] {
                        if (m_options && m_options->isVisible())
                            placeOptions();
                    });
    }
}

void InlineDraftOrderLineRow::hideOptions()
{
    if (m_options)
        m_options->hide();
}

// Fills the list for the current search text, making the frame on first use. The body is replaced
// whole each time, so entries and highlight start afresh.
void InlineDraftOrderLineRow::rebuildOptions()
{
    if (!m_options) {
        auto* frame = new QFrame(window());
        frame->setObjectName(QStringLiteral("draftLineOptions"));
        frame->setFocusPolicy(Qt::NoFocus);
        frame->setAttribute(Qt::WA_StyledBackground);
        frame->setStyleSheet(QStringLiteral("QFrame#draftLineOptions { background: #ffffffff; border: 1px solid #ffe5e7eb;"
                                            " border-radius: 8px; }"));
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(1, 1, 1, 1);
        m_optionsScroll = new QScrollArea(frame);
        m_optionsScroll->setFrameShape(QFrame::NoFrame);
        m_optionsScroll->setWidgetResizable(true);
        m_optionsScroll->setFocusPolicy(Qt::NoFocus);
        m_optionsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(m_optionsScroll);
        m_options = frame;
    }
    // The old body is deleted later, not at once, so an entry whose tap handler is still running
    // can return from it.
    if (QWidget* old = m_optionsScroll->takeWidget())
        old->deleteLater();
    m_optionEntries.clear();
    m_shownOptions = filterProducts(m_search->text());
    auto* body = new QWidget;
    body->setFocusPolicy(Qt::NoFocus);
    m_optionsLayout = new QVBoxLayout(body);
    m_optionsLayout->setContentsMargins(0, 0, 0, 0);
    m_optionsLayout->setSpacing(0);

    // Groups by item type, in the appointment screens' order; the list order inside each.
    QStringList keys;
    for (const AppointmentSaleProduct& product : m_shownOptions)
        if (const QString key = appointmentItemTypeKey(product.itemType); !keys.contains(key))
            keys.append(key);
    // The comparison gives a signed result, and std::sort needs a strict "comes before", hence the
    // test against 0.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return appointmentCompareItemTypeKeys(a, b) < 0; });
    QList<AppointmentSaleProduct> ordered;
    const QString chosenPk = m_product ? m_product->pk.value_or(QString()) : QString();
    QPointer<InlineDraftOrderLineRow> self(this);
    for (const QString& key : keys) {
        m_optionsLayout->addWidget(draftGroupHeader(key, body));
        for (const AppointmentSaleProduct& product : m_shownOptions) {
            if (appointmentItemTypeKey(product.itemType) != key)
                continue;
            const QString pk = product.pk.value_or(QString());
            // The check for an empty chosen pk matters because a product without one also compares
            // as an empty string; without it such options would be marked as chosen when nothing
            // is.
            auto* entry = new DraftOptionEntry(product, !chosenPk.isEmpty() && pk == chosenPk, [self, pk] {
                if (self)
                    self->chooseProduct(pk);
            }, body);
            m_optionsLayout->addWidget(entry);
            m_optionEntries.append(entry);
            ordered.append(product);
        }
    }
    m_optionsLayout->addStretch(1);
    // Stored again in display order, so that index i means the same option here and in
    // m_optionEntries. With types B, A, B and A sorted first, the matches 0, 1, 2 become 1, 0, 2;
    // Enter would pick the wrong product if the old order stayed.
    m_shownOptions = ordered;
    m_optionsScroll->setWidget(body);
    m_highlight = m_shownOptions.isEmpty() ? -1 : 0;
    // A step of 0 moves nothing but paints the highlight on the first entry and scrolls to it.
    // Enter right after typing therefore picks the first option shown.
    moveHighlight(0);
}

void InlineDraftOrderLineRow::placeOptions()
{
    QWidget* host = window();
    if (!m_options || !host)
        return;
    const QPoint fieldTop = m_searchField->mapTo(host, QPoint(0, 0));
    // The list follows the field's width between 240 and 320 pixels, but is never wider than the
    // window: a field of 180 gives 240, one of 500 gives 320.
    const int width = std::min({kOptionsMaxWidth, std::max(m_searchField->width(), 240), host->width()});
    m_options->setFixedWidth(width);
    QWidget* body = m_optionsScroll->widget();
    // The 2 added pixels are the frame's margins of 1 above and below the body.
    const int wanted = std::min(kOptionsMaxHeight, body ? body->sizeHint().height() + 2 : 0);
    // Under the field, or over it when the window has more room there than under it.
    const int belowTop = fieldTop.y() + m_searchField->height() + kOptionsGap;
    const int roomBelow = host->height() - belowTop - kOptionsGap;
    const int roomAbove = fieldTop.y() - 2 * kOptionsGap;
    // In a window 600 high, a 36-high field at y 500 leaves 60 below and 496 above. A list wanting
    // 300 then goes above, from y 198 to 498. If neither side has enough room, the larger one is
    // used and the list scrolls.
    const bool above = wanted > roomBelow && roomAbove > roomBelow;
    const int height = std::max(0, std::min(wanted, above ? roomAbove : roomBelow));
    m_options->setFixedHeight(height);
    // Shifts the list left when it would pass the right edge: 240 wide for a field at x 900 in a
    // window of 1000, it starts at 760.
    const int x = std::clamp(fieldTop.x(), 0, std::max(0, host->width() - width));
    m_options->move(x, above ? fieldTop.y() - kOptionsGap - height : belowTop);
}

void InlineDraftOrderLineRow::moveHighlight(int step)
{
    if (m_optionEntries.isEmpty())
        return;
    // The highlight stops at both ends instead of wrapping round.
    m_highlight = std::clamp(m_highlight + step, 0, int(m_optionEntries.size()) - 1);
    // The cast holds because rebuildOptions puts nothing but DraftOptionEntry objects into
    // m_optionEntries.
    for (int i = 0; i < m_optionEntries.size(); ++i)
        static_cast<DraftOptionEntry*>(m_optionEntries[i])->setHighlighted(i == m_highlight);
    m_optionsScroll->ensureWidgetVisible(m_optionEntries[m_highlight]);
}

void InlineDraftOrderLineRow::chooseHighlighted()
{
    // Enter counts only while the list is open, so pressing it again after a pick does not choose
    // a second time.
    if (!m_options || !m_options->isVisible() || m_highlight < 0 || m_highlight >= m_shownOptions.size())
        return;
    chooseProduct(m_shownOptions[m_highlight].pk.value_or(QString()));
}

} // namespace zarv
