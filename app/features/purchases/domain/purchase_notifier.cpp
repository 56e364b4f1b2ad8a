/*
 * Keeps the state of entering a purchase from a supplier and of the list of recorded purchases,
 * and exchanges both with the back-office. Changes are made on a copy of the state and published
 * with `setState`, so line edits, VAT recalculation and the loading flag all pass through the same
 * object. Confirming an entry sends a snapshot of its lines, settles whether the back-office
 * recorded it, and only then raises the local stock, empties the entry and reloads the list. When
 * no usable answer arrives, the reloaded list decides, and a purchase still in doubt is remembered
 * so that repeating it starts with a look-up. Each coroutine that goes on to use the notifier's
 * members after a network wait has to allow for the notifier being gone by then.
 */
#include "features/purchases/domain/purchase_notifier.h"

#include "backend/domain/domain_toasts.h"
#include "backend/domain/pos_service.h"
#include "backend/network/backoffice_writes.h"
#include "backend/network/http_service.h"
#include "backend/network/read_back_write.h"
#include "backend/storage/storage_service.h"
#include "features/cart/cart_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/text_controller.h"
#include "kit/dialogs/dialog_route.h"
#include "utilities/money.h"

#include <nlohmann/json.hpp>


#include <algorithm>
#include <cmath>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

const QString kInsertPath = QStringLiteral("/m25_new/purchase_insert/");
const QString kListPath = QStringLiteral("/m20/purchase_list/");

// Turns an empty text into none, so that a field left blank is passed on as absent instead of as
// "".
std::optional<QString> present(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

/// The text form of a POS information field of open kind; none for null or empty.
std::optional<QString> textOf(const Value& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.isNumber())
        return value.toNumber()->toString();
    return present(value.toText());
}

// A reply made here, without a request. Only the message is set; the other fields, success
// included, keep their defaults.
GenericResponse refused(const QString& why)
{
    GenericResponse reply;
    reply.msg = Msg::withBody(why);
    return reply;
}

// The type is tested first because `get<std::string>()` throws on any other JSON type; a number or
// null gives an empty text.
QString jsonText(const Json& json)
{
    return json.is_string() ? QString::fromStdString(json.get<std::string>()) : QString();
}

} // namespace

// Drops the time of day so that purchases of one day share one key: 09:15 and 17:40 on 5 March
// both become 5 March. Purchases without a date share the key `undatedDay()`.
DateTime PurchaseNotifier::dayOf(const std::optional<DateTime>& date)
{
    if (!date)
        return undatedDay();
    const DateTime::Parts parts = date->parts();
    return DateTime::local(parts.year, parts.month, parts.day);
}

PurchaseNotifier::PurchaseNotifier(std::shared_ptr<PosService> pos, std::shared_ptr<HttpService> http,
                                   std::shared_ptr<StorageService> storage)
    : Notifier(PurchaseState{}), m_pos(getIt.require<PosService>(std::move(pos))),
      m_http(getIt.require<HttpService>(std::move(http))), m_storage(getIt.require<StorageService>(std::move(storage)))
{
}

// The line and its quantity and price controllers are appended together: the three lists run in
// parallel, and one position means the same row in each.
void PurchaseNotifier::addItem()
{
    PurchaseState next = state();
    next.purchaseItemList.append(std::make_shared<PurchaseLine>());
    next.qtyCntrllrList.append(std::make_shared<TextController>());
    next.priceCntrllrList.append(std::make_shared<TextController>());
    setState(next);
}

// The controllers are removed by position, but the line by pointer, so another line with the same
// contents is left alone. A position out of range removes no controller.
void PurchaseNotifier::removeItem(qsizetype position, const PurchaseLineRef& line)
{
    PurchaseState next = state();
    if (position >= 0 && position < next.qtyCntrllrList.size())
        next.qtyCntrllrList.removeAt(position);
    if (position >= 0 && position < next.priceCntrllrList.size())
        next.priceCntrllrList.removeAt(position);
    next.purchaseItemList.removeOne(line);
    setState(next);
}

