// What one catalogue-sized record (49 fields) costs to encode, decode (as a value, and
// straight into the record as a box of records does), check without decoding (as a box
// that keeps its records encoded does for every entry when it opens) and read from JSON:
// the sync reads thousands.
#include "foundation/records/key_value_pair.h"
#include "foundation/records/record.h"
#include "foundation/store/box_codecs.h"

#include <benchmark/benchmark.h>

using namespace zarv;

namespace {

// Times the ways one record crosses between a typed struct, encoded bytes and JSON, each as its
// own benchmark over the same half-filled sample. The struct's field list drives the conversions,
// and a registry shared by the whole process supplies the adapters for the byte forms. Each
// benchmark prepares its input before the timed loop, so a decode is not charged for the encode
// that made its bytes. Results go through DoNotOptimize so that the compiler cannot drop the work,
// and the cost of destroying each temporary result stays in the figure.
struct BenchItem {
    std::optional<QString> t0{}, t1{}, t2{}, t3{}, t4{}, t5{}, t6{}, t7{}, t8{}, t9{};
    std::optional<QString> t10{}, t11{}, t12{}, t13{}, t14{}, t15{}, t16{}, t17{}, t18{}, t19{};
    std::optional<double> r0{}, r1{}, r2{}, r3{}, r4{};
    std::optional<bool> f0{}, f1{}, f2{}, f3{}, f4{}, f5{}, f6{}, f7{}, f8{};
    std::optional<Number> n0{}, n1{}, n2{};
    std::optional<qint64> i0{}, i1{};
    std::optional<ValueList> tags{};
    std::optional<QList<QString>> paths{};
    std::optional<QList<ValueMap>> barcodes{};
    std::optional<QList<ValueMap>> categories{};
    std::optional<ValueMap> parent{};
    std::optional<KeyValuePair> taxCode{};
    std::optional<DateTime> updated{};

    ZARV_STORED_RECORD(BenchItem, 150)
    static constexpr auto fields()
    {
        // Ties each member to a number and a text name. The numbers run from 0 to 45 without a
        // repeat, and a name may differ from its member: taxCode is number 44 and "tax_code". A
        // member added to the struct needs its own entry here with an unused number.
        return FieldList{
            ZARV_FIELD(t0, 0, "t0"), ZARV_FIELD(t1, 1, "t1"), ZARV_FIELD(t2, 2, "t2"), ZARV_FIELD(t3, 3, "t3"),
            ZARV_FIELD(t4, 4, "t4"), ZARV_FIELD(t5, 5, "t5"), ZARV_FIELD(t6, 6, "t6"), ZARV_FIELD(t7, 7, "t7"),
            ZARV_FIELD(t8, 8, "t8"), ZARV_FIELD(t9, 9, "t9"), ZARV_FIELD(t10, 10, "t10"), ZARV_FIELD(t11, 11, "t11"),
            ZARV_FIELD(t12, 12, "t12"), ZARV_FIELD(t13, 13, "t13"), ZARV_FIELD(t14, 14, "t14"),
            ZARV_FIELD(t15, 15, "t15"), ZARV_FIELD(t16, 16, "t16"), ZARV_FIELD(t17, 17, "t17"),
            ZARV_FIELD(t18, 18, "t18"), ZARV_FIELD(t19, 19, "t19"), ZARV_FIELD(r0, 20, "r0"), ZARV_FIELD(r1, 21, "r1"),
            ZARV_FIELD(r2, 22, "r2"), ZARV_FIELD(r3, 23, "r3"), ZARV_FIELD(r4, 24, "r4"), ZARV_FIELD(f0, 25, "f0"),
            ZARV_FIELD(f1, 26, "f1"), ZARV_FIELD(f2, 27, "f2"), ZARV_FIELD(f3, 28, "f3"), ZARV_FIELD(f4, 29, "f4"),
            ZARV_FIELD(f5, 30, "f5"), ZARV_FIELD(f6, 31, "f6"), ZARV_FIELD(f7, 32, "f7"), ZARV_FIELD(f8, 33, "f8"),
            ZARV_FIELD(n0, 34, "n0"), ZARV_FIELD(n1, 35, "n1"), ZARV_FIELD(n2, 36, "n2"), ZARV_FIELD(i0, 37, "i0"),
            ZARV_FIELD(i1, 38, "i1"), ZARV_FIELD(tags, 39, "tags"), ZARV_FIELD(paths, 40, "paths"),
            ZARV_FIELD(barcodes, 41, "barcodes"), ZARV_FIELD(categories, 42, "categories"),
            ZARV_FIELD(parent, 43, "parent"), ZARV_FIELD(taxCode, 44, "tax_code"), ZARV_FIELD(updated, 45, "updated"),
        };
    }
};
ZARV_RECORD_DEFINITIONS(BenchItem)

BenchItem sampleItem()
{
    // Nineteen fields get a value and the rest stay empty, so the figures cover absent fields as
    // well as present ones. Filling more of them changes the work in all six benchmarks, and
    // earlier figures no longer compare.
    BenchItem item;
    item.t0 = QStringLiteral("pk-000123");
    item.t2 = QStringLiteral("Сүү 1л Өндөр уулын");
    item.t3 = QStringLiteral("SKU-4865");
    item.t5 = QStringLiteral("4865000012345");
    item.t7 = QStringLiteral("has_vat");
    item.r0 = 4500.0;
    item.r1 = 4200.0;
    item.r2 = 12.0;
    item.f0 = true;
    item.f3 = false;
    // One whole number and one fraction, so that Number is exercised with both.
    item.n0 = Number(37);
    item.n2 = Number(4950.5);
    item.i0 = 12;
    // Integers and a string in one list, so its elements cannot be handled as a single type.
    item.tags = ValueList{1, 7, "promo"};
    item.paths = QList<QString>{QStringLiteral("/img/123.png")};
    item.barcodes = QList<ValueMap>{ValueMap{{"barcode", "4865000012345"}, {"type", "ean13"}}};
    item.parent = ValueMap{{"pk", "c-1"}, {"name", "Сүүн бүтээгдэхүүн"}};
    item.taxCode = KeyValuePair{.key = QStringLiteral("v-1"), .value = QStringLiteral("0101")};
    item.updated = DateTime::utc(2025, 3, 7, 9, 5, 1, 250);
    return item;
}

AdapterRegistry& benchRegistry()
{
    // Built on the first call and shared by every later one.
    static AdapterRegistry registry;
    // Being static, this runs the registrations once however often the loops call the function.
    // KeyValuePair goes first because BenchItem holds one in taxCode, and && skips BenchItem if
    // that first step fails.
    static const bool registered = registerRecordAdapter<KeyValuePair>(registry).ok()
        && registerRecordAdapter<BenchItem>(registry).ok();
    Q_UNUSED(registered);
    return registry;
}

} // namespace

