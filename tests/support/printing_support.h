#pragma once

// Printing in tests: a double of the operating system's printing service (the real one is
// exercised against a private cupsd) and the fixture that starts that cupsd.

#include "backend/printer/system_printing.h"
#include "private_cupsd.h"
#include "utilities/clock.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace zarv::test {

/// What a printing double was asked to print.
struct PrintCall {
    QString printer;
    QString jobName;
    zarvpos_printer::PageFormat format;
    QByteArray pdf;
};

/// A printing service of printers by name that records every print. `outcome` is the
/// answer; `failListing` makes the printer list throw; `printThrows` throws from the next
/// prints; `hangNext` holds the next prints back for an hour of the process clock; `delay`
/// holds every print back that long before it answers (a job still at the printer).
class PrintingDouble final : public zarvpos_printer::SystemPrinting {
public:
    QList<zarvpos_printer::SystemPrinter> printers;
    zarvpos_printer::PrintOutcome outcome{true, {}, 1};
    int failListing = 0;
    int printThrows = 0;
    int hangNext = 0;
    std::chrono::milliseconds delay{0};
    QList<PrintCall> calls;
    static constexpr std::chrono::hours kHang{1};

    explicit PrintingDouble(QStringList names = {QStringLiteral("XP-80")})
    {
        for (const QString& name : names)
            printers.append({name});
    }

    QCoro::Task<QList<zarvpos_printer::SystemPrinter>> listPrinters() override
    {
        if (failListing > 0) {
            --failListing;
            throw std::runtime_error("the print server is not reachable");
        }
        co_return QList<zarvpos_printer::SystemPrinter>(printers); // a copy: co_return of a member would move it
    }

    QCoro::Task<zarvpos_printer::PrintOutcome> printPdf(QString printer, QString jobName, zarvpos_printer::PageFormat format,
                                                        QByteArray pdf) override
    {
        calls.append({printer, jobName, format, pdf});
        if (printThrows > 0) {
            --printThrows;
            throw std::runtime_error("the print call failed");
        }
        if (hangNext > 0) {
            --hangNext;
            co_await sleepFor(kHang);
        }
        if (delay.count() > 0)
            co_await sleepFor(delay);
        co_return zarvpos_printer::PrintOutcome(outcome);
    }
};

/// Starts the private cupsd `cups` and points this process at it (CUPS_SERVER), in a test's
/// SetUp. Where none can run (not root, packages missing) the test is skipped with the
/// reason, or fails when ZARV_REQUIRE_PRIVATE_CUPSD is set (the CI run sets it).
#define ZARV_START_PRIVATE_CUPSD(cups)                                                               \
    do {                                                                                             \
        const QString unavailable = ::zarv::tools::PrivateCupsd::unavailableReason();                \
        if (!unavailable.isEmpty()) {                                                                \
            if (qEnvironmentVariableIsSet("ZARV_REQUIRE_PRIVATE_CUPSD"))                             \
                FAIL() << "a private cupsd is required here, but " << unavailable.toStdString();     \
            GTEST_SKIP() << "no private cupsd: " << unavailable.toStdString();                       \
        }                                                                                            \
        ASSERT_TRUE((cups).start()) << (cups).error().toStdString();                                 \
        (cups).exportServer();                                                                       \
    } while (false)

/// Waits until `done`, moving the manual `clock` on by the real time that has passed. A real
/// print server answers in real time: a manual clock that ran ahead of it would time its
/// jobs out (the printer gives a job ten seconds) on a loaded machine.
inline bool waitInRealTime(ManualClock& clock, const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer real;
    real.start();
    qint64 moved = 0;
    return QTest::qWaitFor(
        [&] {
            const qint64 now = real.elapsed();
            clock.advance(std::chrono::milliseconds(now - moved));
            moved = now;
            return done();
        },
        timeoutMs);
}

/// A test that prints on a private cupsd, started in SetUp.
class PrivateCupsdTest : public ::testing::Test {
protected:
    void SetUp() override { ZARV_START_PRIVATE_CUPSD(cups); }

    tools::PrivateCupsd cups;
};

} // namespace zarv::test
