/*
 * Checks the log file that the log functions and `LogService` write through `LogWriter`, and the
 * sentence `shownFailure` picks for the cashier. Callers only queue a line and the writer puts it
 * into the file later, so the fixture's `logText()` drains the queue before it reads; reading the
 * file directly would race the writer. Each fixture test gets its own app directory and a clock it
 * controls, which makes whole lines comparable. The masking of secrets is checked both in a
 * running program and, through a child process, in lines still queued at exit.
 */
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "utilities/clock.h"

#include "support/run_task.h"
#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>

#include <stdexcept>
#include <thread>

using namespace zarv;

namespace {

// A missing or unreadable file reads as empty, so a test that must tell missing from empty checks
// `QFile::exists` as well.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The order of the members matters: `m_installed` refers to `m_clock`, so the clock is declared
// first and destroyed after it.
class LogTest : public ::testing::Test {
protected:
    QString logFile() const { return m_dir.file(QStringLiteral("zarvpos_log.txt")); }
    QByteArray logText()
    {
        LogWriter::instance().drain();
        return readAll(logFile());
    }

    test::TempAppDir m_dir;
    ManualClock m_clock{DateTime::local(2025, 3, 7, 9, 5, 1, 250)};
    ScopedClock m_installed{m_clock};
};

} // namespace

TEST_F(LogTest, LineForms)
{
    struct Case {
        const char* name;
        std::function<void()> write;
        QByteArray expected;
        // 300 microseconds after 250 milliseconds print as `.250300`; with 0 the fraction stays at
        // three digits.
        int microsecond = 0;
    };
    LogService service;
    const std::vector<Case> cases = {
        {"info", [] { logInfo(QStringLiteral("msg")); }, "[2025-03-07T09:05:01.250] [INFO] msg\n"},
        {"warning", [] { logWarning(QStringLiteral("msg")); }, "[2025-03-07T09:05:01.250] [WARNING] msg\n"},
        {"error", [] { logError(QStringLiteral("msg")); }, "[2025-03-07T09:05:01.250] [ERROR] msg\n"},
        {"empty message still a line", [] { logWarning(QString()); }, "[2025-03-07T09:05:01.250] [WARNING] \n"},
        {"multi-line message unchanged", [] { logInfo(QStringLiteral("boom\n  at a()\n  at b()")); },
         "[2025-03-07T09:05:01.250] [INFO] boom\n  at a()\n  at b()\n"},
        {"microseconds only when present", [] { logInfo(QStringLiteral("µ")); },
         "[2025-03-07T09:05:01.250300] [INFO] \xc2\xb5\n", 300},
        {"service error", [&service] { service.e(QStringLiteral("box closed")); },
         "[2025-03-07 09:05:01.250] ERROR: box closed\n"},
        {"service info", [&service] { service.i(QStringLiteral("reopened")); },
         "[2025-03-07 09:05:01.250] INFO: reopened\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is compared whole, so the last case's line has to go. The writer is idle here,
        // as `logText()` drained it in the pass before.
        QFile::remove(logFile());
        m_clock.setNow(DateTime::local(2025, 3, 7, 9, 5, 1, 250, c.microsecond));
        c.write();
        EXPECT_EQ(logText(), c.expected);
    }
}

// The free functions write a `T` between date and time and put the level in brackets, `LogService`
// a blank and the level with a colon. Both go through the same queue into one file, so the order
// of calls is kept.
TEST_F(LogTest, BothFormsInOneSecondKeepTheirOwnForm)
{
    LogService service;
    EXPECT_EQ(service.logFilePath(), logFile());
    logInfo(QStringLiteral("first"));
    service.e(QStringLiteral("second"));
    EXPECT_EQ(logText(), "[2025-03-07T09:05:01.250] [INFO] first\n[2025-03-07 09:05:01.250] ERROR: second\n");
}

TEST_F(LogTest, OnlyLogErrorWritesToTheConsole)
{
    testing::internal::CaptureStdout();
    logInfo(QStringLiteral("quiet info"));
    logWarning(QStringLiteral("quiet warning"));
    logError(QStringLiteral("loud"));
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "❌ loud\n");
    EXPECT_TRUE(logText().endsWith("[ERROR] loud\n"));
}

TEST_F(LogTest, SecretsAreMaskedInTheFileAndOnTheConsole)
{
    testing::internal::CaptureStdout();
    logError(QStringLiteral(R"(POST /oauth2/token/ {"username":"pos01","password":"hunter2"})"));
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.find("hunter2"), std::string::npos);
    const QByteArray text = logText();
    EXPECT_FALSE(text.contains("hunter2"));
    EXPECT_TRUE(text.contains(R"("password":"***")"));
}

