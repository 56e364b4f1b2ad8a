// A box of KeptEncoded values: it keeps each entry's stored bytes and decodes them on reads,
// yet every read answers what a box of decoded values answers, before and after writes and
// after a reopen; its open checks every entry (in parallel parts for a large box) and
// refuses or skips those that do not read, as any box does.
#include "store_test_support.h"

#include "foundation/records/key_value_pair.h"
#include "foundation/records/record.h"
#include "foundation/store/box_codecs.h"
#include "utilities/background_worker.h"

#include "support/run_task.h"

#include <QCoreApplication>
#include <QTest>

namespace zarv::test {
namespace {

/// A record that its boxes keep encoded, with the kinds that the open's check and the reads
/// go through.
struct Article {
    std::optional<QString> code{};
    std::optional<QString> name{};
    std::optional<Number> stock{};
    std::optional<QList<ValueMap>> barcodes{};
    std::optional<KeyValuePair> tax{};

    ZARV_STORED_RECORD(Article, 210)
    static constexpr bool keptEncodedInBox = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(code, 0, "code"),         ZARV_FIELD(name, 1, "name"), ZARV_FIELD(stock, 2, "stock"),
            ZARV_FIELD(barcodes, 3, "barcodes"), ZARV_FIELD(tax, 4, "tax"),
        };
    }
};
ZARV_RECORD_DEFINITIONS(Article)

static_assert(KeptEncoded<Article>);

Article article(int n)
{
    return Article{.code = QStringLiteral("A-%1").arg(n, 5, 10, QLatin1Char('0')),
                   .name = QStringLiteral("Сүү %1").arg(n),
                   .stock = n % 2 ? Number(n) : Number(n / 2.0),
                   .barcodes = QList<ValueMap>{ValueMap{{"barcode", QStringLiteral("865%1").arg(n)}}},
                   .tax = n % 3 ? std::optional<KeyValuePair>(KeyValuePair{.key = "v", .value = "0101"}) : std::nullopt};
}

BoxKey keyOf(int n)
{
    return BoxKey(QStringLiteral("a%1").arg(n, 5, 10, QLatin1Char('0')));
}

class EncodedBoxTest : public StoreTest {
protected:
    EncodedBoxTest()
    {
        m_registry = std::make_shared<AdapterRegistry>();
        EXPECT_TRUE((registerRecordAdapters<KeyValuePair, Article>(*m_registry).ok()));
    }
    StoreResult<std::shared_ptr<Box<Article>>> openArticles(BoxOpenOptions options = {})
    {
        return store().open(QStringLiteral("ITEMS"), recordCodec<Article>(m_registry), options);
    }
    QByteArray encoded(const Article& value) { return encodeRecord(value, *m_registry).value(); }

    /// Writes the articles 0 to 8999 to "ITEMS" as stored entries (more than one part of the
    /// open's check), the `refused` ones as entries that do not read (a text field holding an
    /// integer), one bulk write per range of `ranges` in turn. Returns the ones that read.
    std::map<BoxKey, Article> writeLargeBox(const QList<BoxKey>& refused, std::initializer_list<std::pair<int, int>> ranges)
    {
        const QByteArray unreadable = QByteArray::fromHex("f2 01 00 01 000000000000f03f");
        std::map<BoxKey, Article> readable;
        auto raw = openRaw(QStringLiteral("ITEMS"));
        EXPECT_TRUE(raw);
        if (!raw)
            return readable;
        for (const auto& [from, to] : ranges) {
            std::vector<std::pair<BoxKey, QByteArray>> entries;
            for (int n = from; n < to; ++n) {
                if (refused.contains(keyOf(n))) {
                    entries.emplace_back(keyOf(n), unreadable);
                    continue;
                }
                entries.emplace_back(keyOf(n), encoded(article(n)));
                readable[keyOf(n)] = article(n);
            }
            EXPECT_TRUE(raw->putMany(std::move(entries)).ok());
        }
        raw->close();
        return readable;
    }

