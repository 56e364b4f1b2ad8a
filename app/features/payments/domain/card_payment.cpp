/*
 * Runs a card payment for the selected cart and settles charges whose terminal answer got lost.
 * card() checks that the amount completes the bill, and charge() sends the sale through the
 * dispatcher, then waits until the upload has something to print. If the outcome is unknown, the
 * cart gets a mark in its metadata, and resolveLostReply() later asks the cashier and either
 * records the sale or frees the cart. resumeChargesInProgress() puts charges kept in the journal
 * through the same question. The selected cart is shared state that can change during an await, so
 * several steps compare it with a remembered id before writing. cardVoid() is a separate path that
 * talks to the terminal link directly.
 */
#include "features/payments/domain/card_payment.h"

#include "backend/domain/pos_service.h"
#include "backend/payment_connectors/terminal_link/qir_connect.h"
#include "backend/state/settings_notifier.h"
#include "backend/upload/txn_notifier.h"
#include "features/payments/domain/payment_notifier.h"
#include "features/payments/domain/terminal_sale_upload.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/confirmation_dialog.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/dialogs/manager_auth_dialog.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"
#include "utilities/money.h"

#include <QScopedValueRollback>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

const QString kCardFailed = QStringLiteral("Картаар төлбөр хийхэд алдаа гарлаа");

// Null when no cart service is registered; entry points such as card() and resolveLostReply() test
// for this before they use the cart.
std::shared_ptr<CartBHService> carts()
{
    return getIt.find<CartBHService>();
}

// Looks the cart up by id at the moment of the call, so callers get its current state after
// earlier writes or an await. Null when the service is missing or the cart is no longer listed.
CartRef listedCart(const QString& id)
{
    const auto service = carts();
    if (!service)
        return nullptr;
    for (const CartRef& cart : service->cartBH().carts())
        if (cart && cart->id == id)
            return cart;
    return nullptr;
}

/// Replaces the metadata of the listed cart `id` with its metadata less `keys`.
void removeMetadataKeys(const QString& id, std::initializer_list<const char*> keys)
{
    const CartRef cart = listedCart(id);
    // A cart without object metadata is left as it is: there is nothing to erase, and erasing by
    // key on another JSON type would throw.
    if (!cart || !cart->metadata || !cart->metadata->is_object())
        return;
    // The change is made on a copy and handed back through setCartDate, not written into the
    // listed cart. Erasing a key that is absent does nothing, so callers may name keys that were
    // never set.
    CartState copy = *cart;
    for (const char* key : keys)
        copy.metadata->erase(key);
    carts()->cartBH().setCartDate(copy);
}

void toastError(const QString& message)
{
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showErrorToastMessage(message);
}

} // namespace

bool bankOffersCardEntry(const BankListModel& bank)
{
    if (!bank.isSelected)
        return false;
    // A missing number becomes an empty string and so counts as a bank without a terminal link:
    // being selected is enough. " 05 " is trimmed to "05" and then also needs its device
    // connected.
    const QString number = bank.mbBankNo.value_or(QString()).trimmed();
    if (number != QStringLiteral("05") && number != QStringLiteral("15"))
        return true;
    return bank.IsDeviceConnected;
}

std::optional<BankListModel> cardBankOf(const QList<BankListModel>& banks)
{
    // Holds the first eligible bank that is neither "05" nor "15" while the search goes on,
    // because a terminal bank further down the list still wins.
    std::optional<BankListModel> other;
    for (const BankListModel& bank : banks) {
        if (!bankOffersCardEntry(bank))
            continue;
        const QString number = bank.mbBankNo.value_or(QString()).trimmed();
        // bankOffersCardEntry has already dropped terminal banks whose device is not connected, so
        // the number alone decides here. With "04", "05" and "15" all selected but only "15"
        // connected, "04" is remembered, "05" is skipped and "15" is returned.
        if (number == QStringLiteral("05") || number == QStringLiteral("15"))
            return bank;
        if (!other)
            other = bank;
    }
    return other;
}

QString cardPrintLaterMessage()
{
    return QStringLiteral("Картын гүйлгээ амжилттай. Баримтыг дараа дахин хэвлэнэ үү.");
}

QString cardLostReplyQuestion()
{
    return QStringLiteral("Өмнөх картын гүйлгээний хариу ирээгүй. Терминал дээр гүйлгээ хийгдсэн үү?");
}

