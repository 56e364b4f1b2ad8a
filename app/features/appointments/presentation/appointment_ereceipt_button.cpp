/*
 * Draws the printer button of a table row and carries a press through to paper. Registered but
 * unprinted receipts go straight to the printer, receipts the notifier still holds as unsent are
 * sent again, and otherwise the user is asked whom the receipt is for. Both sending ways meet in
 * issueReceipts, which registers through the notifier and hands each reply to printEbarimtReceipt.
 * These coroutines can outlive the widget, so after a wait its members are touched only while a
 * QPointer still finds it. Unprinted receipts live in the button, unsent ones in the notifier
 * under the order id.
 */
#include "features/appointments/presentation/appointment_ereceipt_button.h"

#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/printing/printer_service_wrapper.h"
#include "features/appointments/domain/appointment_list_notifier.h"
#include "features/appointments/domain/vatps_payload.h"
#include "features/appointments/presentation/appointment_receipt_builder.h"
#include "features/appointments/presentation/vatps_customer_dialog.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/busy_spinner.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/overlay_layer.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

constexpr QRgb kIdleGrey = 0xFFBDBDBD;
constexpr QRgb kIdleFill = 0xFFEEEEEE;
constexpr int kReceiptOffscreenLeft = -9999;

/// The map the receipt values are read from: the reply's "vatps" map, else the reply.
/// The lines a split half registers: those of its request, built from the order as it was
/// sent, each at its registered total (its unit price that total over its quantity).
std::optional<QList<OrderLineRecord>> registeredLinesOf(const AppointmentRecord& order, const VatpsReceiptRequest& request)
{
    // Without a total of its own the request covers the whole order, and no value tells the
    // receipt builder that there are no separate lines.
    if (!request.totalOverride)
        return std::nullopt;
    // The payload is built anew from the order and request that were sent, so the caller must pass
    // the copy it sent and not a later version of the order.
    const std::optional<Json> payload = buildVatpsPayload(order, request, VatpsTerminal::current());
    if (!payload || !payload->contains("lines") || !(*payload)["lines"].is_array())
        return std::nullopt;
    QList<OrderLineRecord> lines;
    for (const Json& sent : (*payload)["lines"]) {
        if (!sent.is_object())
            continue;
        OrderLineRecord line;
        line.name = QString::fromStdString(sent.value("name", std::string()));
        line.quantity = sent.value("quantity", 1.0);
        line.priceTotal = sent.value("total_price", 0.0);
        // A line of 30000 for a quantity of 3 gets a unit price of 10000; with a quantity of 0 the
        // division is skipped and the total stands as the unit price.
        line.priceUnit = line.quantity > 0 ? line.priceTotal / line.quantity : line.priceTotal;
        lines.append(line);
    }
    return lines;
}

// A "vatps" member counts only when it is an object itself; if it is null or text, the fields are
// looked for in the reply.
Json vatpsFieldsForReceipt(const Json& reply)
{
    if (reply.is_object()) {
        const auto nested = reply.find("vatps");
        if (nested != reply.end() && nested->is_object())
            return *nested;
    }
    return reply;
}

/// The text form of `key`, empty when absent or null.
QString vatpsStringField(const Json& fields, const char* key)
{
    // A reply that is no object gives empty text for the asked field, so the receipt can still be
    // laid out, with blanks.
    if (!fields.is_object())
        return {};
    const auto found = fields.find(key);
    if (found == fields.end())
        return {};
    return Msg::asString(&*found).value_or(QString());
}

