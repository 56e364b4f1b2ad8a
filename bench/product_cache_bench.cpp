// The product search index on generated catalogues of 10k, 100k and 200k items (Mongolian
// and Latin names, EAN-13 barcodes, item codes):
//  - Build/N: building the index from the items' stored bytes, on the worker (held_MB:
//    memory the index keeps beside the bytes, which it shares with the box; peak_MB: the
//    most it took at once; both over the memory in use before, see bench_memory.h);
//  - Rebuild/N: ProductCacheService::rebuild over a real store (ui_ms: the longest the
//    calling thread is held at once, while it reads the first batch of the box; the box is
//    read in batches with the event loop let through between them, the index built on a
//    worker);
//  - Query/<kind>/N: latency per query kind of the whole answer (every position made),
//    p50_us and p99_us over 1000 queries each (13-digit barcode, 5 digits contained in
//    barcodes and codes, 2 letters, one word, two words);
//  - Page/<kind>/N: the same queries asked as the sale screen asks them: the answer's size
//    and the positions of its first page of 20; target_p99_us is the target of the kind;
//  - Fts5Build/N and Fts5Query/<kind>/N: the peer baseline, a plain SQLite FTS5 table over
//    the same names with prefix queries;
//  - ParseProducts/100000: BackgroundProcessor::parseProducts of a 100k-item JSON list, and
//    ParseJsonText/100000 for the text-to-JSON step before it.
#include "backend/catalogue/product_cache_service.h"
#include "backend/storage/storage_service.h"
#include "foundation/records/background_processor.h"
#include "foundation/records/catalogue/product_search_index.h"
#include "foundation/store/hive_manager.h"
#include "foundation/store/sqlite_database.h"
#include "utilities/app_paths.h"
#include "utilities/protector.h"

#include "bench_catalogue.h"
#include "bench_memory.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcorotask.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>

using namespace zarv;
using zarv::bench::catalogue;
using zarv::bench::storeCatalogue;
using zarv::bench::MemoryProbe;
using zarv::bench::residentBytes;

namespace {

/// The catalogue as the cache hands it to the build: each item's key and stored bytes, as the
/// box holds them (encoded once here, shared with the build).
const StoredItems& storedCatalogue(int count)
{
    static std::map<int, StoredItems> made;
    auto& items = made[count];
    if (items.items.empty()) {
        auto registry = std::make_shared<AdapterRegistry>();
        (void)HiveManager::registerRecordAdapters(*registry);
        items.registry = registry;
        for (const ItemModel& item : catalogue(count)) {
            QByteArray bytes = encodeRecord(item, *registry).value();
            bytes.squeeze();
            items.items.push_back(StoredItem{BoxKey(*item.pk), std::move(bytes)});
        }
    }
    return items;
}

std::shared_ptr<const ProductSearchIndex> indexOf(int count)
{
    static std::map<int, std::shared_ptr<const ProductSearchIndex>> built;
    auto& index = built[count];
    if (!index)
        index = ProductSearchIndex::build(storedCatalogue(count)).value();
    return index;
}

enum class Kind { barcode13, contains5, letters2, oneWord, twoWords };

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::barcode13: return "barcode13";
    case Kind::contains5: return "contains5";
    case Kind::letters2: return "letters2";
    case Kind::oneWord: return "oneWord";
    case Kind::twoWords: return "twoWords";
    }
    return "";
}

/// A word of a name as a cashier would type it: whole, or its first three to five letters.
QString typed(const QString& word, std::mt19937& random)
{
    return random() % 2 ? word : word.left(3 + int(random() % 3));
}

/// 1000 queries of one kind, taken from the saleable items of the catalogue.
QStringList queriesOf(Kind kind, int count)
{
    std::mt19937 random(unsigned(kind) + 11);
    const std::vector<ItemModel>& items = catalogue(count);
    QStringList queries;
    while (queries.size() < 1000) {
        const ItemModel& item = items[random() % items.size()];
        if (item.isForSale != true)
            continue;
        const QStringList words = item.name->split(QLatin1Char(' '));
        switch (kind) {
        case Kind::barcode13: queries.append(*item.barcode); break;
        case Kind::contains5: queries.append(item.barcode->mid(int(random() % 9), 5)); break;
        case Kind::letters2: queries.append(words[int(random() % words.size())].left(2).toLower()); break;
        case Kind::oneWord: queries.append(typed(words[int(random() % (words.size() - 1))], random)); break;
        case Kind::twoWords: queries.append(typed(words[0], random) + QLatin1Char(' ') + typed(words[1], random)); break;
        }
    }
    return queries;
}

/// The p99 target of a query kind at 200k items, in microseconds (the barcode's is its figure
/// before the page searches, to keep).
double targetP99Of(Kind kind)
{
    switch (kind) {
    case Kind::barcode13: return 12;
    case Kind::contains5: return 100;
    case Kind::letters2: return 100;
    case Kind::oneWord: return 50;
    case Kind::twoWords: return 50;
    }
    return 0;
}