QString cardVoidLostReplyQuestion()
{
    return QStringLiteral("Картын буцаалтын хариу ирсэнгүй. Терминал дээр буцаалт хийгдсэн үү?");
}

// Takes the question by value, so the coroutine owns the text while the dialog is open.
QCoro::Task<std::optional<bool>> askAboutALostAnswer(QString question)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        co_return std::nullopt;
    // Tells an explicit "no" from a dialog that closed some other way. It is shared with the
    // cancel callback, so the flag stays valid for as long as either side holds it.
    auto declined = std::make_shared<bool>(false);
    ConfirmationDialogConfig config;
    config.message = question;
    config.onConfirm = [] {};
    config.onCancel = [declined] { *declined = true; };
    logInfo(QStringLiteral("💳 [PaymentNotifier] asking the cashier: ") + question);
    const std::optional<bool> confirmed = co_await dialogs->showConfirmationDialogBox(config, Barrier::blocking);
    if (confirmed == true)
        co_return true;
    if (*declined)
        co_return false;
    // Neither button was pressed. Callers must not read this as "no": that would free a cart whose
    // money may have been taken.
    co_return std::nullopt;
}

void markLostTerminalReply(const QString& cartId, double amount, LostTerminalCharge kind)
{
    const CartRef cart = listedCart(cartId);
    // The mark that resolveLostReply reads back. It takes "amount" as the sum to record and
    // "method" as the kind; a mark without "method" means a plain card sale.
    Json attempt = Json::object();
    attempt["amount"] = amount;
    attempt["time"] = Clock::instance().now().toLocal().toIso8601(DateTime::Separator::Blank).toStdString();
    attempt["bill_no"] = cart ? cart->billNo.toStdString() : std::string();
    if (kind == LostTerminalCharge::mpm)
        attempt["method"] = "mpm";
    // Logged before the cart is checked, so the lost amount is on record even when no cart can be
    // marked.
    logError(QStringLiteral("❌ [PaymentNotifier] terminal answer lost: ") + QString::fromStdString(attempt.dump()));
    // updateMetaData takes no cart id and writes to the selected cart. If another cart has been
    // selected meanwhile, the mark would land on the wrong sale, so it is not written.
    if (!cart || carts()->selectedCart() != cart)
        return;
    Json entry = Json::object();
    entry[kLostCardReplyKey] = attempt;
    carts()->cartBH().updateMetaData(entry);
}

// The two questions and the manager check start out as real dialogs; the setters replace them. An
// empty function put in their place counts as "no answer" for a question and as "refused" for the
// manager check.
CardPayment::CardPayment(PaymentNotifier& payment, PaymentProcessor::StrategyFactory factory)
    : m_payment(payment), m_factory(std::move(factory)), m_question([] { return askAboutALostAnswer(cardLostReplyQuestion()); }),
      m_voidQuestion([] { return askAboutALostAnswer(cardVoidLostReplyQuestion()); }),
      m_managerCheck([] { return showManagerAuthDialog(); })
{
}

void CardPayment::fail(const QString& message, bool toast)
{
    // The text is set before the state changes, so it is already there when the flow reaches the
    // error state.
    m_payment.apply({.errorText = message});
    if (toast)
        toastError(message);
    m_payment.next(PaymentState::error);
}

// Builds the upload from the selected cart, the POS information and the customer data of the
// payment state. Throws when the cart or the POS information is missing, so callers keep it inside
// a try block. The upload holds a plain pointer to the PaymentNotifier, which must therefore
// outlive it.
std::shared_ptr<TerminalSaleUpload> CardPayment::makeUpload(QPointer<QWidget>)
{
    const CartRef cart = carts() ? carts()->selectedCart() : nullptr;
    const auto pos = getIt.find<PosService>();
    const std::optional<InfoModel> info = pos ? pos->posInfo() : std::nullopt;
    if (!cart || !info)
        throw std::runtime_error("no cart or no POS information to upload the card sale with");
    const PaymentStateModel& model = m_payment.state();
    return std::make_shared<TerminalSaleUpload>(PaymentUploadRequest{cart, *info, model.person, model.customerInfo},
                                                &m_payment.scope().read(txnNotifierProvider),
                                                [payment = &m_payment] { return payment->isDialogShown(); });
}

