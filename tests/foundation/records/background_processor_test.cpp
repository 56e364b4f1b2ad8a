// Parsing of the long master-data lists on a worker: order, skipped elements, the empty
// list, and the fallback on the calling thread when the worker fails.
#include "foundation/records/background_processor.h"

#include "utilities/background_worker.h"

#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace zarv::test {
namespace {

using nlohmann::ordered_json;

// A record without a pk still gives an entry, the text "<no pk>", so the result is as long as the
// list of records and a wrongly kept element shows up in the comparison instead of vanishing.
template<typename R>
QStringList pksOf(const QList<R>& records)
{
    QStringList pks;
    for (const R& record : records)
        pks.append(record.pk.value_or(QStringLiteral("<no pk>")));
    return pks;
}

/// One of the three operations, with an object its record reader refuses.
struct Operation {
    const char* name;
    // Takes the list by value, and the lambdas move that copy on into the processor, so the same
    // operation can run again and again on fresh input.
    std::function<QStringList(ordered_json)> parse;
    // An object and not some other JSON kind, so skipping it takes the record reader's refusal: a
    // number as pk, a text as item_count or a number as is_for_sale.
    ordered_json refused;
    bool announcesFallback = false;
};

std::vector<Operation> operations()
{
    return {
        {"parseUsers",
         [](ordered_json list) { return pksOf(runTask(BackgroundProcessor::parseUsers(std::move(list)))); },
         {{"pk", 7}, {"name", "Бат"}}},
        {"parseCategories",
         [](ordered_json list) { return pksOf(runTask(BackgroundProcessor::parseCategories(std::move(list)))); },
         {{"pk", "c"}, {"item_count", "many"}}},
        {"parseProducts",
         [](ordered_json list) { return pksOf(runTask(BackgroundProcessor::parseProducts(std::move(list)))); },
         {{"pk", "p"}, {"is_for_sale", 1}},
         true},
    };
}

// Only the first and last of the seven elements can be read, so the expected pks are "1" and "3".
// The array element wraps an object that has a pk of its own; "nested" in a result would mean that
// inner lists are opened.
ordered_json sampleList(const ordered_json& refused)
{
    return ordered_json::array({
        {{"pk", "1"}, {"name", "Нэгдүгээр"}, {"code", "A-1"}},
        refused,
        42,
        "text",
        nullptr,
        ordered_json::array({{{"pk", "nested"}}}),
        {{"pk", "3"}, {"name", "Гуравдугаар"}},
    });
}

class BackgroundProcessorTest : public StorageFixture {};

TEST_F(BackgroundProcessorTest, KeepsTheReadableObjectsInOrderAndSkipsTheRest)
{
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(op.parse(sampleList(op.refused)), (QStringList{"1", "3"}));
        // With the refused object alone the result is empty: a refusal drops that element and does
        // not fail the whole operation.
        EXPECT_EQ(op.parse(ordered_json::array({op.refused})), QStringList{});
    }
    EXPECT_TRUE(logMessagesWith(QStringLiteral("[BackgroundProcessor]")).isEmpty()) << logDump();
}

TEST_F(BackgroundProcessorTest, AnEmptyListCompletesAtOnceWithoutAWorker)
{
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        // JSON null and an empty object count as empty lists, just like an empty array.
        for (const ordered_json& empty : {ordered_json::array(), ordered_json(), ordered_json::object()}) {
            // A new fault for each input. The zero count afterwards shows that the empty result
            // came without asking for a worker, not from the fallback.
            ScopedWorkerFault fault(WorkerError::Kind::notStarted, QStringLiteral("must not be asked"));
            EXPECT_EQ(op.parse(empty), QStringList{});
            EXPECT_EQ(fault.startsAsked(), 0);
        }
    }
    EXPECT_TRUE(logMessagesWith(QStringLiteral("[BackgroundProcessor]")).isEmpty()) << logDump();
}

