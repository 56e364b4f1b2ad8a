// The cash payment of the selected cart, the e-receipt reply merged into the cart and the
// sale record, and the clearing of the paid cart with its paid-order record.
#include "features/payments/domain/payment_notifier.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/storage/storage_service.h"
#include "backend/upload/sale_steps.h"
#include "backend/upload/transaction_sync_processor.h"
#include "backend/upload/txn_notifier.h"
#include "backend/upload/txn_send_interrupted.h"
#include "features/payments/domain/paid_order.h"
#include "features/payments/domain/payment_hooks.h"
#include "features/payments/domain/sale_completion_hooks.h"
#include "features/payments/domain/sale_upload.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/responses/generic_response.h"
#include "foundation/runtime/service_locator.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/money.h"

#include <stdexcept>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

const QString kStoredAsFailed = QStringLiteral(
    "Борлуулалтыг и-баримт руу илгээхэд алдаа гарсан тул 'АМЖИЛТГҮЙ ТАСАЛБАРУУД' хэсэгт мэдээллийг хадгаллаа. "
    "Цэснээс сонгож дахин илгээх эсвэл буцаана уу.");
constexpr std::chrono::seconds kStoredAsFailedToast{10};

QString amountText(double value)
{
    return decimalText(value, 2);
}

/// A reply value as the text the cart's metadata keeps: "" for absent or null.
std::string replyText(const Json& ret, const char* key)
{
    if (!ret.is_object() || !ret.contains(key) || ret[key].is_null())
        return {};
    const Json& value = ret[key];
    if (value.is_string())
        return value.get<std::string>();
    // Other values become their JSON text: 12.5 gives "12.5" and true gives "true".
    return value.dump();
}

/// A decimal text (or number) of the reply; none when it does not read as a number.
std::optional<double> replyNumber(const Json& ret, const char* key)
{
    if (!ret.is_object() || !ret.contains(key))
        return std::nullopt;
    const Json& value = ret[key];
    if (value.is_number())
        return value.get<double>();
    // Amounts may arrive as text: " 150.00 " reads as 150, while "" and "abc" give none, so the
    // caller keeps its own figure.
    if (value.is_string()) {
        bool ok = false;
        const double read = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok)
            return read;
    }
    return std::nullopt;
}

std::optional<UserModel> signedInCashier()
{
    const auto users = getIt.find<UserService>();
    return users ? users->currentUser() : std::nullopt;
}

// The hook is preferred and the toast service is the fallback; with neither, nothing is shown.
void showStoredAsFailed()
{
    if (txnHooks().showTimedError) {
        txnHooks().showTimedError(kStoredAsFailed, kStoredAsFailedToast);
        return;
    }
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(kStoredAsFailed, kStoredAsFailedToast);
}

} // namespace

