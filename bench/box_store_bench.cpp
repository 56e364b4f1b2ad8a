// The record store engine on raw bytes: opening a box of N blobs of about 1 KB (file read
// and the map in memory, no value decoding; held_MB is the memory the open box took), one
// bulk put of 100k blobs, and a single durable put (one commit with its disk syncs).
#include "foundation/store/box_store.h"
#include "utilities/protector.h"

#include "bench_memory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace zarv;
using zarv::bench::residentBytes;

namespace {

/// About 1 KB of item-record-like bytes, different for every key.
QByteArray itemBlob(int key, std::mt19937& random)
{
    QByteArray blob = "{\"pk\":\"" + QByteArray::number(key) + "\",\"name\":\"Бараа " + QByteArray::number(key)
                      + "\",\"barcode\":\"" + QByteArray::number(8650000000000LL + key) + "\",\"price\":"
                      + QByteArray::number(random() % 100000) + ".0,\"desc\":\"";
    // Random letters pad the text to 1000 bytes; the closing quote and brace make it 1002.
    while (blob.size() < 1000)
        blob += char('a' + random() % 26);
    return blob + "\"}";
}

// Makes the entries for keys first to first + count - 1, in the form ITEM-000042.
std::vector<std::pair<BoxKey, QByteArray>> itemBatch(int first, int count)
{
    // Seeding from the first key gives the same range the same bytes on every call, while batches
    // with other starts get another sequence.
    std::mt19937 random(42 + first);
    std::vector<std::pair<BoxKey, QByteArray>> batch;
    batch.reserve(size_t(count));
    for (int key = first; key < first + count; ++key)
        batch.emplace_back(QStringLiteral("ITEM-%1").arg(key, 6, 10, QLatin1Char('0')), itemBlob(key, random));
    return batch;
}

// Puts the store and its keys in separate folders under `dir`. The caller declares `dir` before
// the store, so that the folder is removed only after the store is gone.
std::unique_ptr<BoxStore> makeStore(const QTemporaryDir& dir)
{
    return std::make_unique<BoxStore>(dir.path() + QStringLiteral("/store"),
                                      std::shared_ptr<Protector>(createPlatformProtector(dir.path() + QStringLiteral("/keys"))));
}

} // namespace

// Fills a box once, then times repeated openings of it, checking the record count each time.
static void BM_OpenBox(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    auto store = makeStore(dir);
    {
        // Filled through the file alone, in small batches, so that the memory an open box
        // takes shows as new memory of the process.
        QDir().mkpath(store->folder());
        // The file object lives only in this block, so it is released before the store opens the
        // same box below.
        auto file = BoxFile::open(store->filePaths(QStringLiteral("ITEMS")).first(), *findBoxDefinition(u"ITEMS"), nullptr);
        // Whole batches of 1000 are written, so the count has to be a multiple of 1000: 1500 would
        // store 2000 records and fail the count check below. If the file can't be opened, nothing
        // is filled and the same check reports it.
        for (int first = 0; file.ok() && first < count; first += 1000) {
            std::vector<BoxFile::Entry> entries;
            for (auto& [key, bytes] : itemBatch(first, 1000))
                entries.push_back({key, bytes});
            if (!file.value()->write(entries, {}).ok())
                state.SkipWithError("filling the box failed");
        }
    }
    qint64 heldBytes = 0;
    for (auto _ : state) {
        const qint64 before = residentBytes();
        auto opened = store->open(QStringLiteral("ITEMS"), rawCodec());
        if (!opened.ok() || opened.value()->count() != count) {
            state.SkipWithError("open failed");
            break;
        }
        // Keeps the largest growth of all passes, since a later opening may reuse memory freed by
        // the previous close and show little or none.
        heldBytes = std::max(heldBytes, residentBytes() - before);
        // The close() call is kept out of the measured time, but it has to happen so that the next
        // pass opens the box anew.
        state.PauseTiming();
        opened.value()->close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["file_MB"] = double(QFileInfo(store->filePaths(QStringLiteral("ITEMS")).first()).size()) / 1e6;
    state.counters["held_MB"] = double(heldBytes) / 1e6;
}
// The fixed number of passes keeps the library from calling the function again, and refilling the
// box, while it looks for a suitable count.
BENCHMARK(BM_OpenBox)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Times putMany alone: each pass deletes the box and opens it again with the clock paused, so
// records go into an empty box instead of replacing earlier ones.
static void BM_BulkPut(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    auto store = makeStore(dir);
    for (auto _ : state) {
        state.PauseTiming();
        if (!store->deleteFromDisk(QStringLiteral("ITEMS")).ok()) {
            state.SkipWithError("delete failed");
            break;
        }
        auto box = store->open(QStringLiteral("ITEMS"), rawCodec()).value();
        // Built anew in each pass because putMany takes the batch by move.
        auto batch = itemBatch(0, count);
        state.ResumeTiming();
        if (!box->putMany(std::move(batch)).ok()) {
            state.SkipWithError("bulk put failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BulkPut)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Times one add per pass into a box that stays open, so the opening cost is left out.
static void BM_SinglePut(benchmark::State& state)
{
    QTemporaryDir dir;
    auto store = makeStore(dir);
    auto box = store->open(QStringLiteral("transaction"), rawCodec()).value();
    std::mt19937 random(1);
    // Made once before the loop, so that generating the bytes doesn't count towards the put.
    const QByteArray sale = itemBlob(1, random);
    for (auto _ : state) {
        if (!box->add(sale).ok()) {
            state.SkipWithError("put failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// No pass count is set here, so the library chooses one long enough for a steady figure.
BENCHMARK(BM_SinglePut)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Created before the benchmarks run and destroyed after them, so the Qt application object
    // exists throughout.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