void PurchaseNotifier::clear()
{
    PurchaseState next = state();
    next.purchaseItemList = {};
    next.qtyCntrllrList = {};
    next.priceCntrllrList = {};
    setState(next);
}

void PurchaseNotifier::changeProductAddState(PurchaseWidgetState addState)
{
    PurchaseState next = state();
    next.purchaseAddState = addState;
    setState(next);
}

// An absent type is stored as an empty text, which counts as "no VAT" in the calculation and is
// sent as none.
void PurchaseNotifier::setNoatType(const std::optional<QString>& type)
{
    PurchaseState next = state();
    next.noatType = type.value_or(QString());
    setState(next);
    // The new type is already in the state here, which matters because `computed` reads it from
    // there. The list is copied because each recalculation replaces an entry of the state's own
    // list while this loop runs.
    const QList<PurchaseLineRef> lines = state().purchaseItemList;
    for (const PurchaseLineRef& line : lines)
        calculateNoatAndTotal(line);
}

// Without POS information the rate is 0, so a "has_vat" line gets a VAT of 0 and its untaxed
// amount equals its total.
double PurchaseNotifier::vatRate() const
{
    const std::optional<InfoModel> info = m_pos ? m_pos->posInfo() : std::nullopt;
    if (!info)
        logWarning(QStringLiteral("[PurchaseNotifier] no POS information: the VAT rate counts as 0"));
    return info ? info->vatRate : 0.0;
}

// Works out a line's amounts into a new object and leaves the given one as it was. Missing
// quantity or price counts as 0. Prices include VAT: with "has_vat", a rate of 10, quantity 3 and
// unit price 1100, the total is 3300, the VAT 3300 / 110 * 10 = 300 and the untaxed amount 3000.
PurchaseLine PurchaseNotifier::computed(const PurchaseLine& line) const
{
    const double q = roundHalfAwayFromZero(line.qty ? line.qty->toReal() : 0.0, 8);
    const double p = roundHalfAwayFromZero(line.priceUnit ? line.priceUnit->toReal() : 0.0, 8);
    const double total = roundHalfAwayFromZero(q * p, 2);
    double vat = 0.0;
    double untaxed = total;
    if (state().noatType == QLatin1String("has_vat")) {
        const double rate = vatRate();
        vat = roundHalfAwayFromZero(total / (100.0 + rate) * rate, 2);
        // Taken from the rounded VAT, not calculated separately, so that both parts add up to the
        // total: 100 at a rate of 10 gives 9.09 and 90.91.
        untaxed = roundHalfAwayFromZero(total - vat, 2);
    }
    PurchaseLine next;
    next.item = line.item;
    next.itemId = line.itemId;
    next.qty = q;
    next.priceUnit = p;
    next.vat = vat;
    next.untaxedAmount = untaxed;
    next.totalAmount = total;
    return next;
}

// Replaces the line in the state with a newly computed object, found by pointer. The caller's
// reference is stale afterwards: a second call with it finds nothing and changes nothing, so the
// current reference must be taken from the state again.
void PurchaseNotifier::calculateNoatAndTotal(const PurchaseLineRef& line)
{
    if (!line)
        return;
    const qsizetype at = state().purchaseItemList.indexOf(line);
    if (at < 0)
        return; // removed meanwhile
    PurchaseState next = state();
    next.purchaseItemList[at] = std::make_shared<PurchaseLine>(computed(*line));
    setState(next);
}

double PurchaseNotifier::totalAmount() const
{
    double sum = 0.0;
    for (const PurchaseLineRef& line : state().purchaseItemList)
        sum += line->totalAmount ? line->totalAmount->toReal() : 0.0;
    return sum;
}

double PurchaseNotifier::totalVat() const
{
    if (state().noatType != QLatin1String("has_vat"))
        return 0.0;
    double sum = 0.0;
    for (const PurchaseLineRef& line : state().purchaseItemList)
        sum += line->vat ? line->vat->toReal() : 0.0;
    return sum;
}

