// A cash sale through the real pages, the fake back-office and the whole print path on a
// private cupsd: one upload, one stored sale, the stock lowered and the receipt landed in the
// cups-pdf queue, reading as sold; a sale the back-office refused (502) is kept as failed and
// finishes the same way.
#include "cash_fixture.h"

#include "backend/printer/system_printing.h"
#include "features/cart/domain/cart_discount.h"
#include "kit/controls/qir_dynamic_button.h"
#include "route_support.h"
#include "support/printed_page.h"
#include "support/printing_support.h"

#include <QTemporaryDir>

using namespace zarv;
using namespace zarv::test;

namespace {

class CashSaleOnCupsTest : public CashFixture {
protected:
    void SetUp() override
    {
        // The server comes first because the queue name read below, and with it the printer
        // configuration and the connection, depend on it.
        ZARV_START_PRIVATE_CUPSD(cups);
        saleCompletionHooks().printer.reset(); // the printer facade itself
        facade = std::make_shared<PrinterServiceWrapper>(
            std::make_shared<zarvpos_printer::ZarvposPrinter>(zarvpos_printer::createPlatformSystemPrinting()), m_service);
        getIt.registerSingleton<PrinterServiceWrapper>(facade);
        const QString queue = cups.queueName();
        runTaskOrThrow(facade->configurePrinters({.mainPrinterId = queue,
                                                   .mainPrinterName = queue,
                                                   .mainPaperSize = zarvpos_printer::PaperSize::mm80}));
        ASSERT_TRUE(runTaskOrThrow(facade->connectPrinter(queue)));
    }
    void TearDown() override { getIt.unregister<PrinterServiceWrapper>(); }

    void sellForCash()
    {
        cartOf(10000);
        // Paying is kept apart from filling the cart, so that the reward test can pay for a cart
        // it built itself. No cash amount is entered on this path, yet the receipt is expected to
        // show the full total as cash.
        payInCash();
    }
    void payInCash()
    {
        ASSERT_NE(openDialog(), nullptr);
        auto* types = page<QWidget>();
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->objectName(), QStringLiteral("paymentGenericSelection"));
        auto* cash = types->findChild<QirDynamicButton*>(QStringLiteral("typeCashButton"));
        ASSERT_NE(cash, nullptr);
        // Calling an empty std::function throws, so the handler is checked before it is called
        // directly in place of a mouse click.
        ASSERT_TRUE(cash->settings().onTap);
        cash->settings().onTap();
        // The sale is over when the cart is gone and the dialog has closed. The limit is long
        // because a real print job runs in between.
        ASSERT_TRUE(runUntil([this] { return cart().selectedCart() == nullptr && wrapper() == nullptr; }, 60000));
    }
    /// One receipt landed, and it reads as the sale of one milk for 10,000 in cash (the
    /// amounts without their "₮", which the text reader takes for a letter).
    void expectReceiptLanded(const QString& name)
    {
        const QList<tools::PrivateCupsd::Job> jobs = cups.jobs();
        ASSERT_EQ(jobs.size(), 1) << "one receipt, no copies";
        const QString page = landedPagePng(cups, jobs.first().id, scratch, QStringLiteral("payments"), name);
        ASSERT_FALSE(page.isEmpty());
        // Amounts are expected with a comma between thousands, and the date is exact to the
        // second, as the sale is made at the fixture's start time.
        EXPECT_TRUE(pageShows(page, {"Касс : Болор", "Огноо : 2025-03-07 10:00:00", "Сүү", "Төлөх дүн: 10,000",
                                     "Бэлнээр: 10,000"}));
    }
    /// The last receipt that landed, as the reader reads it.
    QString lastReceiptText(const QString& name)
    {
        // A test that sells several times leaves several jobs, so the newest one is taken. With no
        // job or no page the result is empty, which the caller must check.
        const QList<tools::PrivateCupsd::Job> jobs = cups.jobs();
        if (jobs.isEmpty())
            return QString();
        const QString page = landedPagePng(cups, jobs.last().id, scratch, QStringLiteral("payments"), name);
        return page.isEmpty() ? QString() : readPrintedText(page);
    }
    /// The body of the last sale upload.
    nlohmann::ordered_json lastUpload() const
    {
        const QList<fake::RecordedRequest> sent = backend.requestsTo(QLatin1String(kSyncPath));
        // Nothing sent gives a JSON null and an unreadable body a discarded value. Neither is an
        // object, so one is_object() check in the caller covers both.
        return sent.isEmpty() ? nlohmann::ordered_json() : nlohmann::ordered_json::parse(sent.last().body.toStdString(), nullptr, false);
    }
    int uploads() const
    {
        int count = 0;
        for (const fake::RecordedRequest& request : backend.requests())
            count += request.path == QLatin1String(kSyncPath) ? 1 : 0;
        return count;
    }

    // Members are destroyed in reverse order, so the fixture lets go of the facade before the
    // print server it talks to.
    tools::PrivateCupsd cups;
    QTemporaryDir scratch;
    std::shared_ptr<PrinterServiceWrapper> facade;
};

} // namespace

