/*
 * Checks the printer front end without any real printer: `ZarvposPrinter` runs against a
 * `PrintingDouble`, which records the calls it gets and answers with whatever outcome the test has
 * set. Time is a manual clock, so the pause before a retry and the limit on a hanging print pass
 * only when a test advances it. Most checks turn on one distinction: an exception is tried once
 * more and then enters the error history, while a plain false is final and leaves no entry. The
 * remaining tests cover the choice of printer, the page height, the saved configuration and the
 * texts shown to the cashier.
 */
#include "backend/printer/zarvpos_printer.h"

#include "support/printing_support.h"
#include "support/run_task.h"
#include "support/storage_fixture.h"
#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <stdexcept>

using zarv::ManualClock;
using zarv::ScopedClock;
using namespace zarv::zarvpos_printer;
using namespace std::chrono_literals;
using zarv::test::PrintingDouble;
using zarv::test::runTaskOrThrow;

namespace {

// Members are declared in the order they depend on each other: the application folder and the
// clock exist before the printer that uses them, and `scopedClock` is destroyed before the `clock`
// it refers to.
class ZarvposPrinterTest : public ::testing::Test {
protected:
    // The printer and the test share one double, so a test can change its printers or its outcome
    // between two prints and read the recorded calls afterwards.
    ZarvposPrinterTest() : printing(std::make_shared<PrintingDouble>()), printer(printing) {}

    /// A task that waits on the clock: advanced past its waits, then collected.
    template<typename T>
    T settle(QCoro::Task<T> task, std::chrono::milliseconds by)
    {
        // A QCoro task starts running when its coroutine is called, so it is already waiting on
        // the clock when this moves. Advancing first and creating the task afterwards would leave
        // the task waiting.
        clock.advance(by);
        return runTaskOrThrow(std::move(task));
    }

    zarv::test::TempAppDir dir;
    ManualClock clock;
    ScopedClock scopedClock{clock};
    std::shared_ptr<PrintingDouble> printing;
    ZarvposPrinter printer;
};

// Just enough PDF text for the page height to be found; the double does not need a drawable page.
// Points become millimetres by × 25.4 / 72, so 204.09 is 72 mm and a height of 127.56 is 45 mm.
// The padding moves the MediaBox further from the start of the data.
QByteArray pdfWithMediaBox(double heightPt, int paddingBefore = 0)
{
    return "%PDF-1.4\n" + QByteArray(paddingBefore, ' ') + "1 0 obj <</Type /Page /MediaBox [0 0 204.09 " +
           QByteArray::number(heightPt) + "]>> endobj\n%%EOF";
}

} // namespace

// Runs the handler with three operations: one that recovers, one that answers false and one that
// keeps failing. The lambdas are named variables because a coroutine lambda reaches its captures
// through the lambda object, which must live as long as the task.
TEST_F(ZarvposPrinterTest, RetryOnceOnAnErrorNeverOnFalse)
{
    PrinterErrorHandler& handler = printer.errorHandler();
    int calls = 0;
    auto raisesOnce = [&]() -> QCoro::Task<bool> {
        if (++calls == 1)
            throw std::runtime_error("first");
        co_return true;
    };
    // One second on the clock covers the pause before the second attempt. An error that the retry
    // overcomes leaves no trace in the history.
    EXPECT_TRUE(settle(handler.executeWithRetry<bool>(raisesOnce, QStringLiteral("Print PDF")), 1s));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(handler.history().isEmpty());

    calls = 0;
    auto answersFalse = [&]() -> QCoro::Task<bool> {
        ++calls;
        co_return false;
    };
    // No clock advance is needed, which shows that a false answer meets no pause at all.
    EXPECT_FALSE(runTaskOrThrow(handler.executeWithRetry<bool>(answersFalse, QStringLiteral("Print PDF"))));
    EXPECT_EQ(calls, 1);

    calls = 0;
    auto raisesTwice = [&]() -> QCoro::Task<bool> {
        throw std::runtime_error(++calls == 1 ? "first" : "second");
        // Never reached, but it makes the lambda a coroutine, so that the exception travels inside
        // the task instead of leaving the call directly.
        co_return true;
    };
    auto failing = handler.executeWithRetry<bool>(raisesTwice, QStringLiteral("Print PDF"));
    try {
        settle(std::move(failing), 1s);
        ADD_FAILURE() << "the second error must reach the caller";
    } catch (const std::runtime_error& error) {
        // The caller gets the error of the last attempt, not of the first.
        EXPECT_STREQ(error.what(), "second");
    }
    // Two failed attempts make a single entry, written once the handler gives up.
    ASSERT_EQ(handler.history().size(), 1);
    EXPECT_EQ(handler.history().first().message, QStringLiteral("Print PDF failed after 2 attempts"));
    EXPECT_EQ(handler.history().first().type, PrinterErrorType::operationFailed);
    EXPECT_TRUE(handler.history().first().toString().startsWith(
        QStringLiteral("PrinterError(PrinterErrorType.operationFailed): Print PDF failed after 2 attempts at 2025-03-07")));
}