// Shows the message body if there is one, otherwise the "error_msg" text of the reply. If neither
// holds text, no toast appears.
void PurchaseNotifier::showFailure(const GenericResponse& reply) const
{
    QString text = reply.msg ? reply.msg->body.value_or(QString()) : QString();
    if (text.isEmpty()) {
        // A refused reply keeps the whole envelope in `ret`; a reply read as ok keeps its "ret".
        const Json* inner = reply.ret.contains("ret") ? &reply.ret["ret"] : &reply.ret;
        if (inner->is_object() && inner->contains("error_msg"))
            text = jsonText((*inner)["error_msg"]);
    }
    if (!text.isEmpty())
        DomainToasts::error(text);
}

QCoro::Task<GenericResponse> PurchaseNotifier::insertPurchase(QPointer<QWidget> dialogContent,
                                                              CustomerSupplierModel supplier, QString date,
                                                              QString paymentDate, QString description)
{
    // Taken before the first wait; after each `co_await` it tells whether `this` may still be
    // touched.
    const Alive alive(this);
    changeProductAddState(PurchaseWidgetState::loading);
    const std::optional<InfoModel> info = m_pos ? m_pos->posInfo() : std::nullopt;
    if (!info || !m_http) {
        logError(QStringLiteral("[PurchaseNotifier] the purchase was not sent: no POS information"));
        changeProductAddState(PurchaseWidgetState::idle);
        co_return refused(QStringLiteral("no POS information"));
    }
    // What is sent is what the stock rises by, whatever the entry holds by the time the
    // reply is in.
    QList<PurchaseLine> sent;
    for (const PurchaseLineRef& line : state().purchaseItemList)
        sent.append(*line);

    PurchaseInsert insert;
    insert.brc = present(info->companyBrc);
    insert.customerId = supplier.pk;
    insert.customerName = supplier.name;
    insert.customerCode = supplier.systemCode;
    insert.locationId = present(info->inventoryLocationId);
    insert.locationName = present(info->inventoryLocationName);
    insert.date = date;
    insert.paymentDate = paymentDate;
    insert.description = description;
    insert.vatType = present(state().noatType);
    insert.branchId = textOf(info->branchId);
    insert.branchName = textOf(info->branchName);
    insert.orderLine = sent;
    const Json body{{"hdr", insert.toJson()}};

    // What a purchase is recognised by when no answer names it: supplier, description, number of
    // lines and total.
    SentPurchase identity{.supplierId = supplier.pk.value_or(QString()), .description = description, .lineCount = sent.size()};
    for (const PurchaseLine& line : sent)
        identity.total += line.totalAmount ? line.totalAmount->toReal() : 0.0;
    // Purchases already listed are noted so that an older one with the same supplier, description,
    // lines and total is not mistaken for this one.
    for (const PurchaseHiveModel& listed : state().purchase)
        if (listed.pk)
            identity.listedBefore.insert(*listed.pk);
    // No usable answer: the branch's purchase list, loaded again, shows whether it is
    // recorded. The same purchase sent before without an answer is looked for as it was sent
    // then (beside the purchases listed before it), never sent twice blind.
    const bool readFirst = m_unsettled && m_unsettled->supplierId == identity.supplierId
        && m_unsettled->description == identity.description && std::abs(m_unsettled->total - identity.total) < 0.005
        && m_unsettled->lineCount == identity.lineCount;
    // The earlier record is used because its `listedBefore` dates from before the first sending.
    // The list may have been reloaded since and may already hold that purchase; the new identity
    // would then count it as an old one and miss it.
    const SentPurchase looked = readFirst ? *m_unsettled : identity;
    // The sending step captures the service and the body by value, so it does not need the
    // notifier; the look-up step does, and checks for it first.
    auto settling = settleKeptWrite(
        QStringLiteral("insertPurchase of ") + identity.supplierId, readFirst,
        [http = m_http, body] {
            return http->req(kInsertPath, ReqOptions{.body = QString::fromStdString(body.dump()), .method = ReqMethod::post});
        },
        [this, alive, looked]() -> QCoro::Task<std::optional<bool>> {
            if (!alive)
                co_return std::nullopt; // nobody is left to read the list into
            auto looking = recordedMeanwhile(looked);
            co_return co_await looking;
        });
    const SettledWrite settled = co_await settling;
    if (!alive)
        co_return {};
    // Remembered only while the outcome is unknown; any settled outcome, a refusal included,
    // clears it, so the next sending does not begin with a look-up.
    m_unsettled = settled.outcome == WriteOutcome::unknown ? std::optional(looked) : std::nullopt;
    // The entry is kept here, as it is after a refusal, so the cashier can confirm the same
    // purchase again.
    if (settled.outcome == WriteOutcome::unknown) {
        DomainToasts::error(writeOutcomeNotKnownText());
        changeProductAddState(PurchaseWidgetState::idle);
        co_return refused(QStringLiteral("not known whether the purchase is recorded"));
    }
    // The purchase was found in the list, so there is no reply to pass on; a successful one is
    // made up, and the same finishing steps run as after an ordinary success.
    if (settled.foundDone) {
        co_await finishRecorded(sent, dialogContent, writeFoundDoneText());
        co_return GenericResponse{.success = true, .msg = Msg::withBody(writeFoundDoneText())};
    }
    const GenericResponse& reply = settled.reply;
    if (!reply.success) {
        showFailure(reply);
        changeProductAddState(PurchaseWidgetState::idle);
        co_return reply;
    }
    co_await finishRecorded(sent, dialogContent, reply.msg ? reply.msg->body.value_or(QString()) : QString());
    co_return reply;
}