QCoro::Task<> CardPayment::card(QPointer<QWidget> element, double amount)
{
    logInfo(QStringLiteral("💳 [PaymentNotifier] Картаар төлбөр хийж байна - Amount: ") + QString::number(amount, 'f', 2));
    // Tested before beginOperation, so a second start leaves the operation of the running payment
    // untouched.
    if (m_running) {
        logWarning(QStringLiteral("💳 [PaymentNotifier] a card payment is running; the new one is not started"));
        co_return;
    }
    if (!m_payment.beginOperation(QStringLiteral("card")))
        co_return;
    m_running = true;
    // Clears the flag when the coroutine ends, by whichever co_return or exception. Without it,
    // one early exit would block later card payments. It refers to a member, so this object must
    // outlive the coroutine.
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_running};

    const CartRef cart = carts() ? carts()->selectedCart() : nullptr;
    if (!cart) {
        m_payment.next(PaymentState::error);
        co_return;
    }
    // A card amount that stands in the cart (a charge whose answer was lost) is replaced by
    // this one, so it does not count as paid.
    const double remaining = cart->totalAmount - (cart->paidAmount - cart->bankPaymentAmount + amount);
    // Example: total 50000, paid 30000 of which 20000 is an unanswered card charge, new amount
    // 40000. The remainder is 50000 - (30000 - 20000 + 40000) = 0 and the charge goes ahead. With
    // 35000 it would be 5000 and the payment stops before the terminal is asked.
    if (!almostZero(remaining, 0.01)) {
        logError(QStringLiteral("❌ [PaymentNotifier] Card payment will not complete payment - Remaining: ")
                 + QString::number(remaining, 'f', 2));
        if (element)
            toastError(QStringLiteral("Карт төлбөр бүрэн төлбөрийг хамарсангүй. Үлдэгдэл: ") + decimalText(remaining, 2)
                       + QStringLiteral("₮"));
        m_payment.next(PaymentState::error);
        co_return;
    }

    if (hasLostCardReply(*cart)) {
        // The charge whose answer was lost is settled first: a second charge of the same
        // sale happens only when the cashier says the terminal did not charge.
        auto resolving = resolveLostReply(element, false);
        const LostReplyResolution resolution = co_await resolving;
        // An open question leads back to the choice of payment type. A recorded sale needs nothing
        // more here, since recordConfirmedCharge has already moved the flow on; only "cleared"
        // continues to a new charge.
        if (resolution == LostReplyResolution::open)
            m_payment.next(PaymentState::type);
        if (resolution != LostReplyResolution::cleared)
            co_return;
        logWarning(QStringLiteral("💳 [PaymentNotifier] the cashier says the lost card sale was not charged; charging again"));
    }
    co_await charge(element, amount);
}

