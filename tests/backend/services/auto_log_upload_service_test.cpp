/*
 * Drives the scheduled log upload from end to end: a service reads its configuration from the
 * store, sends a log file to a fake back-office and, after a successful answer, stores the time
 * and trims the file. A manual clock triggers the scheduled runs, but the network exchange takes
 * real time, so tests advance the clock and then wait for the service's signal. Much is judged by
 * the service's own log lines, found by their tag. The application log is therefore emptied before
 * a step whose lines are compared. As a sent file becomes shorter or empty, it has to be written
 * anew before most further uploads.
 */
#include "backend/services/auto_log_upload_service.h"

#include "backend/settings/settings_keys.h"

#include "backend/network/http_fixture.h"
#include "routes_upload.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <sys/resource.h>

#include <csignal>
#include <optional>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;

namespace {

// Occurs in each of the service's lines and so separates them from whatever else is in the
// application log.
const QString kTag = QStringLiteral("[AutoLogUpload]");

/// The service over a file of its own in the application-support folder (the application
/// log takes the service's own lines meanwhile), sending through the registered HTTP
/// client to the fake back-office's "/upload_file", on a manual clock.
class AutoLogUploadTest : public HttpFixture {
protected:
    // The HTTP client is registered before the service is built, and the spy comes last because it
    // needs the service's signal.
    AutoLogUploadTest() : uploaded(m_dir.file(QStringLiteral("upload_me.txt")))
    {
        getIt.registerSingleton<HttpService>(std::make_shared<HttpService>());
        uploads = std::make_unique<AutoLogUploadService>(uploaded);
        finished = std::make_unique<QSignalSpy>(uploads.get(), &AutoLogUploadService::runFinished);
    }
    ~AutoLogUploadTest() override
    {
        // Taken down in reverse: the spy before the object it watches, and the client only when no
        // service is left that could send through it.
        finished.reset();
        uploads.reset();
        getIt.unregister<HttpService>();
    }

    void writeFile(const QByteArray& content)
    {
        QFile file(uploaded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // An ASSERT in a helper leaves only the helper; the test goes on with its failure
        // recorded.
        ASSERT_EQ(file.write(content), content.size());
    }
    /// `lines` lines of `width` characters, each ended by "\n".
    static QByteArray linesOf(int lines, int width)
    {
        QByteArray text;
        for (int i = 1; i <= lines; ++i) {
            // The number at the end makes each line different, so a trim that keeps the wrong
            // lines shows up. With a width of 5 the first line is "xxxx1"; the whole text has
            // lines × (width + 1) bytes.
            QByteArray line = QByteArray::number(i).rightJustified(width, 'x');
            text += line + '\n';
        }
        return text;
    }
    QByteArray fileContent() const
    {
        QFile file(uploaded);
        // The marker tells a file that is gone from one that the service has emptied.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void storeConfig(const Value& config) { setConfig(SettingsKey::autoLogUploadConfig, config); }
    static Value configMap(bool enabled, qint64 hours, std::optional<DateTime> last)
    {
        ValueMap map;
        map.insert(QStringLiteral("enabled"), Value(enabled));
        map.insert(QStringLiteral("interval_hours"), Value(hours));
        // Without a time the key is still present, with a null value.
        map.insert(QStringLiteral("last_upload"), last ? Value(last->toIso8601()) : Value());
        return Value(std::move(map));
    }
    Value storedConfig() { return service().configBox()->get(BoxKey(SettingsKey::autoLogUploadConfig)).value_or(Value()); }
    QList<fake::RecordedRequest> uploadRequests() const { return backend.requestsTo(QStringLiteral("/upload_file")); }
    /// Runs one upload to its end.
    void runOnce() { runTask(uploads->performAutoUpload()); }
    /// Moves the clock on and waits (bounded, in real time) for `runs` runs to have ended.
    bool advanceAndWait(std::chrono::microseconds by, qsizetype runs)
    {
        // The count is a total since the start of the test. When it has already been reached this
        // returns at once, so a test that expects no further run must also call settle() before it
        // looks.
        clock.advance(by);
        return QTest::qWaitFor([&] { return finished->size() >= runs; }, 5000);
    }
    static QStringList serviceLog() { return logMessagesWith(kTag); }
    /// Empties the application log, once everything queued is written.
    static void clearLog()
    {
        // Lines still queued would otherwise be written after the file was emptied and turn up
        // among those of the next step.
        LogWriter::instance().drain();
        QFile(LogWriter::defaultLogFilePath()).resize(0);
    }

    QString uploaded;
    std::unique_ptr<AutoLogUploadService> uploads;
    std::unique_ptr<QSignalSpy> finished;
};

/// Until destroyed, no file of this process grows beyond `bytes`: a write past it fails
/// (the signal the kernel would send for it is ignored meanwhile).
class FileSizeLimit {
public:
    // Lowers only the soft limit. The hard limit stays as it was, because an unprivileged process
    // could not raise it again afterwards.
    explicit FileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &m_previous), 0);
        // Done before the limit is lowered, since the default action of SIGXFSZ would end the
        // whole test process instead of letting the write fail.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, m_previous.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, so that there is no moment with the low limit in force and
        // the signal active.
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the limit and the handler a second time, possibly while the other
    // object is still meant to hold them.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
};

} // namespace