// Runs once the purchase is known to be recorded. A failed stock update is only reported: the
// purchase stands, so the entry is still emptied and the dialog still closed.
QCoro::Task<> PurchaseNotifier::finishRecorded(QList<PurchaseLine> sent, QPointer<QWidget> dialogContent, QString message)
{
    const Alive alive(this);
    if (const std::optional<QString> failed = increaseStockForPurchaseLines(sent))
        DomainToasts::error(stockUpdateFailedPrefix() + *failed);
    // Comes after the stock was written, so that stock read again from here on shows the raised
    // quantities.
    if (const auto cart = getIt.find<CartBHService>())
        cart->cartBH().invalidateAllStockProviders();
    if (!message.isEmpty())
        DomainToasts::success(message);
    clear();
    // The reload also sets the add state back to idle, which the success path of `insertPurchase`
    // does not do itself.
    auto reloading = downloadPurchase();
    co_await reloading;
    if (!alive)
        co_return;
    // The pointer is null if the dialog's content was destroyed during the reload.
    if (dialogContent)
        closeDialog(dialogContent, QVariant(true));
}

// Reloads the list and looks for the sent purchase among those not listed before. A failed reload
// gives none, not false, since nothing can be concluded from it.
QCoro::Task<std::optional<bool>> PurchaseNotifier::recordedMeanwhile(SentPurchase sent)
{
    auto reloading = downloadPurchase();
    const GenericResponse listed = co_await reloading;
    if (!listed.success)
        co_return std::nullopt;
    for (const PurchaseHiveModel& purchase : state().purchase) {
        // A purchase without a key cannot be told apart from those listed earlier, so it is not
        // accepted as a match.
        if (!purchase.pk || sent.listedBefore.contains(*purchase.pk))
            continue;
        const double total = purchase.totalAmount ? purchase.totalAmount->toReal() : 0.0;
        const qsizetype lines = purchase.lines ? purchase.lines->size() : 0;
        // Totals are compared with a tolerance of half a hundredth, because they are sums of
        // floating-point amounts: 0.1 + 0.2 still matches 0.3.
        if (purchase.customerId.value_or(QString()) == sent.supplierId && purchase.description.value_or(QString()) == sent.description
            && std::abs(total - sent.total) < 0.005 && lines == sent.lineCount)
            co_return true;
    }
    co_return false;
}