// The history is ordered newest first and holds 100 entries, so the 101st error pushes out "error
// 1" and leaves "error 2" at the end.
TEST_F(ZarvposPrinterTest, TheErrorHistoryKeepsTheNewestHundred)
{
    PrinterErrorHandler& handler = printer.errorHandler();
    for (int i = 1; i <= 101; ++i)
        handler.handleError(nullptr, QStringLiteral("error %1").arg(i));
    ASSERT_EQ(handler.history().size(), 100);
    EXPECT_EQ(handler.history().first().message, QStringLiteral("error 101"));
    EXPECT_EQ(handler.history().last().message, QStringLiteral("error 2"));
}

// A system printer is remembered on connecting. A Bluetooth one raises an exception, which passes
// through the same retry as other errors, hence the second on the clock before the refusal
// arrives.
TEST_F(ZarvposPrinterTest, RegistersSystemPrintersAndRefusesBluetooth)
{
    ASSERT_TRUE(runTaskOrThrow(printer.initialize()));
    PrinterDevice usb;
    usb.id = usb.name = QStringLiteral("XP-80");
    EXPECT_TRUE(runTaskOrThrow(printer.connect(usb)));
    ASSERT_EQ(runTaskOrThrow(printer.getPrinterHistory()).size(), 1);

    PrinterDevice bluetooth = usb;
    bluetooth.id = QStringLiteral("00:11:22:AA:BB:CC");
    bluetooth.connectionType = ConnectionType::bluetooth;
    auto connecting = printer.connect(bluetooth);
    try {
        settle(std::move(connecting), 1s);
        ADD_FAILURE() << "a Bluetooth printer must be refused";
    } catch (const PrinterException& error) {
        EXPECT_EQ(error.type(), PrinterErrorType::unsupported);
        EXPECT_EQ(error.toString(),
                  QStringLiteral("PrinterException(PrinterErrorType.unsupported): Bluetooth not supported on this platform"));
    }
    EXPECT_EQ(printer.errorHandler().history().first().message, QStringLiteral("Connect Printer failed after 2 attempts"));
    // Still the one entry from the first printer: a refused device is not remembered.
    EXPECT_EQ(runTaskOrThrow(printer.getPrinterHistory()).size(), 1);
}

// A configuration takes effect only if it can be saved. The two ways of setting it report a failed
// save differently: `configure` throws and `updateConfig` answers false, and both leave the
// earlier configuration current.
TEST_F(ZarvposPrinterTest, ARefusedConfigurationLeavesThePreviousOneInForce)
{
    ASSERT_TRUE(runTaskOrThrow(printer.initialize()));
    PrinterConfig first;
    first.mainPrinterId = QStringLiteral("XP-80");
    runTaskOrThrow(printer.configure(first));
    EXPECT_EQ(printer.currentConfig(), first);

    const QString prefs = dir.file(QStringLiteral("zarvpos_preferences.json"));
    ASSERT_TRUE(QFile::remove(prefs));
    // A directory in the file's place makes the save fail whatever the user's rights are, unlike a
    // read-only file, which root could still write.
    ASSERT_TRUE(QDir().mkdir(prefs));
    PrinterConfig second = first;
    second.mainPrinterId = QStringLiteral("Other");
    EXPECT_ANY_THROW(runTaskOrThrow(printer.configure(second)));
    EXPECT_FALSE(runTaskOrThrow(printer.updateConfig(second)));
    EXPECT_EQ(printer.currentConfig(), first);
    EXPECT_EQ(printer.errorHandler().history().first().message, QStringLiteral("Failed to save configuration"));
}

