#pragma once

#include "features/cart/cart_feature.h"
#include "features/payments/domain/payment_state.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/sale/transaction_sync_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zarv {

class ClockTimer;
class PaymentUploadProcessor;

/// How the payment dialog covers the window.
enum class PaymentDialogLayout {
    centred,    ///< the half-screen card (F12, the charge on wide screens)
    fullScreen, ///< the whole window (F11, the charge on mobile screens)
};

/// The one state holder of the payment dialog: which page shows, what kind of e-receipt the
/// customer gets, whether it is printed and, in invoice mode, which invoice is paid. There
/// is one payment flow per session scope; its model outlives the dialog and is corrected by
/// `init` at every opening. Other subsystems open payments only through it: the desktop
/// shell's F12 and F11, and the sale service's charge (openForSelectedCart).
///
/// The payment operations (cash, card, invoice, QR) run on this notifier; each starts with
/// beginOperation, which refuses while another runs. UI thread only; nothing here throws to
/// its caller except initializeProcessor, whose failure is the calling operation's.
class PaymentNotifier : public Notifier<PaymentStateModel> {
public:
    /// Opens the dialog (a PaymentWrapper in a blocking dialog without title or margin).
    using DialogOpener = std::function<void(PaymentDialogLayout layout)>;
    /// A card payment of `amount` on the terminal.
    using CardOperation = std::function<void(double amount)>;

    static constexpr std::chrono::milliseconds kResetDelay{500};
    static constexpr std::chrono::milliseconds kOrganisationReceiptDelay{200};

    explicit PaymentNotifier(ProviderScope& scope);
    ~PaymentNotifier() override;

    /// The page of `state` in the dialog's page table (`error` shares the processing page
    /// with `loading`); 0 for a state missing from it.
    int pageIndexOf(PaymentState state) const;

    /// The dialog's first frame: remembers its element, drops a reset still waiting, and
    /// starts on the e-receipt question (the "hebValue" setting on, no invoice) or on the
    /// payment types, printing on unless the question is to be asked; a private-person
    /// receipt; no processor, error text or organisation.
    void init(QWidget* element);
    /// F12: without an open dialog, opens the payment dialog for a selected cart whose total
    /// is above 0 (else the warning toast "Үнийн дүн зөвшөөрөгдөөгүй байна"); with the payment
    /// dialog shown on the payment types, a card payment of the selected cart's remaining
    /// amount (0 without a cart); otherwise nothing.
    void requestNextState(QWidget* shell = nullptr);
    /// F11: the same opening check as F12, in a full-screen dialog; in every case the receipt
    /// goes to an organisation 200 ms later.
    void changeToAANReceipt();
    /// The sale service's charge: clears the invoice fields and opens the dialog. False when
    /// the dialog cannot open in this build (no opener).
    bool openForSelectedCart(PaymentDialogLayout layout);

    /// Moves to `state` and its page.
    void next(PaymentState state);
    /// Applies `changes` to the model (what an operation outside this class records).
    void apply(const PaymentStateModel::Changes& changes) { setState(state().copyWith(changes)); }
    /// True clears the organisation first.
    void setPerson(bool person);
    void setSendToGate(bool sendToGate);
    void setInvoiceEnteredAmount(double amount);
    void setCustomerInfo(const QString& regNo, const QString& name);
    /// The organisation with empty register number and name.
    void resetCustomerInfo();
    /// Invoice mode off; no invoice, entered or paid amount.
    void clearInvoicePaymentContext();
    /// 500 ms from now: the payment types, no error text, and either no invoice at all
    /// (`ClearInvoice::yes`) or the invoice kept without its entered amount. A reset still
    /// waiting is dropped when the dialog opens again or an operation starts.
    enum class ClearInvoice { no, yes };
    void resetState(ClearInvoice clearInvoiceContext = ClearInvoice::no);
    bool hasPendingReset() const;

    /// The start of every payment operation: refused (false, logged) while another operation
    /// runs; otherwise drops a waiting reset and enters `loading` at once, so a second key
    /// press finds the processing page. Any payment but a card charge of a cart whose card
    /// answer was lost is refused too, and the question whether the terminal charged is
    /// asked instead (settleLostCardReply).
    bool beginOperation(const QString& operation);
    /// Settles the lost card answer of the selected cart before another kind of payment:
    /// true when the cart may be paid otherwise (no lost answer, or the cashier and the
    /// manager say the terminal did not charge); false while it stays open, and when the
    /// sale was recorded as paid by card instead.
    using LostCardReplyGuard = std::function<QCoro::Task<bool>(QPointer<QWidget> element)>;
    void setLostCardReplyGuard(LostCardReplyGuard guard) { m_lostReplyGuard = std::move(guard); }
    QCoro::Task<bool> settleLostCardReply(QPointer<QWidget> element);
    /// The upload of the selected cart's sale with the dialog's receipt kind. Throws
    /// std::runtime_error without a selected cart, without POS information or without an
    /// upload in this build.
    std::shared_ptr<PaymentUploadProcessor> initializeProcessor();
    /// Shows the e-receipt QR of a back-office reply ("qrcode", else "qr_code") on the
    /// customer display when that is on; a failure is logged as a warning only.
    QCoro::Task<> showEbarimtQrOnSecondDisplay(nlohmann::ordered_json reply);

    /// The dialog's element given to init; null once it went away.
    QWidget* element() const { return m_element; }
    /// Whether the element given to init is on screen inside an open dialog.
    bool isDialogShown() const;
    /// Whether any modal dialog is open (the navigation layer's open-dialog flag).
    static bool isAnyDialogOpen();

