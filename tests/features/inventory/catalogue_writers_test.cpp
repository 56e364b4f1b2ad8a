// Every writer of "ITEMS", driven as the till drives it, against the fake back-office: after
// each one the product index answers as a build over the box as it now stands, without the
// writer asking for it (the index follows the box).
#include "catalogue_dialogs_fixture.h"

#include "api_routes.h"
#include "routes_sync.h"

#include "backend/state/sync_notifier.h"
#include "backend/upload/txn_notifier.h"
#include "features/inventory/domain/product_repository.h"
#include "features/inventory/presentation/stock_qr_check.h"
#include "features/sale/domain/product_refresh.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"

#include <QLineEdit>

#include <algorithm>
#include <functional>

using namespace zarv;
using namespace zarv::test;

namespace {

/// The barcode of the generated item that the seeded stock QR code belongs to.
const QString kStockQrItemBarcode = QStringLiteral("865%1").arg(10000000 + fake::seed::stockQrItemIndex);

/// What an index answers: every item in display order with the fields a cashier sees, a few
/// searches and the look-ups of every stored barcode and code.
QStringList answersOf(const ProductCacheService& index, const Box<ItemModel>& box)
{
    const auto shown = [](const ItemModel& item) {
        return item.pk.value_or(QStringLiteral("-")) + QLatin1Char('|') + item.name.value_or(QString()) + QLatin1Char('|') +
               QString::number(item.totalQty ? item.totalQty->toReal() : 0.0) + QLatin1Char('|') +
               QString::number(item.price.value_or(0)) + QLatin1Char('|') + item.stockQr.value_or(QString());
    };
    QStringList answers;
    for (const ItemRef& item : index.saleableItems())
        answers.append(shown(*item));
    for (const QString& text : {QStringLiteral("сүү"), QStringLiteral("с"), QStringLiteral("865"), QStringLiteral("ус 1")}) {
        const FoundItems found = index.searchByText(text);
        QStringList hits;
        for (qsizetype i = 0; i < found.size(); ++i)
            hits.append(found[i].pk.value_or(QStringLiteral("-")));
        answers.append(text + QStringLiteral(": ") + hits.join(QLatin1Char(' ')));
    }
    for (auto it = box.entries().begin(); it != box.entries().end(); ++it) {
        const auto entry = *it; // keeps the decoded value alive for the visit
        const ItemModel& item = entry.second;
        const ItemRef byBarcode = index.getByBarcode(item.barcode.value_or(QString()));
        const ItemRef byCode = index.getByCode(item.code.value_or(QString()));
        answers.append(QStringLiteral("%1: %2 %3").arg(it.key().debugText(), byBarcode ? shown(*byBarcode) : QStringLiteral("-"),
                                                       byCode ? shown(*byCode) : QStringLiteral("-")));
    }
    return answers;
}

class CatalogueWritersTest : public CatalogueDialogsFixture {
public:
    using CatalogueDialogsFixture::purchase;
    using DomainFixture::storage;
    using InventoryFixture::index;

    /// A small catalogue in the box and the index built over it.
    void startFromCatalogue()
    {
        ASSERT_TRUE(storage->productBox()->clear().ok());
        storeSaleable({saleable(QStringLiteral("a"), QStringLiteral("Сүү 1л"), QStringLiteral("8650000000011"), 1),
                       saleable(QStringLiteral("b"), QStringLiteral("Ус 1л"), QStringLiteral("8650000000028"), 0),
                       saleable(QStringLiteral("c"), QStringLiteral("Талх"), QStringLiteral("8650000000035"), 4),
                       saleable(QStringLiteral("q"), QStringLiteral("Архи 0.5л"), kStockQrItemBarcode, 3)});
    }
    /// Waits (moving the clock) until the index shows every write, then compares it with a
    /// build over the box.
    void expectIndexShowsTheBox()
    {
        EXPECT_TRUE(stepUntil([&] { return index->showsEveryWrite(); }));
        ProductCacheService fresh(storage);
        runTask(fresh.rebuild());
        EXPECT_EQ(answersOf(*index, *storage->productBox()), answersOf(fresh, *storage->productBox()));
    }