/// Times every query of a round, many rounds, and reports p50 and p99 in microseconds.
class LatencyRecorder {
public:
    template<typename Run>
    void time(Run&& run)
    {
        const auto start = std::chrono::steady_clock::now();
        run();
        m_micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    void report(benchmark::State& state)
    {
        std::sort(m_micros.begin(), m_micros.end());
        const auto at = [&](double share) { return m_micros[std::min(m_micros.size() - 1, size_t(share * double(m_micros.size())))]; };
        state.counters["p50_us"] = at(0.50);
        state.counters["p99_us"] = at(0.99);
        state.counters["max_us"] = m_micros.back();
    }

private:
    std::vector<double> m_micros;
};

void BM_Build(benchmark::State& state)
{
    const int count = int(state.range(0));
    const StoredItems& items = storedCatalogue(count);
    double held = 0;
    double peak = 0;
    qsizetype listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StoredItems copies = items;
        MemoryProbe memory;
        memory.start();
        state.ResumeTiming();
        auto built = ProductSearchIndex::build(std::move(copies));
        state.PauseTiming();
        if (!built) {
            state.SkipWithError("build failed");
            break;
        }
        listed = built.value()->itemCount();
        peak = std::max(peak, memory.peakMB());
        held = std::max(held, memory.heldMB());
        built = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["saleable"] = double(listed);
    state.counters["held_MB"] = held;
    state.counters["peak_MB"] = peak;
}

void BM_Rebuild(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    auto registry = std::make_shared<AdapterRegistry>();
    (void)HiveManager::registerRecordAdapters(*registry);
    auto store = std::make_shared<BoxStore>(dir.path() + QStringLiteral("/store"),
                                            std::shared_ptr<Protector>(createPlatformProtector(dir.path() + QStringLiteral("/keys"))));
    auto storage = std::make_shared<StorageService>(store, registry);
    if (!QCoro::waitFor(storage->init()).ok()) {
        state.SkipWithError("the store did not open");
        return;
    }
    if (!storeCatalogue(*storage->productBox(), count)) {
        state.SkipWithError("filling the box failed");
        return;
    }
    double uiMillis = 0;
    for (auto _ : state) {
        // A new service each time: one that shows the box already builds nothing.
        state.PauseTiming();
        auto cache = std::make_unique<ProductCacheService>(storage);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        QCoro::Task<> rebuilding = cache->rebuild();
        uiMillis = std::max(uiMillis, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        QCoro::waitFor(std::move(rebuilding));
        if (!cache->isBuilt()) {
            state.SkipWithError("rebuild failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ui_ms"] = uiMillis;
}

/// How much of an answer a query run asks for.
enum class Asked { whole, firstPage };

void BM_Query(benchmark::State& state, Kind kind, Asked asked)
{
    const int count = int(state.range(0));
    const std::shared_ptr<const ProductSearchIndex> index = indexOf(count);
    const QStringList queries = queriesOf(kind, count);
    LatencyRecorder latencies;
    qsizetype found = 0;
    for (auto _ : state) {
        for (const QString& query : queries) {
            latencies.time([&] {
                const FoundItems result = index->searchByText(query);
                found += result.size();
                const qsizetype wanted = asked == Asked::whole ? result.size() : ProductSearchIndex::kPageSize;
                benchmark::DoNotOptimize(result.firstPositions(wanted).data());
            });
        }
    }
    latencies.report(state);
    state.SetItemsProcessed(state.iterations() * queries.size());
    state.counters["hits_per_query"] = double(found) / double(state.iterations() * queries.size());
    state.counters["target_p99_us"] = targetP99Of(kind);
}

/// An FTS5 table over the lower-cased names of the saleable items, rowid = list position.
struct FtsNames {
    SqliteDatabase db;
    double buildMillis = 0;
};

std::shared_ptr<FtsNames> ftsOf(int count)
{
    static std::map<int, std::shared_ptr<FtsNames>> made;
    auto& fts = made[count];
    if (fts)
        return fts;
    auto opened = SqliteDatabase::open(QStringLiteral(":memory:"));
    if (!opened)
        return nullptr;
    auto names = std::make_shared<FtsNames>();
    names->db = std::move(opened).value();
    const auto start = std::chrono::steady_clock::now();
    if (!names->db.execute("CREATE VIRTUAL TABLE names USING fts5(name)").ok())
        return nullptr;
    {
        auto transaction = SqliteTransaction::begin(names->db);
        auto insert = names->db.prepare("INSERT INTO names(rowid, name) VALUES (?1, ?2)");
        if (!transaction || !insert)
            return nullptr;
        qint64 row = 0;
        for (const ItemModel& item : catalogue(count)) {
            if (item.isForSale != true)
                continue;
            if (!insert.value().bindInt(1, ++row).ok() || !insert.value().bindText(2, item.name->toLower()).ok()
                || !insert.value().run().ok())
                return nullptr;
        }
        if (!transaction.value().commit().ok())
            return nullptr;
    }
    names->buildMillis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    fts = names;
    return fts;
}

/// The FTS5 form of a query: every word as a quoted prefix ("сүү"* "mil"*).
QString ftsQuery(const QString& query)
{
    QStringList terms;
    for (const QString& word : query.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        terms.append(QLatin1Char('"') + QString(word).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QStringLiteral("\"*"));
    return terms.join(QLatin1Char(' '));
}

void BM_Fts5Build(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        const qint64 before = residentBytes();
        const std::shared_ptr<FtsNames> fts = ftsOf(count);
        if (!fts) {
            state.SkipWithError("FTS5 is not available");
            return;
        }
        state.counters["held_MB"] = double(residentBytes() - before) / 1e6;
        state.SetIterationTime(fts->buildMillis / 1000.0);
    }
    state.counters["build_ms"] = ftsOf(count)->buildMillis;
}

void BM_Fts5Query(benchmark::State& state, Kind kind)
{
    const int count = int(state.range(0));
    const std::shared_ptr<FtsNames> fts = ftsOf(count);
    if (!fts) {
        state.SkipWithError("FTS5 is not available");
        return;
    }
    auto select = fts->db.prepare("SELECT rowid FROM names WHERE names MATCH ?1");
    if (!select) {
        state.SkipWithError("prepare failed");
        return;
    }
    QStringList queries;
    for (const QString& query : queriesOf(kind, count))
        queries.append(ftsQuery(query));
    LatencyRecorder latencies;
    qint64 found = 0;
    for (auto _ : state) {
        for (const QString& query : queries) {
            latencies.time([&] {
                SqliteStatement& statement = select.value();
                statement.reset();
                if (!statement.bindText(1, query).ok())
                    return;
                while (true) {
                    auto step = statement.step();
                    if (!step || step.value() == SqliteStatement::Step::done)
                        break;
                    found += statement.columnInt(0) > 0;
                }
            });
        }
    }
    latencies.report(state);
    state.SetItemsProcessed(state.iterations() * queries.size());
    state.counters["hits_per_query"] = double(found) / double(state.iterations() * queries.size());
}

nlohmann::ordered_json itemList(int count)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ItemModel& item : catalogue(count))
        list.push_back(item.toJson());
    return list;
}

void BM_ParseProducts(benchmark::State& state)
{
    const int count = int(state.range(0));
    const nlohmann::ordered_json list = itemList(count);
    qsizetype parsed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        nlohmann::ordered_json copy = list;
        state.ResumeTiming();
        const QList<ItemModel> items = QCoro::waitFor(BackgroundProcessor::parseProducts(std::move(copy)));
        parsed = items.size();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["parsed"] = double(parsed);
}

void BM_ParseJsonText(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::string text = itemList(count).dump();
    for (auto _ : state) {
        nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(parsed.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The build's log lines go to a folder of their own.
    QTemporaryDir support;
    AppPaths::setApplicationSupportDir(support.path());
    const std::vector<int> sizes = {10'000, 100'000, 200'000};
    const Kind kinds[] = {Kind::barcode13, Kind::contains5, Kind::letters2, Kind::oneWord, Kind::twoWords};
    const Kind ftsKinds[] = {Kind::letters2, Kind::oneWord, Kind::twoWords};
    for (int size : sizes)
        benchmark::RegisterBenchmark("Build", BM_Build)->Arg(size)->Unit(benchmark::kMillisecond)->Iterations(5);
    for (int size : sizes)
        benchmark::RegisterBenchmark("Rebuild", BM_Rebuild)->Arg(size)->Unit(benchmark::kMillisecond)->Iterations(3);
    for (Kind kind : kinds)
        for (int size : sizes)
            benchmark::RegisterBenchmark((std::string("Query/") + kindName(kind)).c_str(), BM_Query, kind, Asked::whole)
                ->Arg(size)
                ->Unit(benchmark::kMicrosecond)
                ->Iterations(3);
    for (Kind kind : kinds)
        for (int size : sizes)
            benchmark::RegisterBenchmark((std::string("Page/") + kindName(kind)).c_str(), BM_Query, kind, Asked::firstPage)
                ->Arg(size)
                ->Unit(benchmark::kMicrosecond)
                ->Iterations(3);
    for (int size : sizes)
        benchmark::RegisterBenchmark("Fts5Build", BM_Fts5Build)->Arg(size)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    for (Kind kind : ftsKinds)
        for (int size : sizes)
            benchmark::RegisterBenchmark((std::string("Fts5Query/") + kindName(kind)).c_str(), BM_Fts5Query, kind)
                ->Arg(size)
                ->Unit(benchmark::kMicrosecond)
                ->Iterations(3);
    benchmark::RegisterBenchmark("ParseProducts", BM_ParseProducts)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("ParseJsonText", BM_ParseJsonText)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