/// The square of the row buttons: the colour at 10 % behind an outlined printer when it can be
/// pressed, grey otherwise.
class PrinterGlyphButton final : public QToolButton {
public:
    explicit PrinterGlyphButton(QWidget* parent) : QToolButton(parent)
    {
        setFixedSize(AppointmentEreceiptButton::kBoxSize, AppointmentEreceiptButton::kBoxSize);
        setAutoRaise(true);
    }
    // Set by render(), which must also call update(), since a plain field causes no repaint.
    bool loading = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const bool active = isEnabled() && !loading;
        QColor fill = active ? QColor::fromRgba(AppointmentEreceiptButton::kColour) : QColor::fromRgba(kIdleFill);
        // The fill starts as the full accent colour and is thinned here; the idle fill is a solid
        // grey and stays as it is.
        if (active)
            fill.setAlphaF(0.1);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), 10, 10);
        // The spinner sits on the same spot as the glyph, so only the background is drawn under
        // it.
        if (loading)
            return;
        const double side = AppointmentEreceiptButton::kIconSize;
        const QRectF icon((width() - side) / 2, (height() - side) / 2, side, side);
        QPen pen(QColor::fromRgba(active ? AppointmentEreceiptButton::kColour : kIdleGrey), 1.4);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The glyph is drawn on a grid of 15 units. With an icon side of 15 one unit is one pixel,
        // and in the 28 pixel box the icon starts at (28 - 15) / 2 = 6.5.
        const double u = side / 15;
        painter.drawRect(QRectF(icon.left() + 4 * u, icon.top() + 1 * u, 7 * u, 4 * u));    // the paper in
        painter.drawRoundedRect(QRectF(icon.left() + 1 * u, icon.top() + 5 * u, 13 * u, 6 * u), 1.5 * u, 1.5 * u); // the body
        painter.drawRect(QRectF(icon.left() + 4 * u, icon.top() + 9 * u, 7 * u, 5 * u));    // the sheet out
    }
};

} // namespace

AppointmentEreceiptButton::AppointmentEreceiptButton(AppointmentListNotifier& notifier, AppointmentRecord order, QWidget* parent)
    : QWidget(parent), m_notifier(notifier), m_api(getIt.find<ApiService>()), m_printer(getIt.find<PrinterServiceWrapper>()),
      m_order(std::move(order))
{
    setObjectName(QStringLiteral("appointmentEreceiptButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new PrinterGlyphButton(this);
    m_button = button;
    m_button->setObjectName(QStringLiteral("appointmentEreceiptPress"));
    layout->addWidget(m_button);
    m_spinner = new BusySpinner(SpinnerKind::circular, kIdleGrey, kIconSize, m_button);
    m_spinner->setStrokeWidth(2);
    // Whole-number division puts the spinner at (28 - 15) / 2 = 6, which centres it to within half
    // a pixel.
    m_spinner->move((kBoxSize - kIconSize) / 2, (kBoxSize - kIconSize) / 2);
    m_spinner->hide();
    // The enabled state dates from the last render(), so the condition is tested again at the
    // press itself.
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (isPressable())
            startDetached(sendVatpsAndPrint(), QStringLiteral("[Appointments] e-receipt"));
    });
    render();
}

AppointmentEreceiptButton::~AppointmentEreceiptButton() = default;

// A refresh of the same order keeps the issued mark and the unprinted receipts. They are dropped
// only when the id changes, because they would otherwise count for, and be printed under, another
// order.
void AppointmentEreceiptButton::setOrder(const AppointmentRecord& order)
{
    if (order.id != m_order.id) {
        m_issued = false;
        m_unprinted.clear();
    }
    m_order = order;
    render();
}

// The order of the tests matters: waiting work is looked at before the order's own state. An order
// already marked as issued with one unprinted receipt is pressable; with none unprinted and none
// unsent it is not.
bool AppointmentEreceiptButton::isPressable() const
{
    if (m_busy)
        return false;
    if (!m_unprinted.isEmpty() || hasUnsentHalf())
        return true;
    const bool payable = m_order.isFullyPaid() || m_order.hasPaymentCustomer();
    return m_order.isAppointmentServiceCompleted() && payable && !m_order.ebarimtSuccess && !m_issued;
}

