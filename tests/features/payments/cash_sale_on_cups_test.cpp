// A cash sale through the real pages, the fake back-office and the whole print path on a
// private cupsd: one upload, one stored sale, the stock lowered and the receipt landed in the
// cups-pdf queue, reading as sold; a sale the back-office refused (502) is kept as failed and
// finishes the same way.
#include "cash_fixture.h"

#include "backend/printer/system_printing.h"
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
        ASSERT_NE(openDialog(), nullptr);
        auto* types = page<QWidget>();
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->objectName(), QStringLiteral("paymentGenericSelection"));
        auto* cash = types->findChild<QirDynamicButton*>(QStringLiteral("typeCashButton"));
        ASSERT_NE(cash, nullptr);
        ASSERT_TRUE(cash->settings().onTap);
        cash->settings().onTap();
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
        EXPECT_TRUE(pageShows(page, {"Касс : Болор", "Огноо : 2025-03-07 10:00:00", "Сүү", "Төлөх дүн: 10,000",
                                     "Бэлнээр: 10,000"}));
    }
    int uploads() const
    {
        int count = 0;
        for (const fake::RecordedRequest& request : backend.requests())
            count += request.path == QLatin1String(kSyncPath) ? 1 : 0;
        return count;
    }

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
    backend.overrideReply("POST", QLatin1String(kSyncPath), fake::Reply::json("<html>bad gateway</html>", 502));
    sellForCash();
    EXPECT_EQ(uploads(), 1);
    EXPECT_TRUE(synced().isEmpty());
    ASSERT_EQ(failed().size(), 1);
    EXPECT_EQ(storedStock(QStringLiteral("milk")), QStringLiteral("9.0"));
    expectReceiptLanded(QStringLiteral("refused_sale_receipt"));
}