static void BM_EncodeRecord(benchmark::State& state)
{
    const BenchItem item = sampleItem();
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeRecord(item, benchRegistry()));
}
BENCHMARK(BM_EncodeRecord);

static void BM_DecodeRecord(benchmark::State& state)
{
    // Encoding here also fills the registry before timing starts.
    const QByteArray bytes = encodeRecord(sampleItem(), benchRegistry()).value();
    // The call names no record type, so the result depends on the bytes and the registry alone,
    // unlike decodeStoredRecord, which is told to expect a BenchItem.
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeValue(bytes, benchRegistry()));
}
BENCHMARK(BM_DecodeRecord);

static void BM_DecodeStoredRecord(benchmark::State& state)
{
    const QByteArray bytes = encodeRecord(sampleItem(), benchRegistry()).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeStoredRecord<BenchItem>(bytes, benchRegistry()));
}
BENCHMARK(BM_DecodeStoredRecord);

static void BM_CheckStoredRecord(benchmark::State& state)
{
    const QByteArray bytes = encodeRecord(sampleItem(), benchRegistry()).value();
    // Tried once before timing, because a check that gives up early would report a flattering
    // time. After SkipWithError the loop below makes no passes.
    if (!certainlyReadable<BenchItem>(bytes, benchRegistry()))
        state.SkipWithError("the check gave up on a record that reads");
    for (auto _ : state)
        benchmark::DoNotOptimize(certainlyReadable<BenchItem>(bytes, benchRegistry()));
}
BENCHMARK(BM_CheckStoredRecord);

static void BM_RecordFromJson(benchmark::State& state)
{
    // The input is the record's own JSON output, so its names match the field list.
    const nlohmann::ordered_json json = sampleItem().toJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(BenchItem::fromJson(json));
}
BENCHMARK(BM_RecordFromJson);

static void BM_RecordToJson(benchmark::State& state)
{
    const BenchItem item = sampleItem();
    for (auto _ : state)
        benchmark::DoNotOptimize(item.toJson());
}
BENCHMARK(BM_RecordToJson);

BENCHMARK_MAIN();