// The tests follow the order in which a press decides, so the text names what the press would do
// or why it is refused. Of several unsent receipts only the first is named, though a press sends
// them in turn.
QString AppointmentEreceiptButton::tooltipText() const
{
    if (!m_unprinted.isEmpty())
        return QStringLiteral("Баримт хэвлэх");
    if (const QList<UnsentVatpsReceipt> unsent = m_notifier.unsentVatpsReceipts(m_order.id); !unsent.isEmpty())
        return unsent.first().request.customer == VatpsCustomer::person ? QStringLiteral("Хувь хүний баримт дахин илгээх")
                                                                        : QStringLiteral("Байгууллагын баримт дахин илгээх");
    if (!m_order.isAppointmentServiceCompleted())
        return QStringLiteral("Захиалга авч дуусаагүй.");
    if (!(m_order.isFullyPaid() || m_order.hasPaymentCustomer()))
        return QStringLiteral("Төлбөр бүрэн төлөгдсөн үед хэвлэх боломжтой");
    if (m_order.ebarimtSuccess || m_issued)
        return QStringLiteral("И-баримт илгээсэн");
    return QStringLiteral("Баримт хэвлэх");
}

bool AppointmentEreceiptButton::hasVatLine(const AppointmentRecord& order)
{
    for (const OrderLineRecord& line : order.orderLines) {
        // A line that lists taxes is judged by their names alone and its tax amount is ignored.
        // With no taxes listed, a tax amount of 900 makes it a VAT line and 0 does not.
        if (!line.taxes || line.taxes->isEmpty()) {
            if (line.priceTax > 0)
                return true;
            continue;
        }
        for (const OrderLineTaxRecord& tax : *line.taxes)
            if (tax.name.contains(QStringLiteral("НӨАТ")))
                return true;
    }
    return false;
}

QCoro::Task<> AppointmentEreceiptButton::sendVatpsAndPrint()
{
    QPointer<AppointmentEreceiptButton> self(this);
    // These receipts are registered already, so this way ends before anything could be sent a
    // second time.
    if (!m_unprinted.isEmpty()) {
        if (m_busy)
            co_return;
        co_await printUnprinted();
        co_return;
    }
    // The check stands before both the question and the resend, so neither is reached with a VAT
    // line in the order.
    if (hasVatLine(m_order)) {
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showWarningToastMessage(QStringLiteral("НӨАТ-тэй бараа илгээж болохгүй"));
        co_return;
    }
    // The half of a split that did not go through is sent again as it was asked, without
    // the question: the other half is registered already.
    std::optional<VatpsCustomerSelection> selection;
    const bool resend = hasUnsentHalf();
    if (!resend) {
        selection = co_await askCustomer();
        if (!self || !selection)
            co_return;
    }
    // The busy flag is not up while the dialog is open, so another press may have begun sending
    // meanwhile. Nothing is awaited between this test and setBusy(true), so two runs cannot both
    // pass.
    if (m_busy)
        co_return;
    setBusy(true);
    std::exception_ptr failure;
    try {
        if (resend)
            co_await issueReceipts(m_notifier.unsentVatpsReceipts(m_order.id));
        else
            co_await issueAndPrint(*selection);
    } catch (...) {
        // The error is put aside so that the busy flag is lowered first; thrown on at once, it
        // would leave the button spinning and disabled.
        failure = std::current_exception();
    }
    if (self)
        setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}

// No value means that nothing was chosen or no dialog could be shown; the press then ends without
// sending and without raising the busy flag.
QCoro::Task<std::optional<VatpsCustomerSelection>> AppointmentEreceiptButton::askCustomer()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return std::nullopt;
    co_return co_await VatpsCustomerDialog::ask(*dialogs, m_order, m_api);
}

// A split becomes two requests, the person's first, each with its own total: 20000 and 30000, say,
// for an order of 50000. An unsplit receipt carries no total, and so is printed with the order's
// lines.
QCoro::Task<> AppointmentEreceiptButton::issueAndPrint(VatpsCustomerSelection selection)
{
    if (selection.isSplit) {
        co_await issueReceipts({{.request = {.customer = VatpsCustomer::person, .totalOverride = selection.personAmount}},
                                {.request = {.customer = VatpsCustomer::organisation,
                                             .vatpsCustomerNo = selection.customerNo,
                                             .totalOverride = selection.orgAmount},
                                 .customerName = selection.companyName}});
        co_return;
    }
    co_await issueReceipts({{.request = {.customer = selection.isPerson ? VatpsCustomer::person : VatpsCustomer::organisation,
                                         .vatpsCustomerNo = selection.customerNo},
                             .customerName = selection.companyName}});
}