TEST_F(LogTest, TheLogFileIsTheOwnersOnly)
{
    // The mask holds the group and other bits and no owner bits, so a mode of 0600 leaves nothing
    // after `&`.
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
    logInfo(QStringLiteral("first line"));
    ASSERT_FALSE(logText().isEmpty());
    EXPECT_EQ(QFile::permissions(logFile()) & others, QFile::Permissions()) << "a new log is created 0600";

    // A log left readable by an older run is made private with the next line, and so is one
    // created again after it was removed.
    test::TempAppDir other;
    // From here on the log functions write to `other`, the app directory created last, and not to
    // the fixture's.
    const QString older = other.file(QStringLiteral("zarvpos_log.txt"));
    writeAll(older, "an older run\n");
    ASSERT_TRUE(QFile::setPermissions(older, QFile::permissions(older) | QFile::ReadGroup | QFile::ReadOther));
    logInfo(QStringLiteral("next line"));
    LogWriter::instance().drain();
    EXPECT_EQ(QFile::permissions(older) & others, QFile::Permissions());
    ASSERT_TRUE(QFile::remove(older));
    logInfo(QStringLiteral("after removal"));
    LogWriter::instance().drain();
    // Without this check a file that was not written again would pass too, as a missing file has
    // no permission bits to find.
    ASSERT_TRUE(QFile::exists(older));
    EXPECT_EQ(QFile::permissions(older) & others, QFile::Permissions());
}

TEST_F(LogTest, TrimKeepsTheSecondHalfOnlyAboveTheLimit)
{
    const QByteArray line = "[2025-03-07T09:05:01.250] [INFO] x\n";
    struct Case {
        const char* name;
        QByteArray filler;       // repeated to fill the file before the append
        qint64 sizeAfterAppend;  // bytes the file would have after the append
        bool cut;
    };
    const std::vector<Case> cases = {
        {"exactly the limit stays", "a", LogWriter::kMaxLogBytes, false},
        {"one byte more is cut", "a", LogWriter::kMaxLogBytes + 1, true},
        {"two-byte characters", "\xd0\xb6", LogWriter::kMaxLogBytes + 1, true},       // ж
        {"surrogate pairs", "\xf0\x9f\x98\x80", LogWriter::kMaxLogBytes + 3, true}, // 😀
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 fillerBytes = c.sizeAfterAppend - line.size();
        QByteArray before = c.filler.repeated(static_cast<int>(fillerBytes / c.filler.size()));
        // The division drops a remainder, and plain `a` bytes fill it so the size is exact. With
        // two-byte characters and an odd number of bytes to fill, one `a` is added.
        before += QByteArray(static_cast<int>(fillerBytes - before.size()), 'a');
        writeAll(logFile(), before);

        logInfo(QStringLiteral("x"));
        const QByteArray after = logText();
        if (!c.cut) {
            EXPECT_EQ(after.size(), c.sizeAfterAppend);
            continue;
        }
        const QString whole = QString::fromUtf8(before + line);
        // The half is counted in UTF-16 units, not bytes: ten two-byte letters are 20 bytes but 10
        // units, so the cut falls after the fifth.
        qsizetype middle = whole.size() / 2;
        // An emoji takes two units. If the middle is 3 in a run of them, unit 3 is the second half
        // of a pair, and the cut moves on to 4, dropping that character whole.
        if (whole.at(middle).isLowSurrogate())
            ++middle; // the cut never splits a character
        EXPECT_EQ(after, QStringView(whole).mid(middle).toUtf8());
        EXPECT_TRUE(after.endsWith(line)) << "the newest line comes last";
        EXPECT_LT(after.size(), c.sizeAfterAppend / 2 + 8);
        EXPECT_FALSE(QString::fromUtf8(after).contains(QChar::ReplacementCharacter));
    }
}

