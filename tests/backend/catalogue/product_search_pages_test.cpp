// Pages of the text searches over the 200,000-item catalogue of the product benchmarks: the
// page a screen asks of a fresh search is that part of the whole answer, in its order, and
// the answer's size is known before any page is made. The catalogue and its index are made
// once for all the cases (making them is most of the cost).
#include "foundation/records/catalogue/product_search_index.h"
#include "foundation/records/record_store.h"
#include "foundation/store/hive_manager.h"

#include "bench_catalogue.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zarv::test {
namespace {

class ProductSearchPagesTest : public ::testing::Test {
protected:
    static constexpr int kItems = 200'000;

    static void SetUpTestSuite()
    {
        auto registry = std::make_shared<AdapterRegistry>();
        (void)HiveManager::registerRecordAdapters(*registry);
        StoredItems stored;
        stored.registry = registry;
        stored.items.reserve(size_t(kItems));
        for (const ItemModel& item : bench::catalogue(kItems)) {
            QByteArray bytes = encodeRecord(item, *registry).value();
            stored.items.push_back(StoredItem{BoxKey(*item.pk), std::move(bytes)});
        }
        auto built = ProductSearchIndex::build(std::move(stored));
        ASSERT_TRUE(built.ok()) << built.error().message.toStdString();
        s_index = std::move(built).value();
    }
    static void TearDownTestSuite() { s_index.reset(); }

    /// Queries of every kind the sale screen sends, taken from the catalogue: one and two
    /// letters, pieces of words, two words, digits inside barcodes and codes, whole barcodes
    /// and codes, blanks.
    static QStringList queries()
    {
        QStringList queries = {" ", "а", "с", "co", "p0", "00", "сү", "1л", "ус", "бяслаг", "Gold", "сүү ус", "mi 1л",
                               "хиам xyz", "865", "86512", "P000123", "zz"};
        std::mt19937 random(5);
        const std::vector<ItemModel>& items = bench::catalogue(kItems);
        for (int n = 0; n < 24; ++n) {
            const ItemModel& item = items[random() % items.size()];
            const QStringList words = item.name->split(QLatin1Char(' '));
            switch (n % 6) {
            case 0: queries.append(words[0].left(2)); break;
            case 1: queries.append(words[int(random() % words.size())].left(3)); break;
            case 2: queries.append(words[0].left(4) + QLatin1Char(' ') + words[1].left(2)); break;
            case 3: queries.append(item.barcode->mid(int(random() % 8), 5)); break;
            case 4: queries.append(*item.barcode); break;
            default: queries.append(*item.code); break;
            }
        }
        return queries;
    }

    static std::shared_ptr<const ProductSearchIndex> s_index;
};

std::shared_ptr<const ProductSearchIndex> ProductSearchPagesTest::s_index;

std::vector<quint32> part(const std::vector<quint32>& whole, size_t from, size_t count)
{
    from = std::min(from, whole.size());
    return std::vector<quint32>(whole.begin() + std::ptrdiff_t(from),
                                whole.begin() + std::ptrdiff_t(std::min(whole.size(), from + count)));
}

TEST_F(ProductSearchPagesTest, APageIsThatPartOfTheWholeAnswerAndTheSizeIsTheWholeAnswers)
{
    ASSERT_TRUE(s_index);
    constexpr qsizetype kPage = ProductSearchIndex::kPageSize;
    for (const QString& query : queries()) {
        SCOPED_TRACE(query.toStdString());
        const FoundItems all = s_index->searchByText(query);
        const std::span<const quint32> made = all.positions();
        const std::vector<quint32> whole(made.begin(), made.end());
        ASSERT_EQ(qsizetype(whole.size()), all.size());

        // The first page of a fresh search, then the next two, as the library asks for them.
        const FoundItems paged = s_index->searchByText(query);
        EXPECT_EQ(paged.size(), all.size());
        for (qsizetype page = 0; page < 3; ++page) {
            const std::span<const quint32> first = paged.firstPositions((page + 1) * kPage);
            EXPECT_EQ(part(std::vector<quint32>(first.begin(), first.end()), size_t(page * kPage), size_t(kPage)),
                      part(whole, size_t(page * kPage), size_t(kPage)))
                << "page " << page;
        }
        // A page's items are the items at those positions, and a copy goes on where the
        // list left off.
        const FoundItems copy = paged;
        const QList<ItemRef> fourth = copy.mid(3 * kPage, kPage);
        ASSERT_EQ(qsizetype(fourth.size()), qsizetype(part(whole, size_t(3 * kPage), size_t(kPage)).size()));
        for (qsizetype i = 0; i < fourth.size(); ++i)
            EXPECT_EQ(fourth[i]->pk, s_index->item(whole[size_t(3 * kPage + i)])->pk);
        const std::span<const quint32> rest = paged.positions();
        EXPECT_EQ(std::vector<quint32>(rest.begin(), rest.end()), whole);
    }
}

} // namespace
} // namespace zarv::test