// Takes the list by value, so the coroutine owns it and the reference to the current receipt stays
// good across the waits.
QCoro::Task<> AppointmentEreceiptButton::issueReceipts(QList<UnsentVatpsReceipt> receipts)
{
    QPointer<AppointmentEreceiptButton> self(this);
    // Holding the notifier keeps it alive until the outcome is stored, even when the button goes
    // away during a send.
    const std::shared_ptr<AppointmentListNotifier> notifier = m_notifier.shared_from_this();
    // setOrder may replace m_order during a wait; the copy makes both halves of a split, and the
    // lines worked out afterwards, rest on the same version.
    const AppointmentRecord order = m_order;
    // Each receipt in turn, a refused one not stopping the next: sent, printed, and, when
    // it did not go through while another of the split did, kept to be sent again.
    const bool resend = !notifier->unsentVatpsReceipts(order.id).isEmpty();
    QList<UnsentVatpsReceipt> unsent;
    bool anyIssued = false;
    bool anyUnknown = false;
    for (qsizetype i = 0; i < receipts.size(); ++i) {
        // With the button gone after an earlier receipt, the rest is not sent but put with the
        // unsent ones. The first receipt is always tried.
        if (i > 0 && !self) {
            unsent.append(receipts.mid(i));
            break;
        }
        const UnsentVatpsReceipt& receipt = receipts[i];
        const VatpsIssue issue = co_await notifier->issueVatps(order, receipt.request);
        if (issue.outcome != VatpsIssue::Outcome::issued) {
            // Not known: kept as it was asked, and looked up again before it is sent again.
            anyUnknown = anyUnknown || issue.outcome == VatpsIssue::Outcome::unknown;
            unsent.append(receipt);
            continue;
        }
        anyIssued = true;
        // A registered receipt with no reply has nothing to print, yet it still counts as issued.
        if (!self || !issue.receipt)
            continue;
        const IssuedReceipt issued{*issue.receipt, receipt.customerName, registeredLinesOf(order, receipt.request)};
        const bool printed = co_await self->printEbarimtReceipt(issued);
        if (!printed && self) {
            // Only the printing is left to do for this one, so it is kept apart from the unsent
            // receipts and a later press does not register it again.
            self->m_unprinted.append(issued);
            self->render();
        }
    }
    // A split whose halves both failed is asked afresh; one with a half registered keeps the
    // other until it is registered too, and a receipt whose registration is not known is
    // kept until a lookup tells.
    const bool keep = resend || anyUnknown || (receipts.size() > 1 && anyIssued);
    // In a split where the person's half is issued and the other refused, keep is true and the
    // refused half is stored. If both are refused, or a single receipt is, an empty list is stored
    // and the next press asks again. This must come before the return below, or the result would
    // be lost with the button.
    notifier->keepUnsentVatpsReceipts(order.id, keep ? unsent : QList<UnsentVatpsReceipt>{});
    if (!self)
        co_return;
    // A resent half that goes through also ends here: one was issued and none is left, so the
    // split as a whole counts as issued.
    if (anyIssued && unsent.isEmpty())
        m_issued = true;
    render();
}

QCoro::Task<> AppointmentEreceiptButton::printUnprinted()
{
    QPointer<AppointmentEreceiptButton> self(this);
    setBusy(true);
    const QList<IssuedReceipt> kept = m_unprinted;
    // The list is emptied while its copy is worked through and then set to what failed again. Of
    // three receipts where the second fails, just that one is left.
    m_unprinted.clear();
    QList<IssuedReceipt> stillKept;
    for (const IssuedReceipt& receipt : kept) {
        const bool printed = co_await printEbarimtReceipt(receipt);
        if (!self)
            co_return;
        if (!printed)
            stillKept.append(receipt);
    }
    // Must come before setBusy(false), whose render() reads the list for the enabled state and the
    // tooltip.
    m_unprinted = stillKept;
    setBusy(false);
}

