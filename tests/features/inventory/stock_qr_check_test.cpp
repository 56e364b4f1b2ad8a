// The stock QR check of excise goods against the fake back-office, opened by its template
// command: the debounced check, the rows it fills, and "Сонгох", which records the code on
// the product and puts it in the cart.
#include "catalogue_dialogs_fixture.h"

#include "api_routes.h"

#include "features/inventory/presentation/stock_qr_check.h"
#include "features/sale/sale_feature.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"

#include "support/screenshot.h"

#include <QGuiApplication>
#include <QLineEdit>

using namespace zarv;
using namespace zarv::test;

namespace {

constexpr const char* kCheckPath = "/m25_new/tank_stock_qr_check/";
/// The barcode of the generated item that the seeded stock QR code belongs to.
const QString kArticleBarcode = QStringLiteral("865%1").arg(10000000 + fake::seed::stockQrItemIndex);

class StockQrCheckTest : public CatalogueDialogsFixture {
protected:
    StockQrCheck* open()
    {
        route = command("stockQrCheck");
        check = route ? route->findChild<StockQrCheck*>() : nullptr;
        return check;
    }
    /// Types `text` into the focused field, one key each 100 ms, then waits for the check.
    void scan(const QString& text)
    {
        typeToFocus(clock, text, std::chrono::milliseconds(100));
        step(std::chrono::milliseconds(20));
    }
    QStringList rows() const
    {
        return {check->articleName(), check->articleCode(), check->articlePackaging()};
    }
    QStringList shownRows() const
    {
        QStringList texts;
        for (const char* row : {"stockQrName", "stockQrCode", "stockQrPackaging"}) {
            const QWidget* widget = check->findChild<QWidget*>(QString::fromLatin1(row));
            const QLabel* value = widget ? widget->findChild<QLabel*>(QStringLiteral("rowValue")) : nullptr;
            texts.append(value ? value->text() : QStringLiteral("<none>"));
        }
        return texts;
    }
    bool selectShown() const { return check->selectButton()->isVisibleTo(check); }
    /// Opens the dialog, scans the seeded code, waits for the article and taps "Сонгох".
    void scanAndSelect()
    {
        ASSERT_NE(open(), nullptr);
        scan(fake::seed::stockQr);
        step(std::chrono::milliseconds(300));
        ASSERT_TRUE(stepUntil([&] { return selectShown(); }));
        QTest::mouseClick(check->selectButton(), Qt::LeftButton);
        step(std::chrono::milliseconds(20));
    }

    DialogRoute* route = nullptr;
    StockQrCheck* check = nullptr;
};

TEST_F(StockQrCheckTest, AScanSendsOneCheckAfterTheLastKeyAndShowsTheArticle)
{
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(titleOf(route), QStringLiteral("Онцгой албан татварын бараа"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return check->qrField()->editor()->hasFocus(); }, 2000));
    EXPECT_FALSE(selectShown());

    // Back in the foreground, the field takes the focus again 300 ms later.
    check->qrField()->editor()->clearFocus();
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    step(std::chrono::milliseconds(280));
    EXPECT_FALSE(check->qrField()->editor()->hasFocus());
    step(std::chrono::milliseconds(30));
    EXPECT_TRUE(check->qrField()->editor()->hasFocus());

    // Blanks send nothing.
    scan(QStringLiteral("   "));
    step(std::chrono::milliseconds(400));
    EXPECT_TRUE(headersTo(kCheckPath).empty());
    check->qrField()->setText(QString());

    // Keys 100 ms apart: nothing until 300 ms after the last one, then one check.
    scan(fake::seed::stockQr);
    EXPECT_TRUE(headersTo(kCheckPath).empty());
    step(std::chrono::milliseconds(300));
    ASSERT_TRUE(stepUntil([&] { return !check->articleName().isEmpty(); }));
    const std::vector<Json> sent = headersTo(kCheckPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Json{{"stock_qr", fake::seed::stockQr.toStdString()}, {"brc", "B01"}}));
    EXPECT_EQ(shownRows(), (QStringList{QStringLiteral("Өрөмтэй сүү 1л"), kArticleBarcode, fake::seed::stockQrPackaging}));
    EXPECT_TRUE(selectShown());
    step(std::chrono::milliseconds(20));
    saveScreenshot(window, QStringLiteral("stock_qr_check_article"));

    // An unknown code (the text goes as typed, blank and all) clears the field and the rows.
    scan(QStringLiteral(" "));
    step(std::chrono::milliseconds(300));
    ASSERT_TRUE(stepUntil([&] { return check->articleName().isEmpty(); }));
    const std::vector<Json> after = headersTo(kCheckPath);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1]["stock_qr"], fake::seed::stockQr.toStdString() + " ");
    EXPECT_EQ(rows(), (QStringList{QString(), QString(), QString()}));
    EXPECT_EQ(check->qrField()->text(), QString());
    EXPECT_FALSE(selectShown());
}