    /// Opening the box of writeLargeBox refuses the first entry in key order that does not
    /// read; opened skipping them, it holds the others and lists the refused keys.
    void expectRefusedThenSkipped(const QList<BoxKey>& refused, const std::map<BoxKey, Article>& readable)
    {
        auto typed = openArticles();
        ASSERT_FALSE(typed.ok());
        EXPECT_EQ(typed.error().kind, StoreErrorKind::undecodableEntry);
        EXPECT_EQ(typed.error().key, refused.first()) << "the first entry in key order that does not read";
        EXPECT_EQ(typed.error().message,
                  QStringLiteral("ITEMS: the entry \"a01234\" cannot be read: Article.code (index 0): expected a text, found an integer"));
        EXPECT_FALSE(store().isOpen(QStringLiteral("ITEMS")));

        auto salvaged = openArticles({UndecodableEntries::skip});
        ASSERT_TRUE(salvaged.ok()) << salvaged.error().message.toStdString();
        EXPECT_EQ(salvaged.value()->undecodableKeys(), refused);
        expectReads(*salvaged.value(), readable);
    }

    /// Every read of `box` answers `expected` (in key order).
    void expectReads(const Box<Article>& box, const std::map<BoxKey, Article>& expected)
    {
        ASSERT_EQ(box.count(), qsizetype(expected.size()));
        QList<BoxKey> keys;
        QList<Article> values;
        for (const auto& [key, value] : expected) {
            keys.append(key);
            values.append(value);
            EXPECT_TRUE(box.contains(key));
            EXPECT_EQ(box.get(key), value) << key.debugText().toStdString();
            const Article* found = box.find(key);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, value);
        }
        EXPECT_EQ(box.keys(), keys);
        EXPECT_EQ(box.values(), values);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(box.keyAt(i), keys[i]);
            EXPECT_EQ(box.valueAt(i), values[i]);
        }
        qsizetype walked = 0;
        for (const auto& [key, value] : box.entries()) {
            EXPECT_EQ(key, keys[walked]);
            EXPECT_EQ(value, values[walked]);
            ++walked;
        }
        EXPECT_EQ(walked, keys.size());
        for (auto it = box.entries().begin(); it != box.entries().end(); ++it) {
            EXPECT_EQ(it->second, expected.at(it.key()));
            EXPECT_EQ(it.bytes(), encoded(expected.at(it.key()))) << "the bytes are the stored form";
        }
        if (!keys.isEmpty()) {
            const auto after = box.entries().upper_bound(keys.first());
            EXPECT_EQ(after == box.entries().end(), keys.size() == 1);
            EXPECT_EQ(box.entries().find(keys.last())->first, keys.last());
        }
        EXPECT_EQ(box.get(BoxKey("absent")), std::nullopt);
        EXPECT_EQ(box.find(BoxKey("absent")), nullptr);
    }

    std::shared_ptr<AdapterRegistry> m_registry;
};

} // namespace

TEST_F(EncodedBoxTest, ReadsAnswerWhatWasWrittenBeforeAndAfterWritesAndReopen)
{
    auto box = openArticles().value();
    std::map<BoxKey, Article> expected;
    std::vector<std::pair<BoxKey, Article>> batch;
    for (int n = 0; n < 40; ++n) {
        batch.emplace_back(keyOf(n), article(n));
        expected[keyOf(n)] = article(n);
    }
    ASSERT_TRUE(box->putMany(std::move(batch)).ok());
    ASSERT_TRUE(box->put(7, article(1000)).ok());
    expected[BoxKey(7)] = article(1000);
    expectReads(*box, expected);

    // A value read before a write is never what a later read answers.
    ASSERT_EQ(box->find(keyOf(3))->name, article(3).name);
    Article changed = article(3);
    changed.name = QStringLiteral("Өөр нэр");
    changed.tax.reset();
    ASSERT_TRUE(box->put(keyOf(3), changed).ok());
    expected[keyOf(3)] = changed;
    ASSERT_TRUE(box->putAndRemove({{keyOf(50), article(50)}}, {keyOf(4), BoxKey(7)}).ok());
    expected[keyOf(50)] = article(50);
    expected.erase(keyOf(4));
    expected.erase(BoxKey(7));
    expectReads(*box, expected);

    // More values read than the box keeps decoded, across turns of the event loop.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [key, value] : expected)
            ASSERT_EQ(*box->find(key), value);
        QCoreApplication::processEvents();
    }
    expectReads(*box, expected);

    box->close();
    expectReads(*openArticles().value(), expected);
    ASSERT_TRUE(store().openBoxAs<Article>(QStringLiteral("ITEMS"))->clear().ok());
    expectReads(*store().openBoxAs<Article>(QStringLiteral("ITEMS")), {});
}