TEST_F(BackgroundProcessorTest, AFailedWorkerIsLoggedAndTheSameConversionRunsHere)
{
    struct Fault {
        const char* name;
        WorkerError::Kind kind;
    };
    const Fault faults[] = {{"cannot start", WorkerError::Kind::notStarted}, {"fails as a whole", WorkerError::Kind::failed}};
    for (const Operation& op : operations()) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(op.name) + ", worker " + f.name);
            // Parsed before the fault is in force, so this is the worker's own result, which the
            // fallback has to match.
            const QStringList withWorker = op.parse(sampleList(op.refused));
            QStringList withoutWorker;
            {
                ScopedWorkerFault fault(f.kind, QStringLiteral("no thread"));
                withoutWorker = op.parse(sampleList(op.refused));
                EXPECT_EQ(fault.startsAsked(), 1);
            }
            EXPECT_EQ(withoutWorker, withWorker);

            const QList<LogLine> lines = logLines();
            ASSERT_GE(lines.size(), op.announcesFallback ? 2 : 1) << logDump();
            // The log grows over the rounds, so the lines of this round are found from the end:
            // the error is second to last when a fallback warning follows it and last when none
            // does. The size check above keeps the index from going negative.
            const qsizetype errorAt = lines.size() - (op.announcesFallback ? 2 : 1);
            EXPECT_EQ(lines[errorAt].level, QStringLiteral("ERROR"));
            EXPECT_EQ(lines[errorAt].message,
                      QStringLiteral("❌ [BackgroundProcessor] %1 failed: no thread").arg(QLatin1String(op.name)));
            if (op.announcesFallback) {
                EXPECT_EQ(lines.last().level, QStringLiteral("WARNING"));
                EXPECT_EQ(lines.last().message, QStringLiteral("⚠️ [BackgroundProcessor] Falling back to sync parsing"));
            }
        }
    }
    // Six rounds ran, three operations with two faults each. The two rounds of parseProducts
    // account for both lines.
    EXPECT_EQ(logMessagesWith(QStringLiteral("Falling back")).size(), 2) << "only parseProducts announces it";
}

TEST_F(BackgroundProcessorTest, ProductsReadOnTheWorkerEqualTheirJsonForm)
{
    ordered_json list = ordered_json::array();
    for (int n = 0; n < 2000; ++n) {
        // total_qty mixes JSON kinds: n = 3 gives the integer 3, while n = 4 gives the real 2.0.
        // The barcodes need the LL suffix because they do not fit into 32 bits.
        list.push_back({{"pk", std::to_string(n)},
                        {"name", "Бараа " + std::to_string(n)},
                        {"code", "P-" + std::to_string(n)},
                        {"is_for_sale", n % 3 != 0},
                        {"price", 1500 + n},
                        {"total_qty", n % 2 ? ordered_json(n) : ordered_json(0.5 * n)},
                        {"barcode", std::to_string(8650000000000LL + n)},
                        {"barcodes", ordered_json::array({{{"barcode", std::to_string(8650000000000LL + n)}, {"type", "EAN13"}}})}});
    }
    // Elements that are not records, where the list is cut into parts and inside them, are
    // left out without shifting the others.
    for (const std::size_t at : {std::size_t(2000), std::size_t(1500), std::size_t(1001), std::size_t(500), std::size_t(0)})
        list.insert(list.begin() + std::ptrdiff_t(at), at % 2 ? ordered_json("not a record") : ordered_json(42));
    // The list now has 2005 elements. The inserts went from the highest position down, so each
    // position still counted in the original list. This direct call supplies the expected records
    // for the run on the worker.
    const QList<ItemModel> direct = BackgroundProcessor::convertElements<ItemModel>(list);
    const QList<ItemModel> items = runTask(BackgroundProcessor::parseProducts(list));
    ASSERT_EQ(items.size(), 2000);
    ASSERT_EQ(direct.size(), 2000);
    for (int n = 0; n < items.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(items[n].toJson(), direct[n].toJson());
        // The pk equals the position, so a lost, doubled or shifted record fails here even if both
        // conversions made the same mistake.
        ASSERT_EQ(items[n].pk, QString::number(n));
    }
    // 1500 + 7, sent as an integer and read as a real. For n = 3 the remainder of n % 3 is zero,
    // hence not for sale.
    EXPECT_EQ(items[7].price, 1507.0);
    EXPECT_EQ(items[3].isForSale, false);
}

} // namespace
} // namespace zarv::test