// Checks that the selected cart is paid up, builds the sale record from the cart and the state,
// and hands it to finalizeCartPayment. An exception on the way becomes the error state with a
// shown text. An invoice payment branches off early and uses none of the cart code.
QCoro::Task<> PaymentNotifier::cash(QPointer<QWidget> element, std::optional<double> payAmount)
{
    if (!state().isInvoicePayment && state().paymentState != PaymentState::loading) {
        // A card charge of this cart whose answer was lost is settled before cash is taken.
        auto settling = settleLostCardReply(element);
        // A false answer stops before beginOperation, so no cash operation is opened.
        if (!co_await settling)
            co_return;
    }
    if (!beginOperation(QStringLiteral("cash")))
        co_return;
    // Drops the id left by an earlier payment, so paidCart() cannot return that cart while this
    // one is being prepared.
    m_paidCartId.reset();
    try {
        if (state().isInvoicePayment) {
            if (!m_invoiceCash)
                throw std::runtime_error("invoice payments are not part of this build");
            // A local copy keeps the callable, and whatever it captured, alive across the await
            // even if the member is replaced meanwhile.
            const InvoiceCashOperation invoiceCash = m_invoiceCash;
            co_await invoiceCash(element, payAmount);
            co_return;
        }
        const auto carts = getIt.find<CartBHService>();
        const CartRef cart = carts ? carts->selectedCart() : nullptr;
        if (!cart)
            co_return;
        const double remaining = cart->remainingAmount();
        logInfo(QStringLiteral("[PaymentNotifier] cash: total %1, cash %2, bank %3, qpay %4, loan %5, paid %6, remaining %7")
                    .arg(amountText(cart->totalAmount), amountText(cart->cashPaymentAmount),
                         amountText(cart->bankPaymentAmount), amountText(cart->qpayAmount),
                         amountText(cart->loanPaymentAmount), amountText(cart->paidAmount), amountText(remaining)));

        // Differences within the 0.01 tolerance are treated as rounding. Beyond it the payment
        // stops only if no bank amount is set: with 500 remaining, a bank amount of 0 ends in the
        // error state, while one of 2000 lets the sale go on.
        if (!almostZero(remaining, 0.01) && cart->bankPaymentAmount == 0.0) {
            logWarning(QStringLiteral("❌ [PaymentNotifier] Payment incomplete - Remaining amount: %1 (total %2, paid %3)")
                           .arg(amountText(remaining), amountText(cart->totalAmount), amountText(cart->paidAmount)));
            if (element) {
                if (const auto toasts = getIt.find<ToastService>())
                    toasts->showErrorToastMessage(QStringLiteral("Төлбөр бүрэн төлөгдөөгүй байна. Үлдэгдэл: ")
                                                  + amountText(remaining) + QStringLiteral("₮"));
            }
            next(PaymentState::error);
            co_return;
        }

        std::shared_ptr<PaymentUploadProcessor> processor = initializeProcessor();
        setState(state().copyWith({.processor = processor}));
        // The state holds the processor by its base type, but the sync steps below need
        // SaleUpload. The cast gives null for any other type, which is raised instead of used.
        auto* upload = dynamic_cast<SaleUpload*>(processor.get());
        if (!upload)
            throw std::runtime_error("the sale upload is not part of this build");

        const std::optional<UserModel> cashier = signedInCashier();
        const QString userPk = cashier ? cashier->pk.value_or(QString()) : QString();
        // A missing cashier key is only logged; the sale goes on with an empty key.
        if (userPk.isEmpty()) {
            logWarning(QStringLiteral("⚠️ [PaymentNotifier] currentUser PK is empty - this should not happen!"));
            logWarning(QStringLiteral("   💡 Check if user session was cleared by sync or app restart"));
        }

        TransactionSyncProcessor& sync = upload->sync();
        const QList<PaymentMethodEntry> methods = co_await sync.paymentMethods();
        const std::optional<Json> loyalty = cart->getLoyaltyData();
        std::optional<FreezonePassenger> passenger;
        // A passenger block that cannot be read is left out of the record and does not stop the
        // sale.
        if (const std::optional<Json> json = cart->passenger()) {
            if (auto read = FreezonePassenger::fromJson(*json))
                passenger = std::move(read).value();
        }
        // Copied after the await above, so the customer and the gate flag come from the same,
        // current state.
        const PaymentStateModel model = state();
        TransactionSyncModel record = sync.buildTxnPayloadData(
            model.customerInfo, userPk, model.sendToGate, sync.info(), {}, cart->paidAmount, cart->changeAmount(), methods,
            loyalty && loyalty->is_object() ? loyalty : std::nullopt, passenger);
        // Must be set before the upload: its first write asks paidCart() for the cart whose stock
        // is to be settled, and the cashier may select another cart while the request is running.
        m_paidCartId = cart->id;
        co_await finalizeCartPayment(processor, std::move(record));
    } catch (const std::exception& error) {
        const QString shown = shownFailure(QStringLiteral("❌ [PaymentNotifier] Exception in cash()"), failedSentence());
        // Cleared on failure, so a later paidCart() goes by the selection again.
        m_paidCartId.reset();
        setState(state().copyWith({.errorText = shown}));
        next(PaymentState::error);
    }
}