TEST_F(LogTest, ConcurrentCallersLoseAndMixNothing)
{
    constexpr int perThread = 5000;
    // The worker and the main thread log at the same time; the join before reading makes sure that
    // both have queued everything when the writer is drained.
    std::thread worker([] {
        for (int i = 0; i < perThread; ++i)
            logInfo(QStringLiteral("worker %1").arg(i));
    });
    for (int i = 0; i < perThread; ++i)
        logWarning(QStringLiteral("ui %1").arg(i));
    worker.join();

    const QList<QByteArray> lines = logText().split('\n');
    ASSERT_EQ(lines.size(), 2 * perThread + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    static const QRegularExpression form(
        QStringLiteral(R"(^\[2025-03-07T09:05:01\.250\] \[(INFO|WARNING)\] (worker|ui) (\d+)$)"));
    int nextWorker = 0, nextUi = 0;
    for (int i = 0; i < lines.size() - 1; ++i) {
        const auto m = form.match(QString::fromUtf8(lines[i]));
        ASSERT_TRUE(m.hasMatch()) << "malformed line: " << lines[i].constData();
        // Lines of the two threads may mix in any order, but the numbers of each must run 0, 1, 2
        // without a gap. A lost, doubled or swapped line stops the test at once.
        int& next = m.captured(2) == QLatin1String("worker") ? nextWorker : nextUi;
        ASSERT_EQ(m.captured(3).toInt(), next) << "each caller's lines arrive in its order";
        ++next;
    }
    EXPECT_EQ(nextWorker, perThread);
    EXPECT_EQ(nextUi, perThread);
}

TEST_F(LogTest, CallersDoNotWaitForABusyWriter)
{
    QSemaphore release;
    // Hold the writer as a slow disk would.
    auto held = LogWriter::instance().run([&release] { release.acquire(); });
    // If `logInfo` waited for the writer, this loop would hang, because the writer is released
    // further down.
    for (int i = 0; i < 100; ++i)
        logInfo(QStringLiteral("queued %1").arg(i));
    // An EXPECT lets the test go on after a failure, so the release below still runs and the
    // writer isn't left blocked for later tests.
    EXPECT_FALSE(QFile::exists(logFile())) << "nothing written while the writer is held";
    release.release();
    EXPECT_EQ(logText().count('\n'), 100);
}

TEST_F(LogTest, ClearLogFileEmptiesAnExistingFileAndIgnoresAMissingOne)
{
    LogService service;
    test::runTask(service.clearLogFile());
    EXPECT_FALSE(QFile::exists(logFile()));

    logInfo(QStringLiteral("before clear"));
    test::runTask(service.clearLogFile()); // runs after the queued append
    EXPECT_TRUE(QFile::exists(logFile()));
    EXPECT_EQ(readAll(logFile()), QByteArray());
}

// Run by the test below in a child process of its own: it leaves lines in the writer's queue
// when it returns from main, so the writer writes them while the program's statics are
// destroyed.
TEST(LogAtExitChild, DISABLED_LeavesLinesQueuedAtExit)
{
    const QString path = qEnvironmentVariable("ZARV_LOG_AT_EXIT_FILE");
    ASSERT_FALSE(path.isEmpty());
    LogWriter& writer = LogWriter::instance();
    writer.append(path, QStringLiteral("first password=secret0\n"), LogWriter::SizeCheck::None);
    writer.drain();
    // The writer sleeps for 300 ms ahead of the loop's lines, so that those 200 are still waiting
    // in its queue when the test returns.
    writer.run([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    for (int i = 1; i <= 200; ++i)
        writer.append(path, QStringLiteral("line %1 password=secret%1\n").arg(i), LogWriter::SizeCheck::None);
}

TEST(LogAtExit, LinesStillQueuedWhenTheProgramEndsAreWrittenMasked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("exit_log.txt"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZARV_LOG_AT_EXIT_FILE"), path);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=LogAtExitChild.DISABLED_LeavesLinesQueuedAtExit")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QByteArray output = child.readAll();
    // A crash while statics are destroyed shows as an abnormal exit, so this is checked before the
    // exit code, which has meaning only after a normal one.
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    const QByteArray text = readAll(path);
    // One drained line and 200 queued ones make 201.
    EXPECT_EQ(text.count('\n'), 201) << "every line queued before the end is written";
    EXPECT_EQ(text.count("password=***"), 201);
    EXPECT_FALSE(text.contains("secret")) << "masked as every other line";
}

TEST_F(LogTest, AShownFailureIsTheCallersSentenceUnlessTheExceptionSpeaksMongolian)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString shown;
        QByteArray logged;
    };
    const QString sentence = QStringLiteral("Ээлж хаахад алдаа гарлаа");
    // In these cases a text written in Mongolian alone is shown as it is. One Latin name such as
    // QPay in it is enough to fall back to the caller's sentence, while the log gets the original.
    const Case cases[] = {
        {"the code's English", std::make_exception_ptr(std::runtime_error("[json.exception.type_error.302] type must be string")),
         sentence, "[ERROR] [Shift] close: [json.exception.type_error.302] type must be string\n"},
        {"a sentence raised for the cashier",
         std::make_exception_ptr(std::runtime_error("Принтер цаас дууссан эсвэл гацсан байна.")),
         QStringLiteral("Принтер цаас дууссан эсвэл гацсан байна."), "[ERROR] [Shift] close: "},
        {"a Mongolian sentence naming a Latin id", std::make_exception_ptr(std::runtime_error("QPay холбогдсонгүй")), sentence,
         "QPay"},
        {"no std::exception", std::make_exception_ptr(42), sentence, "[ERROR] [Shift] close: unknown error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        EXPECT_EQ(shownFailure(c.error, QStringLiteral("[Shift] close"), sentence), c.shown);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(logText().contains(c.logged)) << logText().toStdString();
    }
}
