/*
 * Runs one payment operation for a strategy: the operation methods build or pass on a request,
 * await the matching process method that a strategy can override, and return one
 * PaymentProcessResponse with the card numbers of its data masked. Sale charges take a longer
 * path, being written to the card-charge journal before they are sent and dropped from it on a
 * plain failure. An approval comes in through makeSetBankTransaction, which updates the journal
 * and the cart before the sale is uploaded. m_handedOver links the two paths and is not reset, so
 * an object serves a single charge.
 */
#include "features/payments/domain/terminal_transaction_base.h"

#include "features/payments/domain/card_charge_journal.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "utilities/clock.h"
#include "utilities/secret_mask.h"

namespace zarv {

namespace {

/// The paid cart's metadata replaced with `data`, in the open carts too when it is listed.
void replaceCartMetadata(CartState& cart, const nlohmann::ordered_json& data)
{
    cart.metadata = data;
    const auto carts = getIt.find<CartBHService>();
    if (!carts)
        return;
    CartBH& bh = carts->cartBH();
    for (const CartRef& listed : bh.carts())
        if (listed && listed->id == cart.id) {
            // The listed cart is changed through a copy handed to setCartDate, and the return
            // right after it keeps the loop off a list that call may have altered.
            CartState copy = *listed;
            copy.metadata = data;
            bh.setCartDate(copy);
            return;
        }
}

bool isBridgeCart(const CartState& cart)
{
    // Both must hold: a cart with id invoice_7 that has items counts as an ordinary sale and is
    // uploaded.
    return cart.items.isEmpty() && cart.id.startsWith(QStringLiteral("invoice_"));
}

QCoro::Task<bool> recordApprovedSale(std::shared_ptr<CardSaleUpload> upload, CartState cart, bool sendToGate)
{
    // Without an upload the result is false, though by now the approval is already in the cart's
    // metadata and, for a kept charge, has been passed to the journal.
    if (!upload) {
        logError(QStringLiteral("❌ [QirTransactionBase] no sale upload for the approved card sale"));
        co_return false;
    }
    const bool accepted = co_await upload->syncTransaction(std::move(cart), sendToGate);
    co_return accepted;
}

} // namespace

QString cardReplyLostMessage()
{
    return QStringLiteral("Картын гүйлгээний хариу ирсэнгүй. Терминал дээрх сүүлийн гүйлгээг шалгана уу.");
}

QString unsupportedOnDeviceMessage()
{
    return QStringLiteral("Энэ үйлдлийг төхөөрөмж дэмжихгүй");
}

QString cardChargeNotKeptMessage()
{
    return QStringLiteral("Картын гүйлгээг хадгалж чадсангүй. Гүйлгээ илгээгдсэнгүй.");
}

namespace {

/// The card-number keys of a terminal's or bridge's answer.
bool isCardNumberKey(const std::string& key)
{
    static const char* const keys[] = {"pan", "card_no", "cardno", "card_number", "cardnumber", "masked_pan", "maskedpan"};
    // Keys are compared in lower case and in full, so Card_No matches but card_no_2 does not. The
    // unsigned char cast is needed because tolower is undefined for most negative values.
    std::string lower = key;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* card : keys)
        if (lower == card)
            return true;
    return false;
}

/// Every card number in `data`, at any depth, with only its last four digits kept.
void maskCardNumbers(nlohmann::ordered_json& data)
{
    if (data.is_object()) {
        // A number is masked through its dumped digits and comes back as a string. A card key that
        // holds an object or array is not replaced itself but searched like other values.
        for (auto it = data.begin(); it != data.end(); ++it) {
            if (isCardNumberKey(it.key()) && (it->is_string() || it->is_number()))
                *it = maskCardNumber(QString::fromStdString(it->is_string() ? it->get<std::string>() : it->dump())).toStdString();
            else
                maskCardNumbers(*it);
        }
    } else if (data.is_array()) {
        for (auto& item : data)
            maskCardNumbers(item);
    }
}

/// `response` with the card numbers of its data masked: what goes upward is stored and logged.
PaymentProcessResponse masked(PaymentProcessResponse response)
{
    if (response.ret)
        maskCardNumbers(*response.ret);
    return response;
}

} // namespace

QirTransactionBase::QirTransactionBase(CartState cart, PaymentView view, std::shared_ptr<CardSaleUpload> upload,
                                       bool sendToGate, double amount, PaymentProcessOptions options)
    : m_view(std::move(view)), m_amount(amount), m_upload(std::move(upload)), m_cart(std::move(cart)),
      m_sendToGate(sendToGate), m_options(std::move(options))
{
}

QirTransactionBase::~QirTransactionBase() = default;

QirTransactionBase::Json QirTransactionBase::prepareRequest() const
{
    return Json{{"amount", m_amount}};
}

