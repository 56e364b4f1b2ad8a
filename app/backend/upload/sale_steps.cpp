/*
 * Defines which durable steps each payment road passes, gives roads and steps their texts, and
 * keeps the receipts still to be printed. passSaleStep turns a step into its text and hands that
 * to the test hook, and passSaleStepAsync also waits out the hold it answers. The receipt
 * functions keep nothing in memory: each call reads the whole map from one entry of the config
 * box, and keep and forget write the whole map back after changing it. A box that is missing or
 * not open reads as no owed receipts, and a write to it reports failure.
 */
#include "backend/upload/sale_steps.h"

#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"
#include "utilities/clock.h"
#include "utilities/test_hooks.h"

#include <map>

namespace zarv {

using Json = nlohmann::ordered_json;

QList<SaleRoad> saleRoads()
{
    return {SaleRoad::cash, SaleRoad::card, SaleRoad::qpay, SaleRoad::table};
}

// Builds each road from the seven steps in `sale`: cash passes just these, card puts two before
// them, qpay one. A step added to `sale` therefore shows up in all four roads.
QList<SaleStep> saleRoadSteps(SaleRoad road)
{
    // What every cart sale passes once its first record is written.
    const QList<SaleStep> sale{SaleStep::stockLowered,   SaleStep::paidOrderStored, SaleStep::saleWritten,
                               SaleStep::uploadSent,     SaleStep::uploadAnswered,  SaleStep::receiptPrinted,
                               SaleStep::cartRemoved};
    switch (road) {
    case SaleRoad::cash:
        return sale;
    case SaleRoad::card:
        return QList<SaleStep>{SaleStep::chargeKept, SaleStep::approvalKept} + sale;
    case SaleRoad::qpay:
        return QList<SaleStep>{SaleStep::qrOrderKept} + sale;
    case SaleRoad::table: {
        QList<SaleStep> steps{SaleStep::cartKept};
        steps += sale;
        // The position is looked up after cartKept went in front: paidOrderStored is then at index
        // 2, so tableFreed lands at 3, right before saleWritten.
        steps.insert(steps.indexOf(SaleStep::paidOrderStored) + 1, SaleStep::tableFreed);
        return steps;
    }
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new road is left out.
    return {};
}

// These texts are also what passSaleStep gives to testHookStep, so changing one changes the name a
// test run has to use for that step.
QString saleStepName(SaleStep step)
{
    switch (step) {
    case SaleStep::cartKept:
        return QStringLiteral("cart kept");
    case SaleStep::chargeKept:
        return QStringLiteral("charge kept");
    case SaleStep::qrOrderKept:
        return QStringLiteral("QR order kept");
    case SaleStep::approvalKept:
        return QStringLiteral("approval kept");
    case SaleStep::saleWritten:
        return QStringLiteral("sale written");
    case SaleStep::stockLowered:
        return QStringLiteral("stock lowered");
    case SaleStep::paidOrderStored:
        return QStringLiteral("paid order stored");
    case SaleStep::tableFreed:
        return QStringLiteral("table freed");
    case SaleStep::uploadSent:
        return QStringLiteral("upload sent");
    case SaleStep::uploadAnswered:
        return QStringLiteral("upload answered");
    case SaleStep::receiptPrinted:
        return QStringLiteral("receipt printed");
    case SaleStep::cartRemoved:
        return QStringLiteral("cart removed");
    }
    return {};
}

QString saleRoadName(SaleRoad road)
{
    switch (road) {
    case SaleRoad::cash:
        return QStringLiteral("cash");
    case SaleRoad::card:
        return QStringLiteral("card");
    case SaleRoad::qpay:
        return QStringLiteral("qpay");
    case SaleRoad::table:
        return QStringLiteral("table");
    }
    return {};
}

// Only reports the hold and does not wait. A caller that drops the result goes straight on;
// passSaleStepAsync is the one that sleeps.
std::chrono::milliseconds passSaleStep(SaleStep step)
{
    const QString name = saleStepName(step);
    const std::chrono::milliseconds hold = testHookStep(name);
    if (hold.count() > 0)
        logWarning(QStringLiteral("[SaleSteps] test hook: holding at %1 for %2 ms").arg(name).arg(hold.count()));
    return hold;
}

QCoro::Task<> passSaleStepAsync(SaleStep step)
{
    if (const std::chrono::milliseconds hold = passSaleStep(step); hold.count() > 0)
        co_await sleepFor(hold);
}

namespace owedReceipts {

namespace {

const BoxKey& storeKey()
{
    static const BoxKey key(QString::fromLatin1(kOwedReceiptsKey));
    return key;
}

// A missing service, a missing box and a closed box all come back as null, so callers need a
// single test.
std::shared_ptr<SettingsBox> openConfigBox()
{
    const auto storage = getIt.find<StorageService>();
    std::shared_ptr<SettingsBox> box = storage ? storage->configBox() : nullptr;
    return box && box->isOpen() ? box : nullptr;
}

std::map<QString, Json> readAll()
{
    std::map<QString, Json> owed;
    const std::shared_ptr<SettingsBox> box = openConfigBox();
    const Value* value = box ? box->find(storeKey()) : nullptr;
    if (!value || value->kind() != ValueKind::text)
        return owed;
    // Parsing runs with exceptions off: broken text gives a discarded value, which is no object
    // and so reads as an empty map.
    const Json map = Json::parse(value->toText().toStdString(), nullptr, false);
    if (!map.is_object())
        return owed;
    // The map sorts bill numbers as texts, not as numbers: "10" comes before "9". all() lists the
    // receipts in this order.
    for (const auto& [bill, record] : map.items())
        owed.emplace(QString::fromStdString(bill), record);
    return owed;
}

bool writeAll(const std::map<QString, Json>& owed)
{
    const std::shared_ptr<SettingsBox> box = openConfigBox();
    if (!box)
        return false;
    std::vector<std::pair<BoxKey, Value>> puts;
    QList<BoxKey> removes;
    // Once the last receipt is gone the entry itself is removed instead of storing an empty
    // object.
    if (owed.empty()) {
        removes.append(storeKey());
    } else {
        Json map = Json::object();
        for (const auto& [bill, record] : owed)
            map[bill.toStdString()] = record;
        puts.emplace_back(storeKey(), Value(QString::fromStdString(map.dump())));
    }
    return box->putAndRemove(std::move(puts), removes).ok();
}

} // namespace

bool keep(const TransactionSyncModel& record)
{
    // The bill number is the key in the map, so a record without one cannot be kept.
    const QString bill = record.billNo.value_or(QString());
    if (bill.isEmpty())
        return false;
    std::map<QString, Json> owed = readAll();
    owed[bill] = record.toJson();
    const bool written = writeAll(owed);
    if (!written)
        logError(QStringLiteral("❌ [SaleSteps] the receipt of bill %1 is not kept as owed").arg(bill));
    return written;
}

bool isOwed(const QString& billNo)
{
    return readAll().count(billNo) > 0;
}

void forget(const QString& billNo)
{
    std::map<QString, Json> owed = readAll();
    // Nothing is written when the bill was not owed.
    if (owed.erase(billNo) == 0)
        return;
    if (!writeAll(owed))
        logError(QStringLiteral("❌ [SaleSteps] the printed receipt of bill %1 stays owed").arg(billNo));
}

QList<TransactionSyncModel> all()
{
    QList<TransactionSyncModel> list;
    for (const auto& [bill, json] : readAll()) {
        // A record that cannot be read is logged and left out of the list, but it stays in the
        // box, as nothing is written here.
        auto record = TransactionSyncModel::fromJson(json);
        if (record)
            list.append(std::move(record).value());
        else
            logError(QStringLiteral("❌ [SaleSteps] the owed receipt of bill %1 cannot be read: %2").arg(bill, record.error().message));
    }
    return list;
}

} // namespace owedReceipts

} // namespace zarv