TEST_F(CashSaleOnCupsTest, AcceptedSaleIsStoredAndItsReceiptLands)
{
    sellForCash();
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(synced().size(), 1);
    EXPECT_TRUE(failed().isEmpty());
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("9.0"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Баримт хэвлэгдлээ"))) << toasts().join(" | ").toStdString();
    expectReceiptLanded(QStringLiteral("cash_sale_receipt"));
}

TEST_F(CashSaleOnCupsTest, RefusedUploadIsKeptAndTheSaleStillFinishes)
{
    // The reply is replaced before the sale starts, because the upload leaves during the payment.
    backend.overrideReply("POST", QLatin1String(kSyncPath), fake::Reply::json("<html>bad gateway</html>", 502));
    sellForCash();
    EXPECT_EQ(uploads(), 1);
    EXPECT_TRUE(synced().isEmpty());
    ASSERT_EQ(failed().size(), 1);
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("9.0"));
    expectReceiptLanded(QStringLiteral("refused_sale_receipt"));
}

TEST_F(CashSaleOnCupsTest, ARewardIsBilledAsABonusOnlyWhenTheFreeUnitIsGiven)
{
    using Json = nlohmann::ordered_json;
    struct Case {
        const char* name;
        std::optional<Number> stock;
        bool given = false;
    };
    // The reward is one unit. A stock that is absent, 0 or just 1 does not give it; in this table
    // a stock of 10 does.
    const Case cases[] = {
        {"stock absent", std::nullopt},
        {"stock 0", Number(0)},
        {"stock equal to the reward", Number(1)},
        {"ample stock", Number(10), true},
    };
    // It is declared before the discount that receives it, so it also outlives it.
    IsCalculatingDiscount calculating;
    CartDiscount discount(bh(), calculating, CartDiscount::Services{m_service, pos, sharedApi});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two units at 1,000; the back-office grants one more free and counts it as discount.
        ItemModel item;
        item.pk = QStringLiteral("milk");
        item.name = QStringLiteral("Сүү");
        // The item is put back to a stock of 10 on each pass, as the pass before stored its own
        // value and then sold from it.
        item.totalQty = Number(10);
        item.price = 1000.0;
        item.itemTypeKey = QStringLiteral("product");
        item.vatType = QStringLiteral("has_vat");
        ASSERT_TRUE(m_service->productBox()->put(BoxKey(QStringLiteral("milk")), item).ok());
        cart().addItem(std::make_shared<ItemModel>(item));
        bh().changeItem(item, 2);
        // The stock the rule reads is the one stored when the reply comes.
        item.totalQty = c.stock;
        ASSERT_TRUE(m_service->productBox()->put(BoxKey(QStringLiteral("milk")), item).ok());
        // The reply is the same for each row: 2 x 1000 = 2000 for the line, one free unit, and
        // 1000 as its discount. What differs in the results therefore comes from the stored stock
        // alone.
        backend.overrideReply(
            "POST", QStringLiteral("/m25_new/compute_discount_promotion/"),
            fake::okReply(Json{{"data",
                                Json{{"total_discount_amount", 1000},
                                     {"order_line", Json::array({Json{{"item_id", "milk"}, {"qty", 2}, {"price_unit", 1000},
                                                                      {"amount", 2000}}})},
                                     {"free_product", Json::array({Json{{"item_id", "milk"}, {"qty", 1}}})}}}}),
            1);
        discount.checkDiscount();
        // The check waits for its debounce time before it asks, so the clock must be moved past it
        // for the request to leave.
        advance(CartDiscount::debounce);
        ASSERT_TRUE(runUntil([&] { return !discount.isCalculating(); }));

        const CartRef sold = cart().selectedCart();
        ASSERT_TRUE(sold);
        // A granted reward appears as a second line. The bought line stays at 2 units and the
        // total at 2000 in both outcomes, and the discount is 1000 or 0.
        ASSERT_EQ(sold->items.size(), c.given ? 2 : 1);
        EXPECT_EQ(sold->items.first().quantity, 2.0);
        EXPECT_EQ(sold->totalAmount, 2000.0);
        EXPECT_EQ(sold->discountAmount, c.given ? 1000.0 : 0.0);

        payInCash();
        const Json body = lastUpload();
        ASSERT_TRUE(body.is_object());
        // The sale's fields may sit under "hdr" or at the top level, and both shapes are accepted.
        const Json upload = body.contains("hdr") ? body["hdr"] : body;
        // The default of -1 matches neither expected value, so a missing field fails even where 0
        // is expected.
        EXPECT_EQ(upload.value("bonus_paid", -1.0), c.given ? 1000.0 : 0.0);
        const QString receipt = comparableText(lastReceiptText(QStringLiteral("reward_receipt")));
        ASSERT_FALSE(receipt.isEmpty());
        // The cash stays 2,000 with the reward as well: the bonus is shown beside the payment and
        // does not lower what is paid.
        EXPECT_TRUE(receipt.contains(comparableText(QStringLiteral("Бэлнээр: 2,000")))) << receipt.toStdString();
        EXPECT_EQ(receipt.contains(comparableText(QStringLiteral("Бонус"))), c.given) << receipt.toStdString();
    }
}