QCoro::Task<PaymentProcessResponse> QirTransactionBase::makeTransaction()
{
    const PaymentProcessResponse check = co_await checkConnection();
    // Only an explicit true lets the charge go on; on failure nothing has been written to the
    // journal yet.
    if (check.success != true)
        co_return PaymentProcessResponse{.success = false, .isConnected = false,
                                         .statusMessage = check.statusMessage.value_or(QStringLiteral("Connection failed"))};
    co_return co_await makeKeptCharge(false);
}

QCoro::Task<PaymentProcessResponse> QirTransactionBase::makeKeptCharge(bool mpm)
{
    // Without a terminal name, or for a bridge cart, the charge is sent with no journal entry;
    // makeSetBankTransaction later reads m_chargeKept to know whether there is one to update.
    const bool kept = !terminalName().isEmpty() && !isBridgeCart(m_cart);
    m_chargeKept = kept;
    if (kept) {
        // The charge is on disk before it leaves: a process that dies before the sale is
        // recorded finds it at the next start.
        CardChargeInProgress charge =
            CardChargeInProgress::of(m_cart, m_amount, terminalName(), mpm ? QStringLiteral("mpm") : QString());
        if (m_upload)
            charge.receipt = m_upload->receipt();
        // Set after the receipt is copied in, because that assignment would overwrite the flag.
        charge.receipt.sendToGate = m_sendToGate;
        auto keeping = cardChargeJournal::keep(std::move(charge));
        if (!co_await keeping) // told by the payment that asked, on its error page or a toast
            co_return PaymentProcessResponse{.success = false, .isConnected = true, .statusMessage = cardChargeNotKeptMessage()};
    }
    const QString billNo = m_cart.billNo;
    Json request = prepareRequest();
    Answer answer;
    if (mpm)
        answer = co_await processPassMpm(std::move(request));
    else
        answer = co_await processTransaction(std::move(request));
    // m_handedOver is read only after the operation has ended, so an approval handed over
    // meanwhile keeps its journal entry whatever the result says. If the operation throws, the
    // forget is skipped too and the charge stays kept.
    PaymentProcessResponse result = masked(handleResponse(answer));
    // A decline or a refusal charged nothing; a lost answer stays kept until the cashier
    // says what the terminal did, and an approval is the upload's to settle.
    if (kept && result.success != true && !result.outcomeUnknown && !m_handedOver)
        co_await cardChargeJournal::forget(billNo);
    co_return result;
}

QCoro::Task<PaymentProcessResponse> QirTransactionBase::makeVoid()
{
    Json request = prepareRequest();
    const Answer answer = co_await processVoid(std::move(request));
    co_return masked(handleResponse(answer));
}

QCoro::Task<PaymentProcessResponse> QirTransactionBase::makeCancel()
{
    Json request = prepareRequest();
    const Answer answer = co_await processCancel(std::move(request));
    co_return masked(handleResponse(answer));
}

// Goes straight to the charge, without the connection check that makeTransaction does first.
QCoro::Task<PaymentProcessResponse> QirTransactionBase::makePassMpm()
{
    co_return co_await makeKeptCharge(true);
}

QCoro::Task<PaymentProcessResponse> QirTransactionBase::makePassCpm()
{
    Json request = prepareRequest();
    const Answer answer = co_await processPassCpm(std::move(request));
    co_return masked(handleResponse(answer));
}

QCoro::Task<PaymentProcessResponse> QirTransactionBase::makeRefund()
{
    const Answer answer = co_await processRefund();
    co_return masked(handleResponse(answer));
}

QCoro::Task<PaymentProcessResponse> QirTransactionBase::makeSettlement()
{
    const Answer answer = co_await processSettlement();
    co_return masked(handleResponse(answer));
}

// Takes a ready request instead of calling prepareRequest, and bypasses handleResponse: an answer
// of another kind raises instead of becoming a failure response.
QCoro::Task<PaymentProcessResponse> QirTransactionBase::makeInquiry(Json request)
{
    const Answer answer = co_await processInquiry(std::move(request));
    if (const auto* response = std::get_if<PaymentProcessResponse>(&answer))
        co_return masked(*response);
    throw PaymentOperationError("the inquiry did not answer with a payment response");
}

QCoro::Task<QirTransactionBase::Answer> QirTransactionBase::processVoid(Json)
{
    co_return notOnDevice();
}

// Unlike the other defaults this one raises, so makeCancel passes an exception to its caller and
// not a failure response.
QCoro::Task<QirTransactionBase::Answer> QirTransactionBase::processCancel(Json)
{
    throw PaymentOperationError("cancel is not an operation of this payment method");
    // Never reached, but the keyword makes the function a coroutine, so the throw surfaces at the
    // await.
    co_return Answer{};
}

// A kept MPM charge that ends here is forgotten again, since this failure does not set
// outcomeUnknown.
QCoro::Task<QirTransactionBase::Answer> QirTransactionBase::processPassMpm(Json)
{
    co_return notOnDevice();
}