TEST_F(EncodedBoxTest, WritesAndReadsOfMoreValuesThanItKeepsDecodedAnswerTheLatestValue)
{
    // Small writes keep their values decoded, bulk ones do not; values read again and written
    // again between the trims that the event loop runs must never come back older.
    auto box = openArticles().value();
    std::map<BoxKey, Article> expected;
    std::vector<std::pair<BoxKey, Article>> bulk;
    for (int n = 0; n < 600; ++n) {
        bulk.emplace_back(keyOf(n), article(n));
        expected[keyOf(n)] = article(n);
    }
    ASSERT_TRUE(box->putMany(std::move(bulk)).ok());
    for (int round = 0; round < 6; ++round) {
        std::vector<std::pair<BoxKey, Article>> changes;
        for (int n = round; n < 600; n += 7) {
            Article changed = article(n);
            changed.stock = Number(round * 1000 + n);
            changes.emplace_back(keyOf(n), changed);
            expected[keyOf(n)] = changed;
        }
        ASSERT_TRUE(box->putMany(std::move(changes)).ok());
        for (int n = 0; n < 600; n += 3)
            ASSERT_EQ(*box->find(keyOf(n)), expected.at(keyOf(n))) << round << " " << n;
        ASSERT_TRUE(box->put(keyOf(round), article(round)).ok());
        expected[keyOf(round)] = article(round);
        QCoreApplication::processEvents();
    }
    expectReads(*box, expected);
}

TEST_F(EncodedBoxTest, ABackgroundWriteTakesItsTurnWithTheWritesOfThisThreadInFileAndMemoryAlike)
{
    // A write of this thread while a background write runs goes before or after it, in the
    // file and in memory alike: after both, the box reads what a reopen reads.
    auto box = openArticles().value();
    const auto bulk = [](int from, int to, int stockBase) {
        std::vector<std::pair<BoxKey, Article>> entries;
        for (int n = from; n < to; ++n) {
            Article value = article(n);
            value.stock = Number(stockBase + n);
            entries.emplace_back(keyOf(n), value);
        }
        return entries;
    };
    std::optional<StoreStatus> first;
    std::optional<StoreStatus> second;
    auto firstWrite = keepResult(box->putManyInBackground(bulk(0, 600, 0)), first);
    auto secondWrite = keepResult(box->putManyInBackground(bulk(300, 900, 10000)), second);
    Article mine = article(5);
    mine.stock = Number(-5);
    ASSERT_TRUE(box->put(keyOf(5), mine).ok()) << "a write of this thread waits for the file, never fails";
    ASSERT_TRUE(box->put(keyOf(450), mine).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first && second; }, 10000));
    ASSERT_TRUE(first->ok() && second->ok());
    EXPECT_EQ(box->get(keyOf(800))->stock, Number(10800)) << "the second background write is in";
    EXPECT_EQ(box->get(keyOf(350))->stock, Number(10350)) << "background writes apply in the order asked for";

    std::map<BoxKey, Article> inMemory;
    for (const auto& [key, value] : box->entries())
        inMemory[key] = value;
    ASSERT_EQ(inMemory.size(), 900u);
    box->close();
    expectReads(*openArticles().value(), inMemory);
}