TEST_F(ZarvposPrinterTest, QueueDrawerAndImagePrintOfThisPlatform)
{
    const QMap<QString, int> stats = printer.getQueueStats();
    // QMap returns its keys sorted, so the expected list is alphabetical.
    EXPECT_EQ(stats.keys(), QStringList({"cancelled", "completed", "failed", "pending", "processing", "total"}));
    for (int count : stats)
        EXPECT_EQ(count, 0);
    EXPECT_TRUE(runTaskOrThrow(printer.openCashbox())); // nothing answers "zarvpos_printer/pax"
    // Image printing answers false for a system printer's name, for a Bluetooth address and with
    // no printer given.
    EXPECT_FALSE(runTaskOrThrow(printer.printImage(QByteArray("png"), QStringLiteral("XP-80"))));
    EXPECT_FALSE(runTaskOrThrow(printer.printImage(QByteArray("png"), QStringLiteral("00:11:22:AA:BB:CC"))));
    EXPECT_FALSE(runTaskOrThrow(printer.printImage(QByteArray("png"))));

    // A text as the channel's answer counts as a failure, while no handler at all, as above,
    // counts as success.
    MethodChannel::setHandler(QString::fromLatin1(PaxAdapter::kChannel), [](QString, QVariantMap) -> QCoro::Task<QVariant> {
        co_return QVariant(QStringLiteral("drawer jammed"));
    });
    EXPECT_FALSE(runTaskOrThrow(printer.openCashbox()));
    // The handler is registered on the class and not on this printer, so it would stay in force
    // for later tests if it were not cleared.
    MethodChannel::setHandler(QString::fromLatin1(PaxAdapter::kChannel), {});
}

// The wanted name only has to occur within a printer's name, and the first match in the listed
// order wins, even over a later exact one. Without a match nothing is sent anywhere.
TEST_F(ZarvposPrinterTest, PrintsOnTheFirstPrinterThatNamesTheIdAndNeverOnAnother)
{
    printing->printers = {{QStringLiteral("Office XP-80 (copy)")}, {QStringLiteral("XP-80")}};
    EXPECT_TRUE(runTaskOrThrow(printer.printPdf(pdfWithMediaBox(127.56), QStringLiteral("Print Job"), PaperSize::mm48,
                                         QStringLiteral("XP-80"))));
    ASSERT_EQ(printing->calls.size(), 1);
    EXPECT_EQ(printing->calls[0].printer, QStringLiteral("Office XP-80 (copy)"));
    EXPECT_EQ(printing->calls[0].jobName, QStringLiteral("Print Job"));
    EXPECT_NEAR(printing->calls[0].format.widthMm(), 48, 1e-9);
    // 127.56 points are 45.0003 mm, hence a wider tolerance than for the width, which comes from
    // the paper size.
    EXPECT_NEAR(printing->calls[0].format.heightMm(), 45, 1e-3);

    EXPECT_FALSE(runTaskOrThrow(printer.printPdf(pdfWithMediaBox(100), QStringLiteral("Print Job"), PaperSize::mm80,
                                          QStringLiteral("Kitchen"))));
    // The count is unchanged, so the unknown printer was refused before the back end was called.
    EXPECT_EQ(printing->calls.size(), 1);

    printing->outcome = PrintOutcome{false, QStringLiteral("job 5 was aborted"), 5};
    EXPECT_FALSE(runTaskOrThrow(printer.printPdf(pdfWithMediaBox(100), QStringLiteral("Print Job"), PaperSize::mm80,
                                          QStringLiteral("XP-80"))));
    EXPECT_EQ(printing->calls.size(), 2); // false is not retried
    EXPECT_TRUE(printer.errorHandler().history().isEmpty());
}

