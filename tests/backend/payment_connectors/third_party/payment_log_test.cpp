/*
 * Checks the payment log from its masking helpers to the bytes on disk, in a temporary application
 * folder and under a fixed clock. Lines go in through logPayment and are read back after the
 * shared LogWriter has drained. The tests cover the line format, the hiding of amounts, ids and
 * secrets, trimming under concurrent callers, and a support folder that cannot be used.
 */
#include "backend/payment_connectors/third_party/payment_log.h"

#include "foundation/log/log_writer.h"
#include "utilities/app_paths.h"
#include "utilities/clock.h"

#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <map>
#include <thread>
#include <vector>

using namespace zarv;
using namespace zarv::third_party_payment;

namespace {

// The members depend on their order: the clock exists before it is installed and is uninstalled
// before it is destroyed.
class PaymentLogTest : public ::testing::Test {
protected:
    QByteArray logBytes() const
    {
        // Draining comes first, so that lines still waiting in the writer are in the file when it
        // is read. A missing file reads as empty bytes, just like an empty one.
        LogWriter::instance().drain();
        QFile file(m_dir.file(QStringLiteral("zarvpos_payment_log.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::TempAppDir m_dir;
    ManualClock m_clock{DateTime::local(2025, 3, 7, 9, 5, 1, 250)};
    ScopedClock m_installed{m_clock};
};

} // namespace

TEST_F(PaymentLogTest, LinesCarryTimeLevelAndSource)
{
    logPayment(PaymentLogLevel::info, QStringLiteral("QPay"), QStringLiteral("Creating order - Amount: ~300, Bill: Б-17"));
    // Same instant plus 300 microseconds. The fraction has three digits when there are no
    // microseconds and six otherwise: .250 becomes .250300.
    m_clock.setNow(DateTime::local(2025, 3, 7, 9, 5, 1, 250, 300));
    logPayment(PaymentLogLevel::error, QStringLiteral("API"), QStringLiteral("Empty response body"));
    EXPECT_EQ(QString::fromUtf8(logBytes()),
              QStringLiteral("[2025-03-07T09:05:01.250] [INFO] [Payment:QPay] Creating order - Amount: ~300, Bill: Б-17\n"
                             "[2025-03-07T09:05:01.250300] [ERROR] [Payment:API] Empty response body\n"));
    EXPECT_EQ(paymentLogFilePath(), m_dir.file(QStringLiteral("zarvpos_payment_log.txt")));
    QFile appLog(LogWriter::defaultLogFilePath());
    EXPECT_FALSE(appLog.exists()) << "payment lines stay out of the application log";
}

TEST_F(PaymentLogTest, AmountsAndInvoiceIdsAreMasked)
{
    // Rounded to the nearest hundred, halves away from zero: 50 gives 100, 1250 gives 1300 and
    // -250 gives -300. -30 gives "~0", without a minus sign.
    const std::pair<double, const char*> amounts[] = {
        {345.67, "~300"}, {50, "~100"}, {149.99, "~100"}, {-250, "~-300"}, {-30, "~0"}, {0, "~0"}, {1250, "~1300"},
    };
    for (const auto& [amount, masked] : amounts)
        EXPECT_EQ(sanitizeAmount(amount), QLatin1String(masked)) << amount;

    // Up to eight characters stay whole, because four at each end would show them all anyway. From
    // nine on the middle is replaced: "abcdefghi" loses its "e".
    const std::pair<const char*, const char*> ids[] = {
        {"abcdefgh", "abcdefgh"}, {"abcdefghi", "abcd...fghi"}, {"", ""}, {"f3a9c1d2-7b44-4e0a", "f3a9...4e0a"},
    };
    for (const auto& [id, masked] : ids)
        EXPECT_EQ(sanitizeInvoiceId(QLatin1String(id)), QLatin1String(masked)) << id;
}

TEST_F(PaymentLogTest, SecretsAndCardNumbersNeverReachTheFile)
{
    // The preview is JSON cut off before its closing brace, and it follows a line break. Masking
    // has to work on the raw text, since this could not be parsed. Card numbers keep their last
    // four digits.
    logPayment(PaymentLogLevel::error, QStringLiteral("API"),
               QStringLiteral(R"(FormatException parsing JSON: …
Response preview: {"card_no":"4622123456781234","token":"tok-9f8e7d","pan":"5321000011119876")"));
    logPayment(PaymentLogLevel::info, QStringLiteral("API"), QStringLiteral("Authorization: Bearer access-1-Zq8rXYZ"));
    const QByteArray text = logBytes();
    for (const char* secret : {"4622123456781234", "tok-9f8e7d", "5321000011119876", "access-1-Zq8rXYZ"})
        EXPECT_FALSE(text.contains(secret)) << secret;
    EXPECT_TRUE(text.contains(R"("card_no":"***1234")"));
    EXPECT_TRUE(text.contains(R"("pan":"***9876")"));
}

// Eight callers append across several trims of the 5 MiB file. The writer serialises the
// appends and the trims, so the file holds the newer half of one ordered stream: every
// caller's lines in it form one unbroken run that ends with its last line.
TEST_F(PaymentLogTest, TrimsLoseNoLineWrittenMeanwhile)
{
    // 8 times 3000 gives 24,000 lines. At about 460 bytes each that is 11,040,000 bytes, above
    // twice the 5 MiB limit (10,485,760), so the file has to be trimmed more than once.
    constexpr int threads = 8;
    constexpr int perThread = 3000;
    const QString filler(400, QLatin1Char('x'));
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t)
        callers.emplace_back([t, &filler] {
            for (int i = 0; i < perThread; ++i)
                logPayment(PaymentLogLevel::info, QStringLiteral("QPay"), QStringLiteral("t%1 n%2 %3").arg(t).arg(i).arg(filler));
        });
    for (std::thread& caller : callers)
        caller.join();

    const QByteArray text = logBytes();
    const qint64 written = qint64(threads) * perThread * (filler.size() + 60);
    ASSERT_GT(written, 2 * kPaymentLogMaxBytes) << "the appends pass the limit more than once";
    EXPECT_LE(text.size(), kPaymentLogMaxBytes);
    // A trim keeps about half the limit, so the file should not fall below that; the 1024 bytes
    // leave room for a line lost at the cut.
    EXPECT_GT(text.size(), kPaymentLogMaxBytes / 2 - 1024);

    QList<QByteArray> lines = text.split('\n');
    // Every line ends with a line break, so the split leaves an empty last piece. Anything else
    // there would be an unfinished line.
    ASSERT_TRUE(lines.last().isEmpty());
    lines.removeLast();
    lines.removeFirst(); // the cut may start in the middle of a line
    // Anchored at both ends, with exactly 400 x, so two lines run together or a shortened one
    // cannot match. A single digit is enough for `t` while there are at most ten threads.
    static const QRegularExpression form(QStringLiteral(R"(^\[[0-9T:.-]+\] \[INFO\] \[Payment:QPay\] t(\d) n(\d+) x{400}$)"));
    std::map<int, std::vector<int>> seen;
    for (const QByteArray& line : lines) {
        const auto m = form.match(QString::fromUtf8(line));
        ASSERT_TRUE(m.hasMatch()) << "mixed or broken line: " << line.left(80).constData();
        seen[m.captured(1).toInt()].push_back(m.captured(2).toInt());
    }
    // What is kept is the newest part of the log: a caller that finished before the last
    // trim may be cut away whole, and every caller with a line kept has all its later ones.
    ASSERT_FALSE(seen.empty());
    for (const auto& [thread, numbers] : seen) {
        SCOPED_TRACE(thread);
        EXPECT_EQ(numbers.back(), perThread - 1) << "the last line of every kept caller is there";
        // Steps of one together with the last number 2999 prove an unbroken run from a caller's
        // first kept line to its end.
        for (size_t i = 1; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "no line is missing after the cut";
    }
}

TEST_F(PaymentLogTest, NoApplicationSupportFolderLeavesNoTrace)
{
    // No folder can be created under /proc, so this path stays unusable whatever rights the test
    // runs with.
    AppPaths::setApplicationSupportDir(QStringLiteral("/proc/zarv-no-such-folder/support"));
    EXPECT_TRUE(paymentLogFilePath().isEmpty());
    logPayment(PaymentLogLevel::error, QStringLiteral("QPay"), QStringLiteral("nowhere to go"));
    // Drained while the unusable folder is still set; otherwise a waiting line could be written
    // after the real folder is back. The last two checks then look in that real folder for both
    // logs.
    LogWriter::instance().drain();
    AppPaths::setApplicationSupportDir(m_dir.applicationSupport());
    EXPECT_TRUE(logBytes().isEmpty());
    EXPECT_FALSE(QFile::exists(LogWriter::defaultLogFilePath()));
}