TEST_F(EncodedBoxTest, ABackgroundWriteIsWholeOrNoneWhenTheBoxClosesAndRunsHereWithoutAWorker)
{
    auto box = openArticles().value();
    std::vector<std::pair<BoxKey, Article>> entries;
    for (int n = 0; n < 500; ++n)
        entries.emplace_back(keyOf(n), article(n));
    std::optional<StoreStatus> written;
    auto writing = keepResult(box->putManyInBackground(entries), written);
    box->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.has_value(); }, 10000));
    auto again = openArticles().value();
    if (written->ok())
        EXPECT_EQ(again->count(), 500) << "committed before the close: all of it";
    else
        EXPECT_EQ(again->count(), 0) << "refused: none of it";

    // Without a worker the write is made on this thread.
    const ScopedWorkerFault noWorker(WorkerError::Kind::notStarted, QStringLiteral("no threads"));
    entries.emplace_back(keyOf(777), article(777));
    ASSERT_TRUE(runTask(again->putManyInBackground(entries)).ok());
    EXPECT_EQ(again->count(), 501);
    EXPECT_EQ(again->get(keyOf(777)), article(777));
}

TEST_F(EncodedBoxTest, ABackgroundPutAndRemoveIsOneWriteWithOrWithoutAWorker)
{
    // The puts and then the removes, as putAndRemove makes them: a key put and removed is
    // gone, an absent one is skipped, and memory, the change signals and the file agree.
    for (const bool withWorker : {true, false}) {
        SCOPED_TRACE(withWorker ? "on a worker" : "without a worker");
        auto box = openArticles().value();
        ASSERT_TRUE(box->clear().ok());
        std::vector<std::pair<BoxKey, Article>> stored;
        for (int n = 0; n < 10; ++n)
            stored.emplace_back(keyOf(n), article(n));
        ASSERT_TRUE(box->putMany(stored).ok());
        QList<BoxChange> changes;
        QObject::connect(box.get(), &BoxBase::changed, [&](const BoxChange& change) { changes.append(change); });
        std::optional<ScopedWorkerFault> noWorker;
        if (!withWorker)
            noWorker.emplace(WorkerError::Kind::notStarted, QStringLiteral("no threads"));
        std::vector<std::pair<BoxKey, Article>> puts;
        for (int n : {3, 20, 21})
            puts.emplace_back(keyOf(n), article(n + 100));
        ASSERT_TRUE(runTask(box->putAndRemoveInBackground(puts, {keyOf(1), keyOf(2), keyOf(21), keyOf(999)})).ok());

        std::map<BoxKey, Article> expected;
        for (int n : {0, 3, 4, 5, 6, 7, 8, 9, 20})
            expected[keyOf(n)] = n == 3 || n == 20 ? article(n + 100) : article(n);
        expectReads(*box, expected);
        ASSERT_EQ(changes.size(), 2);
        EXPECT_EQ(changes[0].kind, BoxChange::Kind::put);
        EXPECT_EQ(changes[0].keys, (QList<BoxKey>{keyOf(3), keyOf(20), keyOf(21)}));
        EXPECT_EQ(changes[1].kind, BoxChange::Kind::removed);
        EXPECT_EQ(changes[1].keys, (QList<BoxKey>{keyOf(1), keyOf(2), keyOf(21)}));
        box->close();
        expectReads(*openArticles().value(), expected);
    }
}

TEST_F(EncodedBoxTest, ALargeBoxRefusesOrSkipsTheEntriesThatDoNotRead)
{
    const QList<BoxKey> refused = {keyOf(1234), keyOf(7777)};
    const std::map<BoxKey, Article> readable = writeLargeBox(refused, {{0, 9000}});
    expectRefusedThenSkipped(refused, readable);
}

TEST_F(EncodedBoxTest, ALargeBoxKeptOutOfKeyOrderRefusesOrSkipsTheSameEntries)
{
    // The later half of the keys is written first, so the file keeps them out of key order.
    const QList<BoxKey> refused = {keyOf(1234), keyOf(7777)};
    const std::map<BoxKey, Article> readable = writeLargeBox(refused, {{4500, 9000}, {0, 4500}});
    expectRefusedThenSkipped(refused, readable);
}

} // namespace zarv::test