    void setDialogOpener(DialogOpener opener) { m_opener = std::move(opener); }
    /// Shows the completion page of the model (state `complete`) without the payment dialog.
    using CompletionOpener = std::function<bool()>;
    void setCompletionOpener(CompletionOpener opener) { m_completionOpener = std::move(opener); }
    /// A sale finished while no payment dialog shows (one an earlier run left open): the
    /// model moves to `complete` and its completion page prints the receipt and clears the
    /// cart in a dialog of its own. False when that cannot show (no opener, no window):
    /// the caller finishes the sale without its receipt.
    bool showCompletionWithoutDialog();
    /// The receipt fields of the model replaced by `choice` (what a kept charge or QR order
    /// holds), for the sale that finishes it.
    void restoreReceipt(const ReceiptChoice& choice) { setState(state().withReceipt(choice)); }
    bool hasDialogOpener() const { return static_cast<bool>(m_opener); }
    /// The card payment F12 starts on the payment types; unset, F12 there only logs.
    void setCardOperation(CardOperation operation) { m_card = std::move(operation); }
    /// Whether card payments are part of this build (the card row shows only then).
    bool hasCardOperation() const { return static_cast<bool>(m_card); }
    /// The card payment of `amount`; nothing without a card operation.
    void card(double amount)
    {
        if (m_card)
            m_card(amount);
    }

    /// Invoice mode (invoice_payment.cpp): the whole model replaced by the payment types with
    /// the invoice, its residual as the entered amount, a private-person receipt and no
    /// printing until `init` turns it on.
    void initInvoicePayment(int companyId, int invoiceId, QString memo, QString name, std::optional<QString> paymentReference,
                            double amountResidual, double amountTotal, double amountUntaxed, double orderAmountTax,
                            double orderAmountTotal, double orderAmountUntaxed);

    // ---- Cash payment and the paid cart (payment_cash.cpp) ------------------------------

    /// An invoice's cash payment of `payAmount`: what `cash` runs in invoice mode.
    using InvoiceCashOperation = std::function<QCoro::Task<>(QPointer<QWidget> element, std::optional<double> payAmount)>;
    void setInvoiceCashOperation(InvoiceCashOperation operation) { m_invoiceCash = std::move(operation); }
    /// Ends the sale of the selected cart once its payments cover it (more than 0.01 unpaid
    /// is refused unless a card amount stands in the cart): uploads the sale, copies the
    /// e-receipt reply into the cart and the record and moves to `complete`. A sale the
    /// upload kept as failed completes too, without e-receipt data; only a sale that was not
    /// stored at all ends in `error`, the cart left as it was. `payAmount` matters only in
    /// invoice mode. A call while another operation runs starts nothing.
    QCoro::Task<> cash(QPointer<QWidget> element, std::optional<double> payAmount = std::nullopt);
    /// After the receipt: removes the paid cart (its stock and its paid-order record went with
    /// the sale's first write), resets the payment state with the invoice
    /// fields and has the customer display show the now selected cart.
    QCoro::Task<> clearCart();
    /// The id of the cart the last completed payment paid.
    const std::optional<QString>& paidCartId() const { return m_paidCartId; }

    ProviderScope& scope() const { return m_scope; }

    // ---- The paid sale of a QR, MPM or transfer payment (qpay_payment.cpp) -------------

    /// What uploadPaidSale records.
    struct PaidSale {
        /// The paid cart (the listed cart when the payment started).
        CartRef cart;
        double totalPaid = 0.0;
        double change = 0.0;
        /// The channel of the bank line: "qpay", "Pass", "DiGi-Pay", "mpm"; none: "Картаар".
        std::optional<QString> methodName{};
        QString description{};
        /// The error text when the back-office refuses without a message; none keeps it.
        std::optional<QString> failureText{};
    };
    /// Uploads the sale of a paid cart with its e-receipt reply merged into the cart and the
    /// record and moves to `complete`, as the cash sale does. The customer has paid: the sale
    /// is uploaded and stored also when the payment dialog went away meanwhile, and then
    /// its completion shows on its own (showCompletionWithoutDialog), else it is finished
    /// without its receipt (the cart is cleared with its paid-order record).
    QCoro::Task<> uploadPaidSale(PaidSale sale);

private:
    /// `failureText` is the error text of a refusal without a message (none keeps it); with
    /// `withoutDialog` the sale is finished also when the dialog never started or went away.
    QCoro::Task<> finalizeCartPayment(std::shared_ptr<PaymentUploadProcessor> processor, TransactionSyncModel record,
                                      std::optional<QString> failureText = QStringLiteral("Гүйлгээ амжилтгүй"),
                                      bool withoutDialog = false);
    /// The paid cart while it is listed, else the selected cart.
    CartRef paidCart() const;

    void openChecked(PaymentDialogLayout layout);
    void dropPendingReset();
    void applyReset();

    ProviderScope& m_scope;
    const std::map<PaymentState, int> m_pages;
    QPointer<QWidget> m_element;
    DialogOpener m_opener;
    CompletionOpener m_completionOpener;
    CardOperation m_card;
    InvoiceCashOperation m_invoiceCash;
    LostCardReplyGuard m_lostReplyGuard;
    bool m_settlingLostReply = false;
    std::optional<QString> m_paidCartId;
    QObject m_timers; // owns the timers below
    QPointer<ClockTimer> m_resetTimer;
    bool m_resetClearsInvoice = false;
    QPointer<ClockTimer> m_personTimer;
};

/// The session's payment flow, built at its first read.
extern const NotifierProvider<PaymentNotifier> paymentNotifierProvider;

} // namespace zarv
