// The appointment e-receipt through the whole print path on a private cupsd: a split prints
// two pages whose QR codes read back as the registered receipts' codes, and a stopped queue
// keeps the receipt for a second press that prints it without sending again. The pages
// cups-pdf wrote are rendered with pdftoppm (kept under test-output/appointments/) and read
// with zbarimg.
#include "ereceipt_fixture.h"

#include "features/printing/layout_fixture.h"

#include <gtest/gtest.h>


using namespace zarv;
using namespace zarv::test;

namespace {

class AppointmentEreceiptOnCupsTest : public AppointmentEreceiptFixture {
protected:
    void SetUp() override
    {
        ZARV_START_PRIVATE_CUPSD(cups);
        installPrinter(zarvpos_printer::createPlatformSystemPrinting(), cups.queueName());
    }

    /// What zbarimg reads on the page of job `jobId`, kept as test-output/appointments/<name>.png.
    QString qrOnPage(int jobId, const QString& name)
    {
        const QString png = landedPagePng(cups, jobId, out, QStringLiteral("appointments"), name);
        if (png.isEmpty())
            return {};
        return runTool(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png}).trimmed();
    }

    /// What the reader reads on the page of job `jobId`, kept as test-output/appointments/<name>.png.
    QString textOnPage(int jobId, const QString& name)
    {
        const QString png = landedPagePng(cups, jobId, out, QStringLiteral("appointments"), name);
        return png.isEmpty() ? QString() : readPrintedText(png);
    }

    tools::PrivateCupsd cups;
    QTemporaryDir out;
};

/// The code the fake back-office registers for the `n`-th receipt (from 1) of order `orderId`.
QString fakeQrCode(qint64 orderId, qint64 n)
{
    return QStringLiteral("8%1%2").arg(orderId, 12, 10, QLatin1Char('0')).arg(n, 8, 10, QLatin1Char('0'));
}

} // namespace

TEST_F(AppointmentEreceiptOnCupsTest, ASplitPrintsTwoPagesWithTheRegisteredCodes)
{
    showRow(completedOrder());
    pressAndSplit(QStringLiteral("30000"));
    ASSERT_TRUE(flowEnds());
    ASSERT_EQ(sentReceipts().size(), 2);
    EXPECT_EQ(sentReceipts()[0]["total"], 30000.0);
    EXPECT_EQ(sentReceipts()[1]["total"], 70000.0);
    ASSERT_TRUE(waitInRealTime(clock, [&] { return cups.jobs().size() >= 2; }, 30'000));
    const QList<tools::PrivateCupsd::Job> jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(qrOnPage(jobs[0].id, QStringLiteral("ereceipt_split_person")), fakeQrCode(kOrderId, 1));
    EXPECT_EQ(qrOnPage(jobs[1].id, QStringLiteral("ereceipt_split_organisation")), fakeQrCode(kOrderId, 2));
    ASSERT_EQ(receipts.size(), 2);
    EXPECT_TRUE(receipts[1].contains(QStringLiteral("Байгууллагын нэр : Номин Трейд ХХК")));
    EXPECT_EQ(button()->tooltipText(), QStringLiteral("И-баримт илгээсэн"));
}

TEST_F(AppointmentEreceiptOnCupsTest, EachHalfOfASplitPrintsTheLinesItRegistered)
{
    // Two lines of 60 000 and 40 000; the person pays 30 000 of the 100 000.
    const Json lines = Json::array({Json{{"id", 70011}, {"product_id", 501}, {"name", "Үс засалт"}, {"product_uom_qty", 1.0},
                                         {"price_unit", 60000.0}, {"price_subtotal", 60000.0}, {"price_tax", 0.0},
                                         {"price_total", 60000.0}, {"taxes", Json::array()}},
                                    Json{{"id", 70012}, {"product_id", 502}, {"name", "Будалт"}, {"product_uom_qty", 1.0},
                                         {"price_unit", 40000.0}, {"price_subtotal", 40000.0}, {"price_tax", 0.0},
                                         {"price_total", 40000.0}, {"taxes", Json::array()}}});
    showRow(completedOrder(Json{{"order_line", lines}}));
    pressAndSplit(QStringLiteral("30000"));
    ASSERT_TRUE(flowEnds());
    ASSERT_EQ(sentReceipts().size(), 2);
    ASSERT_TRUE(waitInRealTime(clock, [&] { return cups.jobs().size() >= 2; }, 30'000));
    const QList<tools::PrivateCupsd::Job> jobs = cups.jobs();
    ASSERT_EQ(jobs.size(), 2);
    struct Half {
        const char* name;
        QStringList shows;
        QStringList lacks;
    };
    const Half halves[] = {
        {"ereceipt_half_person", {"18,000", "12,000", "Төлөх дүн:30,000"}, {"60,000", "40,000", "100,000"}},
        {"ereceipt_half_organisation", {"42,000", "28,000", "Төлөх дүн:70,000"}, {"60,000", "40,000", "100,000"}},
    };
    for (qsizetype i = 0; i < 2; ++i) {
        const Half& half = halves[i];
        SCOPED_TRACE(half.name);
        const QString read = textOnPage(jobs[i].id, QString::fromLatin1(half.name));
        ASSERT_FALSE(read.isEmpty());
        EXPECT_TRUE(textsMissing(read, half.shows).isEmpty()) << textsMissing(read, half.shows).join(u'|').toStdString() << "\n"
                                                              << read.toStdString();
        for (const QString& whole : half.lacks)
            EXPECT_FALSE(comparableText(read).contains(comparableText(whole))) << whole.toStdString() << " on\n" << read.toStdString();
    }
}

TEST_F(AppointmentEreceiptOnCupsTest, AStoppedQueueKeepsTheReceiptForTheNextPress)
{
    showRow(completedOrder());
    ASSERT_TRUE(cups.administer(QStringLiteral("cupsdisable")));
    pressForAPerson();
    ASSERT_TRUE(flowEnds());
    EXPECT_TRUE(toasts().contains(QStringLiteral("Баримт хэвлэхэд алдаа гарлаа.")));
    EXPECT_EQ(button()->unprintedCount(), 1);
    EXPECT_EQ(button()->tooltipText(), QStringLiteral("Баримт хэвлэх"));

    ASSERT_TRUE(cups.administer(QStringLiteral("cupsenable")));
    const qsizetype jobsBefore = cups.jobs().size();
    tap(press());
    ASSERT_TRUE(flowEnds());
    EXPECT_EQ(button()->unprintedCount(), 0);
    EXPECT_EQ(sentReceipts().size(), 1) << "printed again without a second send";
    ASSERT_TRUE(waitInRealTime(clock, [&] { return cups.jobs().size() > jobsBefore; }, 30'000));
    EXPECT_EQ(qrOnPage(cups.jobs().last().id, QStringLiteral("ereceipt_reprinted")), fakeQrCode(kOrderId, 1));
    EXPECT_EQ(button()->tooltipText(), QStringLiteral("И-баримт илгээсэн"));
}