TEST_F(AutoLogUploadTest, TheStoredConfigurationSwitchesTheScheduleOnOrLeavesItOff)
{
    // An empty `stored` means that the key is deleted. The defaults of the other fields describe a
    // service that is off, has an interval of 6 hours and logs no warning.
    struct Case {
        const char* name;
        std::optional<Value> stored;
        bool enabled = false;
        std::chrono::hours interval{6};
        bool warned = false;
    };
    ValueMap wrongKind;
    wrongKind.insert(QStringLiteral("enabled"), Value(QStringLiteral("yes")));
    ValueMap badTime;
    badTime.insert(QStringLiteral("enabled"), Value(true));
    // The flag in this map is valid, yet the expected result is a service that is off: one
    // unusable value discards the whole map and not just its own field.
    badTime.insert(QStringLiteral("last_upload"), Value(QStringLiteral("yesterday")));
    ValueMap onlyEnabled;
    onlyEnabled.insert(QStringLiteral("enabled"), Value(true));
    // A null interval is treated as absent and gives 6 hours, without a warning.
    onlyEnabled.insert(QStringLiteral("interval_hours"), Value());
    const QList<Case> cases = {
        {"no configuration", std::nullopt},
        {"not a map", Value(QStringLiteral("enabled"))},
        {"a flag of another kind", Value(wrongKind), false, 6h, true},
        {"a last upload that names no time", Value(badTime), false, 6h, true},
        {"on, interval absent", Value(onlyEnabled), true, 6h},
        {"on every 2 hours", configMap(true, 2, std::nullopt), true, 2h},
        {"an interval of zero keeps the default", configMap(true, 0, std::nullopt), true, 6h},
        {"a negative interval keeps the default", configMap(true, -4, std::nullopt), true, 6h},
        {"off", configMap(false, 2, std::nullopt), false, 2h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            storeConfig(*c.stored);
        else
            runTask(HiveManager::deleteKeyValue(service().configBox(), BoxKey(SettingsKey::autoLogUploadConfig)));
        AutoLogUploadService fresh(uploaded);
        // The clock may already hold timers of others, so only the difference made by `initialize`
        // is checked.
        const int timersBefore = clock.activeTimers();
        clearLog();

        runTask(fresh.initialize());

        EXPECT_EQ(fresh.config().enabled, c.enabled);
        EXPECT_EQ(fresh.config().interval, c.interval);
        EXPECT_EQ(fresh.isScheduled(), c.enabled);
        QStringList expected;
        if (c.warned)
            expected << QStringLiteral("⚠️ [AutoLogUpload] configBox initialized биш байна - өгөгдмөл утга ашиглана");
        // Starting begins with a stop, so the "stopped" line comes first even though nothing was
        // running.
        if (c.enabled) {
            expected << QStringLiteral("🛑 [AutoLogUpload] Автоматик upload зогссон")
                     << QStringLiteral("✅ [AutoLogUpload] Автоматик upload timer эхэлсэн - %1 цаг тутам").arg(c.interval.count())
                     << QStringLiteral("📤 [AutoLogUpload] Автоматик лог upload эхэллээ - Interval: %1 цаг").arg(c.interval.count());
            EXPECT_EQ(clock.activeTimers(), timersBefore + 2); // the schedule and the due run
        } else {
            expected << QStringLiteral("📤 [AutoLogUpload] Автоматик лог upload идэвхгүй байна");
            EXPECT_EQ(clock.activeTimers(), timersBefore);
        }
        EXPECT_EQ(serviceLog(), expected);
        fresh.stopAutoUpload();
    }
}

// Follows the schedule to the second. The run that is due comes 30 seconds after the start, but
// the regular interval is counted from the start itself and not from that run.
TEST_F(AutoLogUploadTest, ADueUploadRunsThirtySecondsAfterTheStartThenOncePerInterval)
{
    // 2000 lines of 200 bytes. The first trim keeps 999 of them, 199,800 bytes and enough for a
    // second upload, after which the file is emptied.
    writeFile(linesOf(2000, 199)); // 400 kB; 200 kB still after the first trim
    // Last sent 3 hours ago at an interval of 2 hours, so an upload is overdue.
    storeConfig(configMap(true, 2, clock.now() - 3h));
    runTask(uploads->initialize());

    ASSERT_TRUE(advanceAndWait(29s, 0));
    settle();
    EXPECT_TRUE(uploadRequests().isEmpty());
    ASSERT_TRUE(advanceAndWait(1s, 1));
    EXPECT_EQ(uploadRequests().size(), 1);
    // Counted from the start, not from the upload: the next run comes at 2 h.
    ASSERT_TRUE(advanceAndWait(2h - 31s, 1));
    // The clock now stands at 30 s + 2 h - 31 s, one second before the interval is over. Settling
    // lets a run that came too early show itself.
    settle();
    EXPECT_EQ(uploadRequests().size(), 1);
    ASSERT_TRUE(advanceAndWait(1s, 2));
    EXPECT_EQ(uploadRequests().size(), 2);
    writeFile(linesOf(2000, 199)); // the second trim emptied the file
    ASSERT_TRUE(advanceAndWait(2h, 3));
    EXPECT_EQ(uploadRequests().size(), 3);
    uploads->stopAutoUpload();
    // Two whole intervals pass without a run once the schedule has been stopped.
    ASSERT_TRUE(advanceAndWait(4h, 3));
    settle();
    EXPECT_EQ(uploadRequests().size(), 3);
}

// An upload one hour old is not due at an interval of two. The first run then comes a full
// interval after the start, 3 hours after the last upload, and not as soon as 2 hours have passed
// since it.
TEST_F(AutoLogUploadTest, ARecentUploadWaitsForTheFirstInterval)
{
    writeFile(linesOf(2000, 199));
    storeConfig(configMap(true, 2, clock.now() - 1h));
    runTask(uploads->initialize());
    EXPECT_FALSE(uploads->shouldUploadNow());

    ASSERT_TRUE(advanceAndWait(2h - 1s, 0));
    settle();
    EXPECT_TRUE(uploadRequests().isEmpty());
    ASSERT_TRUE(advanceAndWait(1s, 1));
    EXPECT_EQ(uploadRequests().size(), 1);
}

// The limit is compared in bytes and not in the rounded size of the message: 102,399 bytes are
// refused although they read as 100.0 KB, while 102,400 are sent and read as 0.10 MB.
TEST_F(AutoLogUploadTest, OnlyFilesOfAtLeastOneHundredKibibytesAreSent)
{
    struct Case {
        qint64 size;
        bool sent;
        QString message;
    };
    const QList<Case> cases = {
        {102'399, false, QStringLiteral("ℹ️ [AutoLogUpload] Лог файл хэт бага байна (100.0 KB)")},
        {51'300, false, QStringLiteral("ℹ️ [AutoLogUpload] Лог файл хэт бага байна (50.1 KB)")},
        {102'400, true, QStringLiteral("✅ [AutoLogUpload] Лог файл амжилттай илгээгдлээ (0.10 MB)")},
        {3'303'000, true, QStringLiteral("✅ [AutoLogUpload] Лог файл амжилттай илгээгдлээ (3.15 MB)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Written for each case, because a successful upload empties this file: without a line end
        // it is a single piece.
        writeFile(QByteArray(c.size, 'a'));
        backend.clearRequests();
        clearLog();

        runOnce();

        EXPECT_EQ(uploadRequests().size(), c.sent ? 1 : 0);
        EXPECT_EQ(serviceLog().last(), c.message) << logDump();
        EXPECT_FALSE(uploads->isBusy());
    }
}

TEST_F(AutoLogUploadTest, TheUploadIsAMultipartFormWithTheBranchAndATimedName)
{
    struct Case {
        const char* name;
        std::optional<Value> brc;
        QString sent;
        bool warned = false;
    };
    // A missing code and one that is not a text both become "public", but only the second is
    // warned about. An empty text is a valid value and is sent empty.
    const QList<Case> cases = {
        {"no branch code", std::nullopt, QStringLiteral("public")},
        {"a branch code", Value(QStringLiteral("B01")), QStringLiteral("B01")},
        {"an empty branch code", Value(QString()), QString()},
        {"a branch code of another kind", Value(qint64(42)), QStringLiteral("public"), true},
    };
    // 600 × 200 = 120,000 bytes, above the size limit, so the upload is not skipped.
    const QByteArray content = linesOf(600, 199);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.brc)
            setConfig(SettingsKey::brcCode, *c.brc);
        else
            runTask(HiveManager::deleteKeyValue(service().configBox(), BoxKey(SettingsKey::brcCode)));
        writeFile(content);
        backend.clearRequests();
        clearLog();
        // Moves the time on for each case, so the name sent must follow the clock; a manual clock
        // then allows an exact comparison.
        clock.advance(1234ms);

        runOnce();

        ASSERT_EQ(uploadRequests().size(), 1);
        const fake::RecordedRequest request = uploadRequests().first();
        EXPECT_EQ(request.method, "POST");
        // The upload carries no authorization header.
        EXPECT_TRUE(request.header("authorization").isEmpty());
        const auto parts = fake::parseFormData(request);
        ASSERT_TRUE(parts.has_value());
        const auto brc = fake::partsNamed(*parts, QStringLiteral("brc"));
        const auto name = fake::partsNamed(*parts, QStringLiteral("filename"));
        const auto data = fake::partsNamed(*parts, QStringLiteral("data"));
        ASSERT_EQ(brc.size(), 1);
        ASSERT_EQ(name.size(), 1);
        ASSERT_EQ(data.size(), 1);
        EXPECT_EQ(brc.first().text(), c.sent);
        EXPECT_EQ(name.first().text(),
                  QStringLiteral("zarvpos_auto_log_%1.txt").arg(clock.now().millisecondsSinceEpoch()));
        // Two names travel in the form: the data part keeps the local file's name, while the timed
        // name is a field of its own.
        EXPECT_EQ(data.first().filename, QStringLiteral("upload_me.txt"));
        EXPECT_EQ(data.first().body, content);
        EXPECT_EQ(serviceLog().contains(QStringLiteral("⚠️ [AutoLogUpload] configBox initialized биш байна - 'public' ашиглана")),
                  c.warned);
    }
}

// The file is split at line ends, so a final line end adds one empty piece. With more than 1000
// pieces the last 1000 are kept; with 1000 or fewer the file is emptied.
TEST_F(AutoLogUploadTest, ASuccessfulUploadStoresItsTimeAndKeepsTheLastThousandPieces)
{
    struct Case {
        const char* name;
        QByteArray content;
        QByteArray kept;
        QString message;
    };
    const QByteArray thousand = linesOf(1000, 119);
    const QByteArray nineHundredNinetyNine = linesOf(999, 119);
    QByteArray unended = linesOf(1499, 119) + "tail without a line end";
    const QList<Case> cases = {
        {"1000 lines ending with a line end are 1001 pieces", thousand, thousand.mid(120),
         QStringLiteral("📋 [AutoLogUpload] Лог файл цэвэрлэгдлээ - 1001 -> 1000 мөр")},
        {"999 lines are emptied", nineHundredNinetyNine, QByteArray(),
         QStringLiteral("📋 [AutoLogUpload] Лог файл бүтнээр цэвэрлэгдлээ")},
        {"a last line without a line end", unended, unended.mid(500 * 120),
         QStringLiteral("📋 [AutoLogUpload] Лог файл цэвэрлэгдлээ - 1500 -> 1000 мөр")},
    };
    storeConfig(configMap(true, 3, std::nullopt));
    runTask(uploads->initialize());
    // Otherwise the ten minutes added for each case would also set off the scheduled run, which is
    // due as no upload time is stored.
    uploads->stopAutoUpload();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.content);
        clearLog();
        clock.advance(10min);

        runOnce();

        EXPECT_EQ(fileContent(), c.kept);
        const QStringList log = serviceLog();
        ASSERT_GE(log.size(), 2);
        // The trim is reported just before the last line of the run.
        EXPECT_EQ(log[log.size() - 2], c.message);
        // Only the upload time may change; the flag and the interval are written back as they were
        // read.
        ValueMap expected;
        expected.insert(QStringLiteral("enabled"), Value(true));
        expected.insert(QStringLiteral("interval_hours"), Value(qint64(3)));
        expected.insert(QStringLiteral("last_upload"), Value(clock.now().toIso8601()));
        EXPECT_EQ(storedConfig(), Value(expected));
        EXPECT_EQ(uploads->config().lastUpload, clock.now());
    }
}

// The upload itself succeeds here and only the trim afterwards fails. The log must then stay
// complete, since the shortened copy replaces it only when written in full.
TEST_F(AutoLogUploadTest, ATrimThatCannotBeSavedLeavesTheFileWholeAndSaysSo)
{
    struct Case {
        const char* name;
        QString file;
        bool limitFileSize = false;
    };
    // The kept part is written to a file beside the log, named after it with a suffix, which
    // then takes the log's place. Both faults hold whoever runs the test, root included.
    QList<Case> cases = {{"the kept part cannot be written whole", m_dir.file(QStringLiteral("big_log.txt")), true}};
    // 250 characters are a valid file name, but the 7 of a suffix make 257, more than the 255 that
    // common file systems allow. The probe below adds the case only where such a name is indeed
    // refused.
    const QString longName = m_dir.file(QString(250, QLatin1Char('l')));
    if (QFile sibling(longName + QStringLiteral(".abcdef")); !sibling.open(QIODevice::WriteOnly))
        cases.append({"the name of the file beside it is too long", longName});
    else
        sibling.remove();
    const QByteArray content = linesOf(1500, 999); // the kept part is 1 MB
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // writeFile() and fileContent() work on this path, so it has to change together with the
        // service. The signal spy is not moved to the new service, which does no harm as runOnce()
        // waits for the task itself.
        uploaded = c.file;
        uploads = std::make_unique<AutoLogUploadService>(uploaded);
        writeFile(content);
        clearLog();
        {
            // The limit applies to the whole process, so it covers the run alone. The 1.5 MB log
            // has to be written before it, while the kept part of 999,000 bytes does not fit into
            // 524,288.
            std::optional<FileSizeLimit> limit;
            if (c.limitFileSize)
                limit.emplace(512 * 1024);
            runOnce();
        }

        EXPECT_EQ(uploadRequests().size(), 1);
        backend.clearRequests();
        EXPECT_EQ(fileContent(), content);
        const QString fileName = QFileInfo(c.file).fileName();
        EXPECT_EQ(QDir(m_dir.applicationSupport()).entryList({fileName + QLatin1Char('*')}, QDir::Files),
                  QStringList{fileName})
            << "no partial copy is left behind";
        const QStringList log = serviceLog();
        ASSERT_GE(log.size(), 2);
        EXPECT_TRUE(log[log.size() - 2].startsWith(QStringLiteral("❌ [AutoLogUpload] Лог файл цэвэрлэхэд алдаа: ")))
            << logDump();
    }
}

// Only status 200 counts as success: even a 201 leaves the file untrimmed and the old upload time
// in place, so the upload remains due.
TEST_F(AutoLogUploadTest, ARefusedUploadChangesNothing)
{
    const QByteArray content = linesOf(1500, 119);
    const Value before = configMap(true, 2, clock.now() - 5h);
    storeConfig(before);
    runTask(uploads->initialize());
    // Keeps the overdue scheduled run from interfering with the uploads started by hand.
    uploads->stopAutoUpload();
    for (int status : {201, 400, 500}) {
        SCOPED_TRACE(status);
        writeFile(content);
        backend.overrideReply("POST", QStringLiteral("/upload_file"), fake::Reply::json("{}", status));
        clearLog();

        runOnce();

        EXPECT_EQ(fileContent(), content);
        EXPECT_EQ(storedConfig(), before);
        EXPECT_EQ(serviceLog().last(), QStringLiteral("❌ [AutoLogUpload] Лог файл илгээхэд алдаа гарлаа"));
    }
}

TEST_F(AutoLogUploadTest, ARunIsSkippedWhileBusyOfflineOrWithoutAFile)
{
    writeFile(linesOf(1500, 119));
    // The delayed answer holds the first upload open long enough for a second run to meet it.
    backend.overrideReply("POST", QStringLiteral("/upload_file"), fake::Reply{200, "{}", "application/json", 300ms});
    clearLog();
    // Runs up to its first wait before returning, so the service is busy by the next line.
    QCoro::Task<> first = uploads->performAutoUpload();
    EXPECT_TRUE(uploads->isBusy());
    // Returns without sending; the single request counted below belongs to the first run.
    runOnce(); // a tick meanwhile
    EXPECT_EQ(serviceLog().last(), QStringLiteral("⏳ [AutoLogUpload] Upload хийгдэж байгаа тул алгасав"));
    runTask(std::move(first));
    EXPECT_EQ(uploadRequests().size(), 1);
    EXPECT_FALSE(uploads->isBusy());

    network.report({ConnectionKind::none});
    // The first upload has trimmed the file, so it is written in full again and only the missing
    // network can stop this run.
    writeFile(linesOf(1500, 119));
    clearLog();
    runOnce();
    EXPECT_EQ(serviceLog(), (QStringList{QStringLiteral("📤 [AutoLogUpload] Автоматик upload эхэлж байна..."),
                                         QStringLiteral("⚠️ [AutoLogUpload] Network холболт байхгүй байна")}));

    // Back online, so that the missing file is the reason for the next skip.
    network.report({ConnectionKind::wifi});
    QFile::remove(uploaded);
    clearLog();
    runOnce();
    EXPECT_EQ(serviceLog().last(), QStringLiteral("ℹ️ [AutoLogUpload] Лог файл олдсонгүй"));
    // The count has not grown since the first upload: neither skipped run sent anything.
    EXPECT_EQ(uploadRequests().size(), 1);
    EXPECT_FALSE(uploads->isBusy());
}

// Stands outside the fixture, as it needs the store to be absent. Initialization then does not
// fail: it warns once, leaves the upload off and keeps the interval of 6 hours.
TEST(AutoLogUploadService, WithoutARegisteredStoreTheDefaultsApply)
{
    TempAppDir dir;
    getIt.unregister<StorageService>();
    AutoLogUploadService uploads;
    runTask(uploads.initialize());
    EXPECT_FALSE(uploads.config().enabled);
    EXPECT_EQ(uploads.config().interval, 6h);
    EXPECT_EQ(logMessagesWith(QStringLiteral("[AutoLogUpload]")),
              (QStringList{QStringLiteral("⚠️ [AutoLogUpload] StorageService бүртгэгдээгүй байна"),
                           QStringLiteral("📤 [AutoLogUpload] Автоматик лог upload идэвхгүй байна")}));
}