QCoro::Task<QirTransactionBase::Answer> QirTransactionBase::processPassCpm(Json)
{
    co_return notOnDevice();
}

QCoro::Task<QirTransactionBase::Answer> QirTransactionBase::processRefund()
{
    co_return notOnDevice();
}

QCoro::Task<QirTransactionBase::Answer> QirTransactionBase::processSettlement()
{
    co_return notOnDevice();
}

QCoro::Task<QirTransactionBase::Answer> QirTransactionBase::processInquiry(Json)
{
    // No device behind it: the answer is not a response, and makeInquiry refuses it.
    co_return Answer{};
}

QCoro::Task<PaymentProcessResponse> QirTransactionBase::verifyConfiguration()
{
    co_return PaymentProcessResponse{.success = true};
}

PaymentProcessResponse QirTransactionBase::notOnDevice()
{
    return PaymentProcessResponse{.success = false, .isConnected = true, .statusMessage = unsupportedOnDeviceMessage()};
}

PaymentProcessResponse QirTransactionBase::statusRule(const QString& status, const std::optional<Json>& data,
                                                      const std::optional<QString>& message, bool lost) const
{
    // An ok status wins even when lost is set.
    if (status.toLower() == QStringLiteral("ok"))
        return PaymentProcessResponse{.success = true, .isConnected = true, .ret = data, .statusMessage = message};
    // outcomeUnknown is what stops makeKeptCharge from forgetting the charge. The data goes along
    // here, while the plain failure below leaves it out.
    if (lost) {
        return PaymentProcessResponse{.success = false, .isConnected = true, .ret = data,
                                      .statusMessage = cardReplyLostMessage(), .outcomeUnknown = true};
    }
    const QString text = message && !message->isEmpty() ? *message : QStringLiteral("Алдаа гарлаа");
    return PaymentProcessResponse{.success = false, .isConnected = true, .statusMessage = text};
}

PaymentProcessResponse QirTransactionBase::handleResponse(const Answer& answer) const
{
    if (const auto* response = std::get_if<PaymentProcessResponse>(&answer))
        return *response;
    // The object check comes first because value() throws on other JSON types. {"status":
    // "success", "refId": "A1"} with amount 500.0 gives success and ret {"amount": 500.0, "refId":
    // "A1"}. A status that is missing or not a string is a failure, and an absent refId or error
    // becomes null.
    if (const auto* map = std::get_if<Json>(&answer); map && map->is_object()) {
        const auto status = map->find("status");
        if (status != map->end() && status->is_string() && status->get<std::string>() == "success")
            return PaymentProcessResponse{.success = true,
                                          .ret = Json{{"amount", m_amount}, {"refId", map->value("refId", Json())}}};
        return PaymentProcessResponse{.success = false, .ret = Json{{"amount", m_amount}, {"error", map->value("error", Json())}}};
    }
    // Terminal-link and payment-service answers land here as well, so a strategy that returns them
    // has to override this method to have them read.
    return PaymentProcessResponse{.success = false, .ret = Json{{"amount", m_amount}, {"error", "Unknown error"}}};
}

QCoro::Task<bool> QirTransactionBase::makeSetBankTransaction(Json data)
{
    // Set before the first await, so makeKeptCharge no longer forgets the charge from here on,
    // even if the recording fails.
    m_handedOver = true;
    // Masking comes first because data goes to the journal and the cart below. The bank keys must
    // be carried over before the metadata is replaced, and a key already in the terminal's answer
    // wins.
    maskCardNumbers(data);
    // The bank the payment is booked to stays with the terminal's answer.
    if (data.is_object() && m_cart.metadata && m_cart.metadata->is_object())
        for (const char* key : {"bank_name", "bank_id"})
            if (m_cart.metadata->contains(key) && !data.contains(key))
                data[key] = (*m_cart.metadata)[key];
    if (m_chargeKept) {
        // The terminal's approval is on disk with its charge before anything else is done with
        // it: a process that dies from here on records the sale with its references.
        auto noting = cardChargeJournal::keepApproval(m_cart.billNo, data);
        co_await noting;
    }
    if (!viewShown())
        logWarning(QStringLiteral("💳 [QirTransactionBase] the payment view is gone; the approved sale is recorded all the same"));
    // Must precede the upload, which receives a copy of m_cart and finds the approval in its
    // metadata.
    replaceCartMetadata(m_cart, data);
    if (isBridgeCart(m_cart)) {
        logInfo(QStringLiteral("💳 [QirTransactionBase] Invoice bridge cart — skipping syncTransaction (persisted via Odoo finalize)."));
        co_return true;
    }
    co_return co_await recordApprovedSale(m_upload, m_cart, m_sendToGate);
}

} // namespace zarv