// Four prints in the order success, failure with a printer reason, failure without one, success.
// `lastFailureReason` describes the latest print only, so the third must clear what the second
// left behind.
TEST_F(ZarvposPrinterTest, ThePrintersOwnReasonReachesTheCashierAndTheCountersCountEachPrint)
{
    const auto print = [&] {
        return runTaskOrThrow(printer.printPdf(pdfWithMediaBox(100), QStringLiteral("ZarvPOS #1"), PaperSize::mm80,
                                               QStringLiteral("XP-80")));
    };
    EXPECT_TRUE(print());
    EXPECT_EQ(printer.lastFailureReason(), QString());

    printing->outcome = PrintOutcome{false, QStringLiteral("the printer reports media-empty-error"), 6,
                                     QStringLiteral("media-empty-error")};
    EXPECT_FALSE(print());
    // The printer's own keyword follows the readable sentence in brackets.
    EXPECT_EQ(printer.lastFailureReason(), QStringLiteral("Принтер цаас дууссан эсвэл гацсан байна. (media-empty-error)"));

    printing->outcome = PrintOutcome{false, QStringLiteral("job 7 was aborted"), 7};
    EXPECT_FALSE(print());
    EXPECT_EQ(printer.lastFailureReason(), QString()) << "no reason of the printer's own";

    printing->outcome = PrintOutcome{true, {}, 8};
    EXPECT_TRUE(print());
    const QMap<QString, int> stats = printer.getQueueStats();
    // The counters add up over the printer's lifetime: 2 completed and 2 failed make 4, and
    // nothing is left in processing once the calls have returned.
    EXPECT_EQ(stats.value(QStringLiteral("total")), 4);
    EXPECT_EQ(stats.value(QStringLiteral("completed")), 2);
    EXPECT_EQ(stats.value(QStringLiteral("failed")), 2);
    EXPECT_EQ(stats.value(QStringLiteral("processing")), 0);
}