QCoro::Task<> CardPayment::charge(QPointer<QWidget> element, double amount)
{
    std::shared_ptr<TerminalSaleUpload> upload;
    QString cartId;
    PaymentProcessResponse result;
    try {
        // The card amount and the bank go into the cart before it is read again below, so that the
        // copy given to the dispatcher and the upload carries them.
        carts()->cartBH().setBankPaymentAmount(amount);
        // A bank name already in the cart is kept. After a lost charge was cleared or a sale was
        // declined the name has been removed, so the bank is chosen anew from the current
        // settings.
        if (const CartRef charged = carts()->selectedCart(); charged && !charged->metadata.value_or(Json::object()).contains("bank_name")) {
            // The bank whose card entry this is names the payment in the upload.
            const std::optional<BankListModel> bank = cardBankOf(m_payment.scope().read(bankListProvider).state());
            if (bank && bank->name)
                carts()->cartBH().updateMetaData(
                    Json{{"bank_name", bank->name->toStdString()}, {"bank_id", bank->mbBankNo.value_or(QString()).trimmed().toStdString()}});
        }
        const CartRef cart = carts()->selectedCart();
        // Remembered because the cashier may select another cart while the terminal is busy; the
        // steps after the await find the charged cart by this id.
        cartId = cart->id;
        upload = makeUpload(element);
        m_payment.apply({.processor = upload});
        PaymentProcessor dispatcher(m_factory);
        logInfo(QStringLiteral("💳 [PaymentNotifier] Карт төлбөрийн process эхэлж байна..."));
        // Named, not temporaries of the awaited call: what the dispatcher keeps is copied from these.
        const PaymentView view = [element] { return !element.isNull(); };
        const CartState paid = *cart;
        const PaymentProcessOptions options{.sendToGate = m_payment.state().sendToGate};
        QCoro::Task<PaymentProcessResponse> sale = dispatcher.process(paid, view, PaymentOperation::doSale, upload, amount, options);
        result = co_await sale;
        if (!result.success && !upload->approved())
            throw std::runtime_error("the card payment gave no result");
    } catch (const std::exception& error) {
        // An exception ends the payment as failed only when the terminal has not approved. After
        // an approval the money is taken, so the error is passed over and the flow goes on to the
        // receipt. The null test covers a throw before the upload was made.
        if (!upload || !upload->approved()) {
            logError(QStringLiteral("❌ [PaymentNotifier] Карт төлбөрт exception гарлаа - Amount: ") + QString::number(amount, 'f', 2));
            logError(QStringLiteral("❌ [PaymentNotifier] Exception: ") + QString::fromUtf8(error.what()));
            fail(kCardFailed);
            co_return;
        }
    }

    // Approved: the terminal took the money, whatever the strategy answered afterwards.
    if (result.success == true || upload->approved()) {
        logInfo(QStringLiteral("✅ [PaymentNotifier] Карт төлбөр амжилттай - Amount - : ") + QString::number(amount, 'f', 2));
        if (co_await waitForPrintData(upload, element)) {
            m_payment.next(PaymentState::complete);
            co_return;
        }
        // No print data arrived in time or the dialog is gone. With an approval the cart must not
        // stay open for a second charge, so the sale is closed without a receipt; otherwise the
        // cart stays and the cashier sees an error.
        if (upload->approved()) {
            finishWithoutPrint(cartId);
            co_return;
        }
        fail(QStringLiteral("Баримт бэлтгэхэд алдаа гарлаа. Принтерийн холболтыг шалгана уу."));
        co_return;
    }

    logError(QStringLiteral("❌ [PaymentNotifier] Карт төлбөр амжилтгүй - Result: false"));
    logError(QStringLiteral("❌ [PaymentNotifier] Connection status: ")
             + (result.isConnected ? (*result.isConnected ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null")));
    logError(QStringLiteral("❌ [PaymentNotifier] Message: ") + result.statusMessage.value_or(QString()));
    if (result.outcomeUnknown) {
        // The terminal may have charged: the cart keeps its card amount and bank data, and the
        // next charge of this cart asks first.
        markLostTerminalReply(cartId, amount, LostTerminalCharge::card);
        fail(cardReplyLostMessage());
        co_return;
    }
    // A definite refusal: the card amount and bank are taken out so they do not count as paid.
    // Since setBankPaymentAmount acts on the selected cart, this happens only while the charged
    // cart is still selected.
    if (const CartRef cart = listedCart(cartId); cart && carts()->selectedCart() == cart) {
        carts()->cartBH().setBankPaymentAmount(0);
        removeMetadataKeys(cartId, {"bank_id", "bank_name"});
        logInfo(QStringLiteral("✅ [PaymentNotifier] Bank payment amount cleared after card payment failure"));
    }
    QString message = result.statusMessage.value_or(QString());
    // The message is chosen in order: the status message, then the raw reply if it is a string,
    // then the general card error.
    if (message.isEmpty() && result.ret && result.ret->is_string())
        message = QString::fromStdString(result.ret->get<std::string>());
    fail(message.isEmpty() ? kCardFailed : message);
}

QCoro::Task<bool> CardPayment::managerAllows()
{
    // With no check installed, permission is refused.
    if (!m_managerCheck)
        co_return false;
    auto check = m_managerCheck();
    const bool allowed = co_await check;
    co_return allowed;
}

QCoro::Task<CardPayment::LostReplyResolution> CardPayment::resolveLostReply(QPointer<QWidget> element, bool managerForNo)
{
    const CartRef cart = carts() ? carts()->selectedCart() : nullptr;
    // No mark means nothing to settle, so callers can go on without asking the cashier or a
    // manager.
    if (!cart || !hasLostCardReply(*cart))
        co_return LostReplyResolution::cleared;
    const QString cartId = cart->id;
    const QString billNo = cart->billNo;
    // Copied, because the mark is removed from the cart further down while its amount and method
    // are still needed.
    const Json attempt = (*cart->metadata)[kLostReplyKey];
    // The amount in the mark comes first, as it is what the terminal was asked for. A mark that is
    // not an object, or has no numeric amount, falls back to the card amount in the cart.
    const double amount = attempt.is_object() && attempt.value("amount", Json()).is_number() ? attempt["amount"].get<double>()
                                                                                            : cart->bankPaymentAmount;
    // The compiler mishandles co_await inside ?: and ||, so each await stands alone.
    std::optional<bool> charged;
    if (m_question) {
        auto asked = m_question();
        charged = co_await asked;
    }
    if (!charged)
        co_return LostReplyResolution::open;
    // "Yes" books money as received and so needs a manager in each case; "no" needs one only when
    // the caller asks for it. A refusal leaves the mark in place, and the question comes up again
    // at the next card payment.
    if (*charged || managerForNo) {
        auto checking = managerAllows();
        if (!co_await checking)
            co_return LostReplyResolution::open;
    }
    // What follows acts on the selected cart: it must still be the one asked about.
    if (const CartRef now = carts()->selectedCart(); !now || now->id != cartId || !hasLostCardReply(*now)) {
        logWarning(QStringLiteral("💳 [PaymentNotifier] the cart of bill %1 changed while its lost card answer was asked about; "
                                  "it stays open").arg(billNo));
        co_return LostReplyResolution::open;
    }
    if (*charged) {
        const bool mpm = attempt.is_object() && attempt.value("method", Json()) == "mpm";
        auto recording = recordConfirmedCharge(element, amount, mpm ? LostTerminalCharge::mpm : LostTerminalCharge::card);
        co_await recording;
        co_return LostReplyResolution::recorded;
    }
    logWarning(QStringLiteral("💳 [PaymentNotifier] the lost card charge of bill %1 was not made, the cashier says").arg(billNo));
    if (const CartRef listed = listedCart(cartId); listed && carts()->selectedCart() == listed)
        carts()->cartBH().setBankPaymentAmount(0);
    // The mark goes together with the bank data, so the next charge neither asks again nor
    // inherits the old bank.
    removeMetadataKeys(cartId, {kLostReplyKey, "bank_id", "bank_name"});
    // Done last: if the program stops earlier, the charge is still kept and is asked about at the
    // next start. Left in the journal, it would be asked about even though it is settled.
    co_await cardChargeJournal::forget(billNo);
    co_return LostReplyResolution::cleared;
}

QCoro::Task<> CardPayment::resumeChargesInProgress()
{
    if (m_resuming) {
        logWarning(QStringLiteral("💳 [PaymentNotifier] the kept card charges are being settled already"));
        co_return;
    }
    // Resets the flag on each way out, including the early return inside the loop.
    const QScopedValueRollback<bool> resuming(m_resuming, true);
    for (const CardChargeInProgress& charge : cardChargeJournal::kept()) {
        // The sale was stored before the program stopped, so the kept charge is dropped without a
        // question. Asking here could lead to the same sale being recorded twice.
        if (cardChargeJournal::saleRecorded(charge.billNo)) {
            logInfo(QStringLiteral("💳 [PaymentNotifier] the card sale of bill %1 is stored; its kept charge is done").arg(charge.billNo));
            co_await cardChargeJournal::forget(charge.billNo);
            continue;
        }
        logWarning(QStringLiteral("💳 [PaymentNotifier] a card charge of %1 on bill %2 (%3, %4) has no recorded sale; asking")
                       .arg(QString::number(charge.amount, 'f', 2), charge.billNo, charge.terminal, charge.time));
        // If the cart cannot be put back, the loop stops, and this charge and those after it stay
        // in the journal.
        if (!reopenChargedCart(charge, [&charge](const QString& id) { return charge.restoredCart(id); }))
            co_return;
        // Recorded as the cashier asked for it when the charge went out.
        m_payment.restoreReceipt(charge.receipt);
        // There is no payment dialog at this point, hence the null element, and a "no" needs a
        // manager too. The result is not used: an open answer leaves the charge kept, and the loop
        // moves on to the next one.
        auto resolving = resolveLostReply(nullptr, true);
        co_await resolving;
    }
}

QCoro::Task<> CardPayment::recordConfirmedCharge(QPointer<QWidget> element, double amount, LostTerminalCharge kind)
{
    logWarning(QStringLiteral("💳 [PaymentNotifier] a manager confirmed the lost terminal sale; it is recorded with what its "
                              "charge kept (the terminal's references when its approval came before the stop)"));
    const CartRef cart = carts()->selectedCart();
    const QString cartId = cart->id;
    // An MPM charge is booked through uploadPaidSale and never gets a card amount or a
    // TerminalSaleUpload.
    if (kind == LostTerminalCharge::mpm) {
        // Recorded as the Pass MPM sale it was, the way an answered one is.
        removeMetadataKeys(cartId, {kLostReplyKey});
        PaymentNotifier::PaidSale sale;
        // Looked up after the mark was removed, so the uploaded sale does not carry it.
        sale.cart = listedCart(cartId);
        sale.totalPaid = amount;
        sale.methodName = QStringLiteral("mpm");
        sale.description = QStringLiteral("MPM_PAYMENT");
        sale.failureText = QStringLiteral("MPM error");
        const QString billNo = cart->billNo;
        co_await m_payment.uploadPaidSale(std::move(sale));
        // The journal entry is settled only after the upload has run, so a stop during the upload
        // leaves the charge to be found at the next start.
        co_await cardChargeJournal::settle(billNo);
        co_return;
    }
    carts()->cartBH().setBankPaymentAmount(amount);
    // The sale is booked as its charge went out: the bank, terminal and references the kept
    // charge holds, the same whether the charge is settled now or at the next start.
    for (const CardChargeInProgress& kept : cardChargeJournal::kept())
        if (kept.billNo == cart->billNo)
            if (const CartRef listed = listedCart(cartId)) {
                // Starts from the listed cart, which already has the card amount set above, and
                // replaces just its metadata with what the kept charge holds.
                CartState charged = *listed;
                charged.metadata = kept.openCart(cartId).metadata;
                carts()->cartBH().setCartDate(charged);
            }
    // Comes after the metadata was replaced: removed earlier, a mark inside the kept metadata
    // would come back and the paid cart would be asked about again.
    removeMetadataKeys(cartId, {kLostReplyKey});
    std::shared_ptr<TerminalSaleUpload> upload;
    try {
        upload = makeUpload(element);
    } catch (const std::exception& error) {
        logError(QString::fromUtf8(error.what()));
        fail(kCardFailed);
        co_return;
    }
    m_payment.apply({.processor = upload});
    const CartRef current = listedCart(cartId);
    // The upload is driven directly, without the dispatcher that charge() uses, so no new sale is
    // started on the terminal for money it has already taken.
    co_await upload->syncTransaction(*current, m_payment.state().sendToGate);
    if (!element) {
        // No payment dialog (a charge an earlier run left open): the stored sale prints in
        // a completion of its own.
        if (!upload->syncedTransactions().isEmpty() && m_payment.showCompletionWithoutDialog())
            co_return;
        finishWithoutPrint(cartId);
        co_return;
    }
    // Unlike in charge(), approved() is not consulted: a manager has confirmed the charge, so
    // missing print data ends in finishWithoutPrint.
    if (co_await waitForPrintData(upload, element))
        m_payment.next(PaymentState::complete);
    else
        finishWithoutPrint(cartId);
}

// Closes a sale that is paid but has no receipt. The cart is removed so that it cannot be charged
// again, and the flow ends in the error state because that is where the "print it later" text is
// shown. A cart that is already gone is skipped.
void CardPayment::finishWithoutPrint(const QString& cartId)
{
    logWarning(QStringLiteral("🖨️ [PaymentNotifier] the approved card sale is finished without its receipt"));
    // The stock went with the sale's first write.
    if (const CartRef cart = listedCart(cartId))
        carts()->removeCart(cart);
    if (const auto toasts = getIt.find<ToastService>())
        toasts->showWarningToastMessage(cardPrintLaterMessage());
    m_payment.apply({.errorText = cardPrintLaterMessage()});
    m_payment.next(PaymentState::error);
}

// Polls the upload every 100 ms for at most 10 seconds, about 100 looks. It holds a share of the
// upload, which therefore stays alive between the looks.
QCoro::Task<bool> CardPayment::waitForPrintData(std::shared_ptr<PaymentUploadProcessor> upload, QPointer<QWidget> element)
{
    const DateTime deadline = Clock::instance().now() + kPrintDataWait;
    while (Clock::instance().now() < deadline) {
        // Checked before the data: once the dialog is gone the answer is false even if print data
        // has arrived, and the caller decides how to close the sale.
        if (!element) {
            logWarning(QStringLiteral("🖨️ [PaymentNotifier] Context unmounted while waiting for print data"));
            co_return false;
        }
        if (const qsizetype count = upload->syncedTransactions().size(); count > 0) {
            logInfo(QStringLiteral("🖨️ [PaymentNotifier] Print data ready (count: %1)").arg(count));
            co_return true;
        }
        co_await sleepFor(kPrintDataPoll);
    }
    logError(QStringLiteral("🖨️ [PaymentNotifier] Timeout waiting for print data (10s)"));
    co_return false;
}

// Checks the link to the terminal first, then sends the void. Trace and reference numbers are
// taken by value, as they are still needed after the awaits.
QCoro::Task<CardVoidOutcome> CardPayment::cardVoid(QString traceNo, QString refNo)
{
    logInfo(QStringLiteral("💳 [PaymentNotifier] VOID эхэлж байна - TraceNo: ") + traceNo);
    m_payment.next(PaymentState::loading);
    try {
        qir_connect::QirConnect link;
        logInfo(QStringLiteral("🔌 [PaymentNotifier] VOID - GoConnection холболт шалгаж байна..."));
        const qir_connect::ConnectResponse status = co_await link.getPinPadStatusInfo();
        // Nothing has been sent to void the sale yet, so a dead connection is a plain refusal and
        // the cashier is not asked.
        if (!status.isSuccess()) {
            logError(QStringLiteral("❌ [PaymentNotifier] VOID - GoConnection холболт амжилтгүй"));
            fail(status.msg && !status.msg->isEmpty() ? *status.msg : QStringLiteral("GoConnection холболтоо шалгана уу"));
            co_return CardVoidOutcome::refused;
        }
        logInfo(QStringLiteral("✅ [PaymentNotifier] VOID - GoConnection холболт амжилттай"));
        logInfo(QStringLiteral("🔁 [PaymentNotifier] VOID хүсэлт илгээж байна - traceNo: ") + traceNo);
        // The reference number comes first here, the reverse of this method's own parameter order.
        // Both are strings, so the compiler would not notice a swap.
        const qir_connect::ConnectResponse reply = co_await link.pinPadVoidTransaction(refNo, traceNo);
        if (reply.isSuccess()) {
            logInfo(QStringLiteral("✅ [PaymentNotifier] VOID амжилттай"));
            m_payment.next(PaymentState::complete);
            co_return CardVoidOutcome::voided;
        }
        // The void may have gone through without its answer arriving, so neither success nor
        // failure is assumed and the cashier is asked.
        if (reply.outcomeUnknown()) {
            logError(QStringLiteral("❌ [PaymentNotifier] VOID answer lost - traceNo: ") + traceNo);
            std::optional<bool> voided;
            if (m_voidQuestion) {
                auto asked = m_voidQuestion();
                voided = co_await asked;
            }
            logWarning(QStringLiteral("💳 [PaymentNotifier] the lost VOID of trace %1: %2")
                           .arg(traceNo, !voided ? QStringLiteral("nobody could say") : *voided ? QStringLiteral("voided, the cashier says")
                                                                                           : QStringLiteral("not voided, the cashier says")));
            // "Yes" gives complete and voided, "no" gives error and refused. No answer also gives
            // the error state but returns unknown, so the caller can tell it from a refusal.
            m_payment.next(voided == true ? PaymentState::complete : PaymentState::error);
            co_return !voided ? CardVoidOutcome::unknown : *voided ? CardVoidOutcome::voided : CardVoidOutcome::refused;
        }
        logError(QStringLiteral("❌ [PaymentNotifier] VOID амжилтгүй"));
        logError(QStringLiteral("   ↳ msg: ") + reply.msg.value_or(QString()));
        // The error text is set only when the terminal sent a message, while the toast falls back
        // to a general one.
        if (reply.msg && !reply.msg->isEmpty())
            m_payment.apply({.errorText = *reply.msg});
        toastError(reply.msg && !reply.msg->isEmpty() ? *reply.msg : QStringLiteral("Карт буцаалт амжилтгүй"));
        m_payment.next(PaymentState::error);
        co_return CardVoidOutcome::refused;
    } catch (const std::exception& error) {
        const QString shown = shownFailure(QStringLiteral("❌ [PaymentNotifier] VOID exception"), QStringLiteral("Карт буцаалт хийхэд алдаа гарлаа"));
        m_payment.apply({.errorText = shown});
        toastError(shown);
        m_payment.next(PaymentState::error);
        co_return CardVoidOutcome::refused;
    }
}

} // namespace zarv