// Gives the error message of the first failed write and stops there; lines handled before it keep
// their raised stock. None means no write failed, which includes the case that the product box is
// not open.
std::optional<QString> PurchaseNotifier::increaseStockForPurchaseLines(const QList<PurchaseLine>& lines)
{
    const auto products = m_storage ? m_storage->productBox() : nullptr;
    if (!products || !products->isOpen()) {
        logWarning(QStringLiteral("[PurchaseNotifier] \"ITEMS\" is not open: no stock was raised"));
        return std::nullopt;
    }
    for (const PurchaseLine& line : lines) {
        const std::optional<QString> key = line.productKey();
        if (!key || key->isEmpty())
            continue;
        const double quantity = line.qty ? line.qty->toReal() : 0.0;
        if (quantity == 0.0)
            continue;
        // Read again for each line, so two lines of one product add up: a stock of 10 with lines
        // of 2 and 3 becomes 12, then 15. Products not stored locally are passed over.
        std::optional<ItemModel> stored = products->get(BoxKey(*key));
        if (!stored)
            continue;
        ItemModel raised = *stored;
        raised.totalQty = Number((raised.totalQty ? raised.totalQty->toReal() : 0.0) + quantity);
        if (const StoreStatus written = products->put(BoxKey(*key), std::move(raised)); !written) {
            logError(QStringLiteral("[PurchaseNotifier] the stock of %1 was not raised: %2").arg(*key, written.error().message));
            return written.error().message;
        }
    }
    return std::nullopt;
}

// Loads the branch's purchases and groups them by day. A failed request or a reply without a
// "data" list leaves the previous list in place.
QCoro::Task<GenericResponse> PurchaseNotifier::downloadPurchase()
{
    const Alive alive(this);
    changeProductAddState(PurchaseWidgetState::loading);
    const std::optional<InfoModel> info = m_pos ? m_pos->posInfo() : std::nullopt;
    if (!info || !m_http) {
        logError(QStringLiteral("[PurchaseNotifier] the purchase list was not asked for: no POS information"));
        changeProductAddState(PurchaseWidgetState::idle);
        co_return refused(QStringLiteral("no POS information"));
    }
    const Json body{{"hdr", Json{{"brc", info->companyBrc.toStdString()},
                                 {"detailed", true},
                                 {"location_id", info->inventoryLocationId.toStdString()}}}};
    auto asking = m_http->req(kListPath, ReqOptions{.body = QString::fromStdString(body.dump()), .method = ReqMethod::post});
    const GenericResponse reply = co_await asking;
    if (!alive)
        co_return {};
    if (!reply.success) {
        showFailure(reply);
    } else if (!reply.ret.contains("data") || !reply.ret["data"].is_array()) {
        logWarning(QStringLiteral("[PurchaseNotifier] the purchase list reply holds no \"data\" list; the previous list stays"));
    } else {
        // The list, the day groups and the sorted days are built on one copy and published
        // together, so listeners never see them disagree.
        PurchaseState next = state();
        next.purchase.clear();
        next.purchasesByDate.clear();
        for (const Json& element : reply.ret["data"]) {
            auto read = PurchaseHiveModel::fromJson(element);
            // An unreadable element costs only itself; the rest of the list is still taken over.
            if (!read) {
                logWarning(QStringLiteral("[PurchaseNotifier] a purchase of the list was skipped: ") + read.error().message);
                continue;
            }
            next.purchase.append(read.value());
        }
        for (const PurchaseHiveModel& purchase : next.purchase)
            next.purchasesByDate[dayOf(purchase.date)].append(purchase);
        next.sortedDates = next.purchasesByDate.keys();
        // Newest day first.
        std::sort(next.sortedDates.begin(), next.sortedDates.end(),
                  [](const DateTime& a, const DateTime& b) { return a.isAfter(b); });
        setState(next);
    }
    // Reached after success and failure alike, so the loading state ends either way.
    changeProductAddState(PurchaseWidgetState::idle);
    co_return reply;
}

const NotifierProvider<PurchaseNotifier> purchaseNotifierProvider([](ProviderScope&) {
    return std::make_shared<PurchaseNotifier>();
});

} // namespace zarv