TEST(PrinterReasons, WhatStopsAPrintAndHowTheCashierReadsIt)
{
    // `stopping` is the one reason picked from the list, empty when nothing stops the print.
    // `text` is compared only when there is such a reason.
    struct Case {
        QStringList reasons;
        QString stopping;
        QString text{};
    };
    // The severity suffix alone does not decide: low media or toner does not stop a print, yet an
    // offline report and an open-door warning do. A stopping reason is found behind a harmless one
    // too, and one without a text of its own gets the general error sentence.
    const Case cases[] = {
        {{QStringLiteral("none")}, {}},
        {{}, {}},
        {{QStringLiteral("media-low-warning"), QStringLiteral("toner-low-report")}, {}},
        {{QStringLiteral("media-empty-error")}, QStringLiteral("media-empty-error"),
         QStringLiteral("Принтер цаас дууссан эсвэл гацсан байна. (media-empty-error)")},
        {{QStringLiteral("media-low-warning"), QStringLiteral("media-jam")}, QStringLiteral("media-jam"),
         QStringLiteral("Принтер цаас дууссан эсвэл гацсан байна. (media-jam)")},
        {{QStringLiteral("offline-report")}, QStringLiteral("offline-report"),
         QStringLiteral("Принтер холбогдоогүй байна. (offline-report)")},
        {{QStringLiteral("door-open-warning")}, QStringLiteral("door-open-warning"),
         QStringLiteral("Принтерийн таг нээлттэй байна. (door-open-warning)")},
        {{QStringLiteral("paused")}, QStringLiteral("paused"), QStringLiteral("Принтер зогссон байна. (paused)")},
        {{QStringLiteral("marker-supply-empty-error")}, QStringLiteral("marker-supply-empty-error"),
         QStringLiteral("Принтерт алдаа гарлаа. (marker-supply-empty-error)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reasons.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(stoppingPrinterReason(c.reasons), c.stopping);
        if (!c.stopping.isEmpty()) {
            EXPECT_EQ(printerReasonText(c.stopping), c.text);
        }
    }
}

// The height comes from the first source that has one: the caller, then the MediaBox, then 15
// times the paper width. For 80 mm paper the width used is 72 mm, so the fallback is 72 × 15 =
// 1080 mm; for 48 mm it is 720 mm.
TEST_F(ZarvposPrinterTest, PageHeightGivenReadOrFifteenTimesTheWidth)
{
    struct Case {
        const char* name;
        QByteArray pdf;
        std::optional<double> given;
        PaperSize paper;
        double heightMm;
    };
    const Case cases[] = {
        {"given by the caller", pdfWithMediaBox(100, 9000), 375.0, PaperSize::mm80, 375},
        {"read from the MediaBox", pdfWithMediaBox(354.33), std::nullopt, PaperSize::mm80, 125},
        {"MediaBox beyond 8192 bytes", pdfWithMediaBox(354.33, 9000), std::nullopt, PaperSize::mm80, 1080},
        {"no MediaBox on 48 mm", QByteArray("%PDF-1.4\n%%EOF"), std::nullopt, PaperSize::mm48, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that exactly one call is expected and it is at index 0.
        printing->calls.clear();
        EXPECT_TRUE(runTaskOrThrow(printer.printPdf(c.pdf, QStringLiteral("Print Job"), c.paper, QStringLiteral("XP-80"), c.given)));
        ASSERT_EQ(printing->calls.size(), 1);
        EXPECT_NEAR(printing->calls[0].format.heightMm(), c.heightMm, 0.01);
        EXPECT_EQ(printing->calls[0].pdf, c.pdf);
    }
}

// An empty printer list counts as an error, so it is retried and finally thrown, unlike a list
// that merely lacks the wanted name.
TEST_F(ZarvposPrinterTest, NoSystemPrinterIsAnErrorAfterTheRetry)
{
    printing->printers.clear();
    auto printing1 = printer.printPdf(pdfWithMediaBox(100), QStringLiteral("Print Job"), PaperSize::mm80, QStringLiteral("XP-80"));
    EXPECT_ANY_THROW(settle(std::move(printing1), 1s));
    EXPECT_EQ(printer.errorHandler().history().first().message, QStringLiteral("Print PDF failed after 2 attempts"));

    printing->printers = {{QStringLiteral("XP-80")}};
    // Only the first listing fails, so the second attempt finds the printer and the print
    // succeeds.
    printing->failListing = 1;
    auto printing2 = printer.printPdf(pdfWithMediaBox(100), QStringLiteral("Print Job"), PaperSize::mm80, QStringLiteral("XP-80"));
    EXPECT_TRUE(settle(std::move(printing2), 1s));
}

// The limit belongs to each print separately, and a print that hangs does not hold up the next
// one.
TEST_F(ZarvposPrinterTest, AHangingPrintFailsAfterTenSecondsWhileAnotherPrints)
{
    printing->hangNext = 1;
    auto hanging = printer.printPdf(pdfWithMediaBox(100), QStringLiteral("ZarvPOS #1"), PaperSize::mm80, QStringLiteral("XP-80"));
    // One millisecond short of the limit, so the first print is still open while the second starts
    // and finishes.
    clock.advance(9999ms);
    EXPECT_TRUE(runTaskOrThrow(printer.printPdf(pdfWithMediaBox(100), QStringLiteral("ZarvPOS #2"), PaperSize::mm80,
                                         QStringLiteral("XP-80"))));
    clock.advance(1ms);
    // The timeout arrives as false and not as an exception. That is why there are only two calls,
    // the held one and the second print, and no entry in the history.
    EXPECT_FALSE(runTaskOrThrow(std::move(hanging)));
    EXPECT_EQ(printing->calls.size(), 2);
    EXPECT_TRUE(printer.errorHandler().history().isEmpty());
    EXPECT_FALSE(zarv::test::logMessagesWith(QStringLiteral("Print operation timed out")).isEmpty());
    clock.advance(PrintingDouble::kHang); // the held call ends; its late answer is dropped
}
