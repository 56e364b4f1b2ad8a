/*
 * Keeps payments whose outcome is still open as JSON text in the config box and turns a kept one
 * back into a cart. Both journals share one path: readAll parses the whole map, an operation
 * changes one entry, and writeAll stores the whole map again. A card charge passes keep, then
 * keepApproval, then settle, which forgets it only when its sale is found stored; a QR order takes
 * the same course without the approval step. openCart and restoredCart rebuild a cart state from
 * an entry, and reopenChargedCart puts a state made by its caller among the open carts.
 */
#include "features/payments/domain/card_charge_journal.h"

#include "backend/storage/storage_service.h"
#include "backend/upload/sale_steps.h"
#include "backend/upload/txn_notifier.h"
#include "foundation/log/log_service.h"
#include "foundation/records/record_json.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/clock.h"
#include "utilities/format.h"

#include <map>

namespace zarv {

using Json = nlohmann::ordered_json;

namespace {

// A missing key, a null and a value of another type all give an empty string, so callers test for
// empty alone.
QString chargeText(const Json& json, const char* key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Only a JSON number counts: 5000 reads as 5000.0, while the text "5000" or a missing key reads as
// 0.0.
double chargeNumber(const Json& json, const char* key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_number() ? it->get<double>() : 0.0;
}

/// The two journals of the config box: card charges by bill number, QR orders by order id.
enum class Journal { cardCharges, qrOrders };

BoxKey journalKey(Journal journal)
{
    return BoxKey(QString::fromLatin1(journal == Journal::qrOrders ? CardChargeInProgress::kQrOrdersKey
                                                                    : CardChargeInProgress::kStoreKey));
}

// The key comes from the entry's own fields, not from the key it was stored under; readAll files
// entries by it and leaves out one where it is empty.
QString entryKey(Journal journal, const CardChargeInProgress& entry)
{
    return journal == Journal::qrOrders ? entry.orderId : entry.billNo;
}

/// The kept entries of `journal` by their key; an unreadable entry is logged and left out.
std::map<QString, CardChargeInProgress> readAll(Journal journal = Journal::cardCharges)
{
    std::map<QString, CardChargeInProgress> charges;
    const auto storage = getIt.find<StorageService>();
    if (!storage)
        return charges;
    const std::optional<Value> value = HiveManager::getKeyValue(storage->configBox(), journalKey(journal));
    // No stored value is the normal state of an empty journal, since writeAll removes the key when
    // the last entry goes.
    if (!value || value->kind() != ValueKind::text)
        return charges;
    // With exceptions turned off, text that is not JSON gives a discarded value, which fails the
    // object test and reads as an empty journal.
    const Json map = Json::parse(value->toText().toStdString(), nullptr, false);
    if (!map.is_object())
        return charges;
    for (const auto& [key, entry] : map.items()) {
        std::optional<CardChargeInProgress> charge = CardChargeInProgress::fromJson(entry);
        if (charge && !entryKey(journal, *charge).isEmpty()) {
            // Copied out before the entry is moved into the map, as the key is one of the fields
            // that the move takes away.
            const QString at = entryKey(journal, *charge);
            charges.emplace(at, std::move(*charge));
        } else {
            logError(QStringLiteral("❌ [CardCharges] an unreadable kept entry ") + QString::fromStdString(key));
        }
    }
    return charges;
}

// Replaces the whole journal, so `charges` must hold every entry that is to stay; callers start
// from readAll of the same journal. Mixing the two journals here would overwrite one with the
// other's entries.
QCoro::Task<bool> writeAll(const std::map<QString, CardChargeInProgress>& charges, Journal journal = Journal::cardCharges)
{
    const auto storage = getIt.find<StorageService>();
    if (!storage)
        co_return false;
    std::vector<std::pair<BoxKey, Value>> puts;
    QList<BoxKey> removes;
    // An empty journal is stored as no key at all, not as "{}".
    if (charges.empty()) {
        removes.append(journalKey(journal));
    } else {
        Json map = Json::object();
        for (const auto& [key, charge] : charges)
            map[key.toStdString()] = charge.toJson();
        puts.emplace_back(journalKey(journal), Value(QString::fromStdString(map.dump())));
    }
    const StoreStatus status = co_await HiveManager::setKeyValues(storage->configBox(), std::move(puts), std::move(removes));
    co_return status.ok();
}

} // namespace

// Works in two steps: find or make the cart that receives the charge, then overwrite it with the
// state built for its id and select it. `stateFor` is called only once that id is known, because
// the state has to carry the id of the cart it replaces.
CartRef reopenChargedCart(const CardChargeInProgress& charge, const std::function<CartState(const QString& id)>& stateFor)
{
    const auto service = getIt.find<CartBHService>();
    if (!service) {
        logError(QStringLiteral("❌ [CardCharges] no carts to put the kept payment of bill %1 back into").arg(charge.billNo));
        return nullptr;
    }
    CartBH& bh = service->cartBH();
    // A cart still open (an earlier question closed) or a table cart back from the held
    // carts takes the charge; any other is opened again.
    CartRef target;
    // The loop runs on after a match, so the last cart with this bill number wins.
    for (const CartRef& listed : bh.carts())
        if (listed && listed->billNo == charge.billNo)
            target = listed;
    // openCart is used here only to read the table id out of the kept JSON, so the empty id does
    // not matter. The table is tried only when no open cart has the bill.
    if (const std::optional<QString> table = charge.openCart({}).tableId; !target && table)
        target = bh.getCartByTableId(*table);
    if (!target) {
        bh.addCart();
        target = bh.selectedCart();
    }
    if (!target)
        return nullptr;
    const QString id = target->id;
    bh.setCartDate(stateFor(id));
    // Looked up again by id, because `target` was obtained before the state was set. The cart is
    // selected before the totals are calculated, and the result is read from the selection
    // afterwards; null means that no listed cart has the id.
    for (const CartRef& listed : bh.carts())
        if (listed && listed->id == id) {
            service->selection().select(listed);
            bh.calcTotalAmt();
            return bh.selectedCart();
        }
    return nullptr;
}

// Only the presence of the key counts, not what is stored under it.
bool hasLostCardReply(const CartState& cart)
{
    return cart.metadata && cart.metadata->is_object() && cart.metadata->contains(kLostCardReplyKey);
}

// `method`, `order_id` and `approved` are written only when set; fromJson reads their absence as
// empty or false, so an entry comes back the same.
Json CardChargeInProgress::toJson() const
{
    Json json = Json::object();
    json["bill_no"] = billNo.toStdString();
    json["cart_id"] = cartId.toStdString();
    json["amount"] = amount;
    json["terminal"] = terminal.toStdString();
    json["time"] = time.toStdString();
    if (!method.isEmpty())
        json["method"] = method.toStdString();
    if (!orderId.isEmpty())
        json["order_id"] = orderId.toStdString();
    json["cart"] = cart;
    json["receipt"] = receipt.toJson();
    if (approved)
        json["approved"] = true;
    return json;
}

// Only the bill number is required, for QR orders too; other missing fields fall back to empty,
// 0.0 or an empty object.
std::optional<CardChargeInProgress> CardChargeInProgress::fromJson(const Json& json)
{
    if (!json.is_object() || chargeText(json, "bill_no").isEmpty())
        return std::nullopt;
    CardChargeInProgress charge;
    charge.billNo = chargeText(json, "bill_no");
    charge.cartId = chargeText(json, "cart_id");
    charge.amount = chargeNumber(json, "amount");
    charge.terminal = chargeText(json, "terminal");
    charge.time = chargeText(json, "time");
    charge.method = chargeText(json, "method");
    charge.orderId = chargeText(json, "order_id");
    charge.cart = json.value("cart", Json::object());
    charge.receipt = ReceiptChoice::fromJson(json.value("receipt", Json::object()));
    const auto approved = json.find("approved");
    // Anything but a JSON true, such as the text "true" or 1, counts as not approved.
    charge.approved = approved != json.end() && approved->is_boolean() && approved->get<bool>();
    return charge;
}

// Takes a snapshot, so later changes to the cart do not reach the entry. The order id, the receipt
// choice and the approval are left at their defaults for the caller to fill in.
CardChargeInProgress CardChargeInProgress::of(const CartState& cart, double amount, const QString& terminal, QString method)
{
    Json lines = Json::array();
    for (const CartItemModel& line : cart.items)
        lines.push_back(line.toJson());
    Json state = Json::object();
    state["items"] = std::move(lines);
    // An absent table or customer is stored as null, which openCart reads as not set.
    state["table_id"] = cart.tableId ? Json(cart.tableId->toStdString()) : Json();
    state["customer_id"] = cart.customerId ? Json(cart.customerId->toStdString()) : Json();
    state["customer"] = cart.customer ? cart.customer->toJson() : Json();
    // The cart's bank amount is not among the stored amounts: openCart puts the charge's own
    // `amount` in its place.
    state["total_amount"] = cart.totalAmount;
    state["cash_payment_amount"] = cart.cashPaymentAmount;
    state["loan_payment_amount"] = cart.loanPaymentAmount;
    state["qpay_amount"] = cart.qpayAmount;
    state["metadata"] = cart.metadata.value_or(Json::object());
    return CardChargeInProgress{.billNo = cart.billNo,
                                .cartId = cart.id,
                                .amount = amount,
                                .terminal = terminal,
                                .method = std::move(method),
                                .orderId = {},
                                .time = Format::format(Clock::instance().now()),
                                .cart = std::move(state)};
}

// Rebuilds the cart under the given `id`; the kept `cartId` is not used. A line that cannot be
// read is logged and left out, while the total stays as it was kept.
CartState CardChargeInProgress::openCart(const QString& id) const
{
    CartState restored;
    restored.id = id;
    restored.billNo = billNo;
    if (const auto lines = cart.find("items"); lines != cart.end() && lines->is_array())
        for (const Json& line : *lines) {
            auto read = records::readJson<CartItemModel>(line);
            if (read)
                restored.items.append(std::move(read).value());
            else
                logError(QStringLiteral("❌ [CardCharges] a line of bill %1 cannot be read: %2").arg(billNo, read.error().message));
        }
    if (const QString table = chargeText(cart, "table_id"); !table.isEmpty()) {
        restored.tableId = table;
        restored.currentTable = table;
    }
    if (const QString customer = chargeText(cart, "customer_id"); !customer.isEmpty())
        restored.customerId = customer;
    if (const auto customer = cart.find("customer"); customer != cart.end() && customer->is_object())
        if (auto read = PosCustomerModel::fromJson(*customer))
            restored.customer = std::move(read).value();
    restored.totalAmount = chargeNumber(cart, "total_amount");
    restored.cashPaymentAmount = chargeNumber(cart, "cash_payment_amount");
    restored.loanPaymentAmount = chargeNumber(cart, "loan_payment_amount");
    restored.qpayAmount = chargeNumber(cart, "qpay_amount");
    restored.bankPaymentAmount = amount;
    // Summed anew, not stored: 2000 in cash and a charge of 8000, without loan or QPay, give 10000
    // paid.
    restored.paidAmount = restored.cashPaymentAmount + restored.bankPaymentAmount + restored.loanPaymentAmount + restored.qpayAmount;
    Json metadata = cart.value("metadata", Json::object());
    // The metadata is an object from here on, even when none was kept; restoredCart relies on this
    // when it writes its mark.
    restored.metadata = metadata.is_object() ? std::move(metadata) : Json::object();
    restored.lastUpdated = Clock::instance().now();
    return restored;
}

CartState CardChargeInProgress::restoredCart(const QString& id) const
{
    CartState restored = openCart(id);
    // The mark holds what identifies the charge at the terminal side: amount, time, bill number
    // and terminal, plus the method when there is one.
    Json attempt = Json{{"amount", amount}, {"time", time.toStdString()}, {"bill_no", billNo.toStdString()},
                        {"terminal", terminal.toStdString()}};
    if (!method.isEmpty())
        attempt["method"] = method.toStdString();
    (*restored.metadata)[kLostCardReplyKey] = std::move(attempt);
    return restored;
}

namespace cardChargeJournal {

QCoro::Task<bool> keep(CardChargeInProgress charge)
{
    std::map<QString, CardChargeInProgress> charges = readAll();
    // Copied first, because the charge is moved into the map on the next statement and the bill
    // number is still needed for the log.
    const QString bill = charge.billNo;
    charges[bill] = std::move(charge);
    const bool written = co_await writeAll(charges);
    // The step is passed only after the write succeeded, so chargeKept means that the entry is in
    // the box.
    if (!written)
        logError(QStringLiteral("❌ [CardCharges] the card charge of bill %1 could not be kept").arg(bill));
    else
        co_await passSaleStepAsync(SaleStep::chargeKept);
    co_return written;
}

QCoro::Task<bool> keepApproval(QString billNo, Json metadata)
{
    std::map<QString, CardChargeInProgress> charges = readAll();
    const auto kept = charges.find(billNo);
    // Without a kept charge nothing is created and nothing is logged; the caller only gets false.
    if (kept == charges.end())
        co_return false;
    // The metadata replaces the kept one instead of being merged into it, so it must be the cart's
    // complete metadata. It goes out in the same write as the approved flag, so the flag is not
    // stored apart from the answer.
    kept->second.cart["metadata"] = metadata.is_object() ? std::move(metadata) : Json::object();
    kept->second.approved = true;
    const bool written = co_await writeAll(charges);
    if (!written)
        logError(QStringLiteral("❌ [CardCharges] the approval of bill %1 could not be kept with its charge").arg(billNo));
    else
        co_await passSaleStepAsync(SaleStep::approvalKept);
    co_return written;
}

QCoro::Task<> forget(QString billNo)
{
    std::map<QString, CardChargeInProgress> charges = readAll();
    // Nothing was removed, so the write is spared.
    if (charges.erase(billNo) == 0)
        co_return;
    if (!co_await writeAll(charges))
        logError(QStringLiteral("❌ [CardCharges] the finished card charge of bill %1 stays kept").arg(billNo));
}

QList<CardChargeInProgress> kept()
{
    QList<CardChargeInProgress> list;
    // readAll returns a fresh map, so its entries can be moved out without touching the journal.
    // The order is that of text: bill "10" comes before bill "9".
    for (auto& [bill, charge] : readAll())
        list.append(std::move(charge));
    return list;
}

// Without a storage service the answer is false, which makes settle and settleQrOrder keep their
// entry.
bool saleRecorded(const QString& billNo)
{
    const auto storage = getIt.find<StorageService>();
    return storage && isBillStoredAsSale(*storage, billNo);
}

QCoro::Task<> settle(QString billNo)
{
    // The sale is in one of the two boxes now: its kept charge has done its work. A sale
    // that was not stored at all stays kept and is asked about at the next start.
    if (saleRecorded(billNo))
        co_await forget(billNo);
    else
        logError(QStringLiteral("❌ [CardCharges] the approved sale of bill %1 is in no box; its charge stays kept").arg(billNo));
}

QCoro::Task<bool> keepQrOrder(CardChargeInProgress order)
{
    std::map<QString, CardChargeInProgress> orders = readAll(Journal::qrOrders);
    const QString id = order.orderId;
    // An order without an id is refused here, since readAll would leave it out of the journal
    // again.
    if (id.isEmpty()) {
        logError(QStringLiteral("❌ [CardCharges] a QR order of bill %1 without an order id cannot be kept").arg(order.billNo));
        co_return false;
    }
    orders[id] = std::move(order);
    const bool written = co_await writeAll(orders, Journal::qrOrders);
    if (!written)
        logError(QStringLiteral("❌ [CardCharges] the QR order %1 could not be kept").arg(id));
    else
        co_await passSaleStepAsync(SaleStep::qrOrderKept);
    co_return written;
}

QCoro::Task<> forgetQrOrder(QString orderId)
{
    std::map<QString, CardChargeInProgress> orders = readAll(Journal::qrOrders);
    if (orders.erase(orderId) == 0)
        co_return;
    if (!co_await writeAll(orders, Journal::qrOrders))
        logError(QStringLiteral("❌ [CardCharges] the finished QR order %1 stays kept").arg(orderId));
}

QList<CardChargeInProgress> keptQrOrders()
{
    QList<CardChargeInProgress> list;
    for (auto& [id, order] : readAll(Journal::qrOrders))
        list.append(std::move(order));
    return list;
}

// The sale is looked up by bill number but the entry is removed by order id, so another order kept
// for the same bill stays.
QCoro::Task<> settleQrOrder(QString orderId, QString billNo)
{
    if (saleRecorded(billNo))
        co_await forgetQrOrder(orderId);
    else
        logError(QStringLiteral("❌ [CardCharges] the sale of the paid QR order %1 (bill %2) is in no box; the order stays kept")
                     .arg(orderId, billNo));
}

} // namespace cardChargeJournal

} // namespace zarv