TEST_F(StockQrCheckTest, SelectRecordsTheCodeOnTheProductAndPutsItInTheCart)
{
    struct Case {
        const char* name;
        double stock;
        qsizetype lines;
        QString toast;
    };
    const Case cases[] = {
        {"in stock", 3, 1, QString()},
        {"the cart refuses it", 0, 0, QStringLiteral("'Өрөмтэй сүү 1л' үлдэгдэл хүрэлцэхгүй ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        productsNotifierProvider.invalidate(scope);
        if (const CartRef selected = cart->selectedCart())
            cart->cartBH().clearItems(selected);
        storeSaleable({saleable(QStringLiteral("100017"), QStringLiteral("Өрөмтэй сүү 1л"), kArticleBarcode, c.stock),
                       saleable(QStringLiteral("100018"), QStringLiteral("Ус"), QStringLiteral("86510000018"), 5)});
        ASSERT_NE(open(), nullptr);
        scan(fake::seed::stockQr);
        step(std::chrono::milliseconds(300));
        ASSERT_TRUE(stepUntil([&] { return selectShown(); }));
        QPointer<DialogRoute> dialog(route);
        QTest::mouseClick(check->selectButton(), Qt::LeftButton);
        step(std::chrono::milliseconds(20));

        EXPECT_EQ(stored(QStringLiteral("100017"))->stockQr, fake::seed::stockQr);
        EXPECT_EQ(stored(QStringLiteral("100018"))->stockQr, std::nullopt);
        EXPECT_EQ(cartLines(), c.lines);
        EXPECT_TRUE(!dialog || !dialog->isOpen());
        if (!c.toast.isEmpty()) {
            const std::vector<QString> shown = toastTexts();
            EXPECT_NE(std::find(shown.begin(), shown.end(), c.toast), shown.end());
        }
    }
}

TEST_F(StockQrCheckTest, SelectKeepsTheStockThatPurchasesAndSalesStoredSinceTheIndexWasBuilt)
{
    // The index and the notifier's list hold the product at 3; a purchase of 10 then raises
    // the stored stock, as the purchase screen does, without touching the index.
    storeSaleable({saleable(QStringLiteral("100017"), QStringLiteral("Өрөмтэй сүү 1л"), kArticleBarcode, 3)});
    purchase(QStringLiteral("100017"), 10);
    ASSERT_EQ(stored(QStringLiteral("100017"))->totalQty, Number(13));

    // The sale screen's grid pages through the index: after each stock write its tile shows
    // the stored figure, without waiting for a rebuild.
    SaleService saleScreen(scope, SaleService::Services{storage, products, index});
    const auto shownStock = [&]() -> std::optional<Number> {
        step(std::chrono::milliseconds(20));
        const QList<ItemRef> page = runTask(saleScreen.syncItems(0, std::nullopt, std::nullopt, std::nullopt));
        const ItemRef byBarcode = index->getByBarcode(kArticleBarcode);
        if (page.size() != 1 || !byBarcode || page.first()->totalQty != byBarcode->totalQty)
            return std::nullopt;
        return byBarcode->totalQty;
    };
    EXPECT_EQ(shownStock(), Number(13));

    // Each "Сонгох" sets the code on the record as stored: 13 after the purchase, and 12 after
    // the sale of the unit the first one put in the cart.
    for (const double expected : {13.0, 12.0}) {
        SCOPED_TRACE(expected);
        productsNotifierProvider.invalidate(scope);
        scanAndSelect();
        const std::optional<ItemModel> after = stored(QStringLiteral("100017"));
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->totalQty, Number(expected));
        EXPECT_EQ(after->stockQr, fake::seed::stockQr);
        EXPECT_EQ(shownStock(), Number(expected));
        ASSERT_EQ(cartLines(), 1);
        // The sale of the one in the cart lowers the stored stock.
        ASSERT_TRUE(cart->lowerStockOfSale(cart->selectedCart()).ok());
        cart->cartBH().clearItems(cart->selectedCart());
        EXPECT_EQ(shownStock(), Number(expected - 1));
    }
    EXPECT_EQ(stored(QStringLiteral("100017"))->totalQty, Number(11));
}

TEST_F(StockQrCheckTest, AnArticleWithoutALocalProductIsNotFoundAndNothingIsStored)
{
    storeSaleable({saleable(QStringLiteral("100018"), QStringLiteral("Ус"), QStringLiteral("86510000018"), 5)});
    scanAndSelect();

    EXPECT_EQ(toastTexts(), std::vector<QString>{QStringLiteral("Бараа олдсонгүй")});
    EXPECT_EQ(stored(QStringLiteral("100018"))->stockQr, std::nullopt);
    EXPECT_EQ(cartLines(), 0);
    EXPECT_TRUE(route->isOpen());
    EXPECT_EQ(check->articleCode(), kArticleBarcode);
}

} // namespace
