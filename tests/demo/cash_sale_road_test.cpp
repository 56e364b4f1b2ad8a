// The whole cash sale through the real window, as the demo runs it: the program under its
// own X server driven by real key presses and clicks, against the fake back-office and a
// private cupsd with a cups-pdf queue. The script checks the upload, the stored sale, the
// stock and the printed receipt itself and ends with 0 only when they held. The café's road
// sells a table the same way, from its ordering page's "Төлөх", and checks the upload, the
// stored sale and paid order, the freed table, the bill and the receipt. The card road kills
// the POS while the upload of an approved card sale is out, starts it again and answers the
// question whether the terminal charged; the script checks the one upload that follows (the
// receipt asked for, the terminal's references, the bank), the receipt, and the sale after it.
// The appointment terminal's road pairs it, signs the manager in and opens the customer and
// gift-card tabs; the script checks what the back-office recorded of them. The catalogue road
// signs the manager in over a generated catalogue, sells an item's last unit and returns that
// sale (its stock back in the store and on the sale screen right after the return), saves a
// product new and edited, and searches a rare name in the label dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <ostream>

namespace {

struct Road {
    const char* name;
    QStringList arguments;
    /// What the script says once its checks held.
    QString verdict;
    QStringList pictures;
};

void PrintTo(const Road& road, std::ostream* out)
{
    *out << road.name;
}

class CashSaleRoadTest : public ::testing::TestWithParam<Road> {};

TEST_P(CashSaleRoadTest, EndsWithItsChecksHeld)
{
    const Road& road = GetParam();
    QTemporaryDir shots;
    ASSERT_TRUE(shots.isValid());
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZARV_DEMO_PREBUILT"), QStringLiteral("1"));
    env.insert(QStringLiteral("ZARV_DEMO_BUILD_DIR"), QStringLiteral(ZARV_DEMO_BUILD_DIR));
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the POS runs on the script's X server
    env.remove(QStringLiteral("DISPLAY"));
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.setStandardInputFile(QProcess::nullDevice());
    demo.start(QStringLiteral(ZARV_RUN_DEMO),
               QStringList{QStringLiteral("--headless"), QStringLiteral("--shots"), shots.path()} + road.arguments);
    ASSERT_TRUE(demo.waitForStarted(10'000)) << demo.errorString().toStdString();
    ASSERT_TRUE(demo.waitForFinished(280'000)) << "the road did not end";
    const QString output = QString::fromUtf8(demo.readAll());
    if (demo.exitStatus() == QProcess::NormalExit && demo.exitCode() == 77)
        GTEST_SKIP() << output.trimmed().split(QLatin1Char('\n')).last().toStdString();
    ASSERT_EQ(demo.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(demo.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(road.verdict)) << output.toStdString();
    for (const QString& picture : road.pictures)
        EXPECT_GT(QFileInfo(QDir(shots.path()).filePath(picture)).size(), 0) << picture.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, CashSaleRoadTest,
    ::testing::Values(Road{"Accepted", {}, QStringLiteral("the sale checks held"),
                           {QStringLiteral("home.png"), QStringLiteral("sale.png"), QStringLiteral("payment.png"),
                            QStringLiteral("receipt.png")}},
                      Road{"RefusedWith502", {QStringLiteral("--refuse-sales")}, QStringLiteral("the sale checks held"),
                           {QStringLiteral("completion.png"), QStringLiteral("receipt.png")}},
                      Road{"KilledRightAfterThePayment", {QStringLiteral("--refuse-sales"), QStringLiteral("--kill-after-payment")},
                           QStringLiteral("after the kill the sale is in one box"), {QStringLiteral("payment.png")}},
                      Road{"CardKilledRightAfterTheApproval", {QStringLiteral("--kill-after-approval")},
                           QStringLiteral("the card sale killed after its approval checks held"),
                           {QStringLiteral("charge-question.png"), QStringLiteral("receipt.png")}},
                      Road{"CafeTableSale", {QStringLiteral("--cafe")}, QStringLiteral("the table sale checks held"),
                           {QStringLiteral("floor.png"), QStringLiteral("order.png"), QStringLiteral("kitchen-ticket.png"),
                            QStringLiteral("bill.png"), QStringLiteral("payment.png"), QStringLiteral("receipt.png"),
                            QStringLiteral("floor-paid.png")}},
                      Road{"CatalogueLastUnitReturnedProductSavedLabelsSearched", {QStringLiteral("--catalogue"), QStringLiteral("2400")},
                           QStringLiteral("the catalogue road checks held"),
                           {QStringLiteral("stock-sold.png"), QStringLiteral("stock-returned.png"), QStringLiteral("return-receipt.png"),
                            QStringLiteral("product-edit-toast.png"), QStringLiteral("label-search.png")}},
                      Road{"AppointmentTerminalsManager", {QStringLiteral("--appointment")}, QStringLiteral("the appointment checks held"),
                           {QStringLiteral("appointments.png"), QStringLiteral("customers.png"), QStringLiteral("customer-detail.png"),
                            QStringLiteral("gift-cards.png"), QStringLiteral("gift-card-open.png")}}),
    [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

} // namespace