    void sellOneOf(const QString& code)
    {
        const ItemRef item = index->getByCode(code);
        ASSERT_NE(item, nullptr);
        cart->addItem(std::make_shared<ItemModel>(*item));
        ASSERT_TRUE(cart->lowerStockOfSale(cart->selectedCart()).ok());
        cart->cartBH().clearItems(cart->selectedCart());
    }
    void returnTwoOf(const QString& pk)
    {
        TxnNotifier transactions(storage, sharedHttp, api);
        LinesModel line;
        line.pk = pk;
        line.quantity = 2;
        // A failed sale's return goes without a request: the local refund alone.
        ASSERT_TRUE(runTask(transactions.returnTransaction(QStringLiteral("R-1"), {line}, std::nullopt, true)).success);
    }
    /// The stock of "a" to 0 and back above it.
    void sellTheLastUnitAndReturnIt()
    {
        sellOneOf(QStringLiteral("ITEa"));
        ASSERT_TRUE(stepUntil([&] { return index->showsEveryWrite(); }));
        ASSERT_EQ(index->getByCode(QStringLiteral("ITEa"))->totalQty, Number(0));
        returnTwoOf(QStringLiteral("a"));
    }
    void checkTheStockQr()
    {
        productsNotifierProvider.invalidate(scope);
        DialogRoute* route = command("stockQrCheck");
        StockQrCheck* check = route ? route->findChild<StockQrCheck*>() : nullptr;
        ASSERT_NE(check, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return check->qrField()->editor()->hasFocus(); }, 2000));
        typeToFocus(clock, fake::seed::stockQr, std::chrono::milliseconds(100));
        step(std::chrono::milliseconds(300));
        ASSERT_TRUE(stepUntil([&] { return check->selectButton()->isVisibleTo(check); }));
        QTest::mouseClick(check->selectButton(), Qt::LeftButton);
        step(std::chrono::milliseconds(20));
        cart->cartBH().clearItems(cart->selectedCart());
    }
    void saveANewProduct()
    {
        ProductsNotifier notifier(scope, catalogue());
        ASSERT_TRUE(runTask(notifier.upsertProduct(milk())));
        // The sale screen finds it as the save returns.
        EXPECT_TRUE(index->showsEveryWrite());
        const ItemRef saved = index->getByBarcode(milk().barcode);
        ASSERT_NE(saved, nullptr);
        const FoundItems found = index->searchByText(QStringLiteral("сүү"));
        EXPECT_TRUE(std::any_of(found.positions().begin(), found.positions().end(),
                                [&](quint32 at) { return index->snapshot()->item(at)->pk == saved->pk; }));
    }
    void sync(SyncScope scope, bool breaksOff = false)
    {
        MasterSyncSteps steps;
        steps.syncBankList = []() -> QCoro::Task<> { co_return; };
        if (breaksOff) // a key after the items whose record cannot be read ends the run
            backend.overrideReply("GET", fake::syncPagePath(QStringLiteral("stock_quant")),
                                  fake::okReply(Json{{"results", Json::array({"not a record"})}, {"current_count", 1}}));
        SyncNotifier notifier(api, sharedHttp, storage, steps);
        runTask(notifier.syncAll(scope));
        EXPECT_EQ(notifier.state().error.has_value(), breaksOff);
        if (breaksOff)
            backend.clearOverrides();
    }
    void refreshFromTheBackOffice()
    {
        ProductRefresh refresh({api, sharedHttp, storage});
        std::optional<bool> done;
        auto running = keepResult(refresh.refreshProductsFromBackend(), done);
        ASSERT_TRUE(stepUntil([&] { return done.has_value(); }));
        EXPECT_TRUE(*done);
    }
};

/// A writer of "ITEMS" as the till runs it.
struct Writer {
    const char* name;
    void (*write)(CatalogueWritersTest&);
};

class EveryWriter : public CatalogueWritersTest, public ::testing::WithParamInterface<Writer> {};

TEST_P(EveryWriter, TheIndexShowsWhatItStoredWithoutBeingAsked)
{
    startFromCatalogue();
    const quint64 revision = index->revision();
    GetParam().write(*this);
    expectIndexShowsTheBox();
    EXPECT_NE(index->revision(), revision) << "the index did not take the write";
}

INSTANTIATE_TEST_SUITE_P(
    CatalogueWritersTest, EveryWriter,
    ::testing::Values(
        Writer{"Sale", [](CatalogueWritersTest& t) { t.sellOneOf(QStringLiteral("ITEc")); }},
        Writer{"SaleOfTheLastUnit", [](CatalogueWritersTest& t) { t.sellOneOf(QStringLiteral("ITEa")); }},
        Writer{"Return", [](CatalogueWritersTest& t) { t.returnTwoOf(QStringLiteral("b")); }},
        Writer{"LastUnitSoldThenReturned",
               [](CatalogueWritersTest& t) { t.sellTheLastUnitAndReturnIt(); }},
        Writer{"Purchase", [](CatalogueWritersTest& t) { t.purchase(QStringLiteral("b"), 10); }},
        Writer{"StockQrCheck", [](CatalogueWritersTest& t) { t.checkTheStockQr(); }},
        Writer{"ProductSave", [](CatalogueWritersTest& t) { t.saveANewProduct(); }},
        Writer{"EasyModeItem",
               [](CatalogueWritersTest& t) {
                   ProductRepositoryImpl repository(t.storage);
                   ASSERT_TRUE(runTask(repository.updateStoredProduct(QStringLiteral("c"), [](ItemModel& c) { c.price = 700.0; })).ok());
               }},
        Writer{"ItemSavingItselfBack",
               [](CatalogueWritersTest& t) {
                   ItemModel copy = *t.index->getByCode(QStringLiteral("ITEb"));
                   copy.name = QStringLiteral("Ус 1.5л");
                   ASSERT_TRUE(copy.storedPlace.save(copy).ok());
               }},
        Writer{"FullSync", [](CatalogueWritersTest& t) { t.sync(SyncScope::full); }},
        Writer{"IncrementalSync", [](CatalogueWritersTest& t) { t.sync(SyncScope::incremental); }},
        Writer{"SyncThatBreaksOffAfterTheItems", [](CatalogueWritersTest& t) { t.sync(SyncScope::full, true); }},
        Writer{"ProductRefresh", [](CatalogueWritersTest& t) { t.refreshFromTheBackOffice(); }}),
    [](const ::testing::TestParamInfo<Writer>& info) { return std::string(info.param.name); });

} // namespace