// Sends the record and acts on the outcome: accepted and stored-as-failed sales both reach the
// complete state, anything else the error state. On success the paid cart's id stays set, because
// clearCart still needs it to remove the right cart. Exceptions go to the caller.
QCoro::Task<> PaymentNotifier::finalizeCartPayment(std::shared_ptr<PaymentUploadProcessor> processor,
                                                   TransactionSyncModel record, std::optional<QString> failureText,
                                                   bool withoutDialog)
{
    // A sale without a dialog has to be asked for explicitly; otherwise a missing element means
    // the payment was never started.
    if (!m_element && !withoutDialog)
        throw std::runtime_error("the payment dialog has not started");
    auto* upload = dynamic_cast<SaleUpload*>(processor.get());
    if (!upload)
        throw std::runtime_error("the sale upload is not part of this build");

    TxnSendOptions options;
    if (const auto& terminal = saleCompletionHooks().terminalState) {
        // Reading the terminal has its own catch block, so a terminal that cannot be read costs
        // only its details and not the sale.
        try {
            const EposTerminalState epos = terminal();
            options.hasEpos = epos.hasEpos;
            options.terminalInfo = epos.healthCheckResponse;
        } catch (const std::exception& error) {
            logWarning(QStringLiteral("[PaymentNotifier] the card terminal state cannot be read: ")
                       + QString::fromUtf8(error.what()));
        }
    }

    // The stock goes with the sale's first record, before the request leaves.
    options.firstWrite = [this](const TransactionSyncModel& sale) { settleRecordedSale(paidCart(), sale); };
    TxnNotifier& txn = m_scope.read(txnNotifierProvider);
    TxnSendResult sent;
    try {
        sent = co_await txn.sendWithOutcome(record, options);
    } catch (const TxnSendInterrupted& interrupted) {
        // The request may have reached the back-office: what counts is whether the terminal
        // kept the sale.
        if (!interrupted.saleKept())
            throw;
        // A kept sale is given the outcome and a failure reply by hand, so it takes the
        // stored-as-failed branch below. A sale that was not kept has been rethrown above.
        sent.outcome = TxnOutcome::storedAsFailed;
        sent.reply = GenericResponse::failure(QString::fromUtf8(interrupted.what()), Msg::withBody(QString::fromUtf8(interrupted.what())));
    }
    logInfo(QStringLiteral("💰 [finalizeCartPayment] Transaction result: %1").arg(sent.reply.success ? "true" : "false"));

    const std::optional<UserModel> cashier = signedInCashier();
    const QString cashierName = cashier ? cashier->name.value_or(QString()) : QString();

    if (sent.outcome == TxnOutcome::accepted) {
        const Json& ret = sent.reply.ret;
        // The code is looked for under "qrcode" first and under "qr_code" only when that is
        // absent, null or empty.
        std::string qr = replyText(ret, "qrcode");
        if (qr.empty())
            qr = replyText(ret, "qr_code");
        if (const auto carts = getIt.find<CartBHService>()) {
            carts->cartBH().updateMetaData(Json{{"qrCode", qr},
                                                {"lottery", replyText(ret, "lottery")},
                                                {"billId", replyText(ret, "billId")},
                                                {"billDate", replyText(ret, "bill_date")},
                                                {"tin", replyText(ret, "tin")}});
        }
        // Only a JSON true counts; a missing key or the text "true" does not. The object test must
        // come first, since value() throws on other JSON types.
        if (ret.is_object() && ret.value("vatps_success", Json()) == true) {
            // The sale is stored already: a value that cannot be read keeps what was built.
            if (auto ebarimt = TxnEbarimtModel::fromJson(ret))
                record.ebarimt = std::move(ebarimt).value();
            else
                logWarning(QStringLiteral("[PaymentNotifier] the e-receipt block of the reply is not readable: ")
                           + ebarimt.error().message);
            // Each figure replaces the built one only when the reply holds a readable number. The
            // request has already left, so these changes affect only the record handed on below.
            if (const auto vat = replyNumber(ret, "total_vat"))
                record.totalVat = vat;
            if (const auto noTax = replyNumber(ret, "total_no_tax"))
                record.totalNoTax = noTax;
            if (const auto cityTax = replyNumber(ret, "total_city_tax"))
                record.totalCapitalTax = cityTax;
            const Json customerNo = ret.value("customer_no", Json());
            if (const std::optional<QString> text = Msg::asString(&customerNo))
                record.registerNo = text;
            co_await showEbarimtQrOnSecondDisplay(ret);
        }
    } else if (sent.outcome == TxnOutcome::storedAsFailed) {
        // The terminal keeps the sale for a resend: it is finished like an accepted one,
        // printed without e-receipt data.
        logWarning(QStringLiteral("[PaymentNotifier] bill %1 kept in the failed uploads; the sale completes")
                       .arg(record.billNo.value_or(QString())));
        showStoredAsFailed();
    } else {
        // The sale was not taken: the cart loses its paid mark, and the text comes from the reply
        // if it has one, else from the caller's failureText.
        m_paidCartId.reset();
        setState(state().copyWith({.errorText = sent.reply.msg && sent.reply.msg->body ? sent.reply.msg->body
                                                                                         : failureText}));
        next(PaymentState::error);
        co_return;
    }

    // Set for both completed outcomes, so the record carries the time the sending ended.
    record.date = Format::format(Clock::instance().now());
    record.inventoryPosUser = cashierName;
    upload->setSyncedTransactions({record});
    setState(state().copyWith({.processor = processor}));
    // Comes last, so whoever reacts to the complete state finds the processor with its finished
    // record already in place.
    next(PaymentState::complete);
}

// Looks for the cart by the id noted at payment, since the selection may have changed during the
// upload. With no id, or no listed cart that has it, the selected cart is returned.
CartRef PaymentNotifier::paidCart() const
{
    const auto carts = getIt.find<CartBHService>();
    if (!carts)
        return nullptr;
    if (m_paidCartId) {
        for (const CartRef& cart : carts->cartBH().carts()) {
            if (cart && cart->id == *m_paidCartId)
                return cart;
        }
    }
    return carts->selectedCart();
}

QCoro::Task<> PaymentNotifier::clearCart()
{
    // Looked up before the id is dropped below; after that the selected cart would be returned
    // instead.
    const CartRef cart = paidCart();
    resetState(ClearInvoice::yes);
    // The stock and the paid order went with the sale's first write.
    if (const auto carts = getIt.find<CartBHService>(); carts && cart) {
        carts->removeCart(cart);
        // Reported only when a cart was really removed.
        passSaleStep(SaleStep::cartRemoved);
    }
    m_paidCartId.reset();
    if (const auto& notify = cartHooks().notifyToTemplate)
        notify(nullptr);
    // Nothing is awaited here; this statement is what makes the function a coroutine.
    co_return;
}

} // namespace zarv