// Gives false when there is no printer service, when the printer reports failure or throws a
// standard exception, and when the layout is gone before printing. The caller then decides whether
// to keep the receipt.
QCoro::Task<bool> AppointmentEreceiptButton::printEbarimtReceipt(IssuedReceipt receipt)
{
    QPointer<AppointmentEreceiptButton> self(this);
    const Json fields = vatpsFieldsForReceipt(receipt.reply);
    AppointmentReceiptInputs inputs;
    inputs.billDate = vatpsStringField(fields, "bill_date");
    inputs.billId = vatpsStringField(fields, "billId");
    inputs.customerName = receipt.customerName;
    if (const auto pos = getIt.find<PosService>())
        inputs.posInfo = pos->posInfo();
    inputs.lottery = vatpsStringField(fields, "lottery");
    inputs.qrData = vatpsStringField(fields, "qrcode");
    inputs.total = vatpsStringField(fields, "total");
    inputs.cityTax = vatpsStringField(fields, "total_city_tax");
    inputs.amountWithoutVat = vatpsStringField(fields, "total_no_tax");
    inputs.vat = vatpsStringField(fields, "total_vat");
    inputs.registeredLines = receipt.registeredLines;

    // Laid out on the window's overlay far to the left of the screen, never seen.
    OverlayLayer* overlay = OverlayLayer::enclosing(this);
    QWidget* host = overlay ? overlay->window() : nullptr;
    // The layout may be deleted along with its window during the wait, and the QPointer then turns
    // null. Without an overlay it has no parent and would be a window of its own, hence the
    // attribute that keeps it off the screen.
    QPointer<QWidget> layout = AppointmentReceiptBuilder::build(m_order, inputs, host);
    if (overlay)
        overlay->add(layout);
    else
        layout->setAttribute(Qt::WA_DontShowOnScreen);
    layout->move(kReceiptOffscreenLeft, 0);
    layout->show();

    // After the wait below only locals are used, since the button and its members may be gone.
    const std::shared_ptr<PrinterServiceWrapper> printer = m_printer;
    const QString orderId = m_order.id; // the button may be gone once the receipt has printed
    bool printed = false;
    try {
        // Waits half a second after show(), leaving the event loop time to lay the receipt out
        // before its image is taken.
        co_await sleepFor(kLayoutWait);
        // Thrown inside the try, so a missing service takes the same path as a failed print: log,
        // toast and false.
        if (!printer)
            throw std::runtime_error("no printer service");
        if (layout)
            printed = co_await printer->printImage(layout);
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[Appointments] the e-receipt did not print: ") + QString::fromUtf8(error.what()));
    }
    // Removed whether it printed or not; if the window has deleted it already, the pointer is null
    // and this does nothing.
    delete layout.data();
    if (!printed) {
        logWarning(QStringLiteral("[Appointments] the e-receipt of order ") + orderId + QStringLiteral(" was kept to print again"));
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showErrorToastMessage(QStringLiteral("Баримт хэвлэхэд алдаа гарлаа."));
    }
    co_return printed;
}

// Asked of the notifier by order id, so the answer outlives this button. It is also true for an
// unsplit receipt whose outcome was unknown, as issueReceipts keeps those too.
bool AppointmentEreceiptButton::hasUnsentHalf() const
{
    return !m_notifier.unsentVatpsReceipts(m_order.id).isEmpty();
}

void AppointmentEreceiptButton::setBusy(bool busy)
{
    // Setting the same value again is ignored, so the listener hears only real changes, and hears
    // them after the button has been redrawn.
    if (m_busy == busy)
        return;
    m_busy = busy;
    render();
    if (m_onBusyChanged)
        m_onBusyChanged(busy);
}

void AppointmentEreceiptButton::render()
{
    // The cast holds because the constructor makes m_button as a PrinterGlyphButton and it is not
    // replaced.
    auto* button = static_cast<PrinterGlyphButton*>(m_button);
    button->loading = m_busy;
    m_button->setEnabled(isPressable());
    m_spinner->setVisible(m_busy);
    const QString tip = tooltipText();
    m_button->setToolTip(tip);
    setToolTip(tip);
    // The forbidden cursor marks an order that cannot be sent; a button that is merely busy keeps
    // the normal one.
    if (!m_busy && !isPressable())
        m_button->setCursor(Qt::ForbiddenCursor);
    else
        m_button->unsetCursor();
    m_button->update();
}

} // namespace zarv
