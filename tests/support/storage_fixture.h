#pragma once

#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/log/log_writer.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/box_codecs.h"
#include "foundation/store/hive_manager.h"
#include "utilities/protector.h"

#include "support/run_task.h"
#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace zarv {

/// Keys in test output: 12, "abc".
inline void PrintTo(const BoxKey& key, std::ostream* out)
{
    *out << key.debugText().toStdString();
}

} // namespace zarv

namespace zarv::test {

/// One line of the log file: its level ("INFO", "WARNING", "ERROR" for the level form,
/// "service INFO" and "service ERROR" for LogService::i and ::e) and its message.
struct LogLine {
    QString level;
    QString message;
};

/// The lines of the application-support log file, once everything queued is written.
inline QList<LogLine> logLines()
{
    LogWriter::instance().drain();
    QFile file(LogWriter::defaultLogFilePath());
    QList<LogLine> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype stamp = line.indexOf(QStringLiteral("] "));
        const QString rest = line.mid(stamp + 2);
        if (rest.startsWith(QLatin1Char('['))) {
            const qsizetype close = rest.indexOf(QStringLiteral("] "));
            lines.append({rest.mid(1, close - 1), rest.mid(close + 2)});
        } else {
            const qsizetype colon = rest.indexOf(QStringLiteral(": "));
            lines.append({QStringLiteral("service ") + rest.left(colon), rest.mid(colon + 2)});
        }
    }
    return lines;
}

/// The messages of the log lines that contain `part`, in file order.
inline QStringList logMessagesWith(const QString& part)
{
    QStringList messages;
    for (const LogLine& line : logLines())
        if (line.message.contains(part))
            messages.append(line.message);
    return messages;
}

/// "LEVEL message" of every log line, for readable failure output.
inline std::string logDump()
{
    QString text;
    for (const LogLine& line : logLines())
        text += line.level + QLatin1Char(' ') + line.message + QLatin1Char('\n');
    return text.toStdString();
}

/// A record store in a temporary application-support folder, with HiveManager pointed at it,
/// an adapter registry holding the application's adapters (tests may add their own before
/// the service is made) and a LogService in the service locator.
class StorageFixture : public ::testing::Test {
protected:
    StorageFixture()
        : m_registry(std::make_shared<AdapterRegistry>())
        , m_store(std::make_shared<BoxStore>(m_dir.applicationSupport(),
                                             std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir()))))
    {
        const auto registered = HiveManager::registerRecordAdapters(*m_registry);
        EXPECT_TRUE(registered.ok()) << registered.error().message.toStdString();
        HiveManager::setStore(m_store);
        getIt.registerSingleton<LogService>(std::make_shared<LogService>());
    }
    ~StorageFixture() override
    {
        getIt.unregister<StorageService>();
        getIt.unregister<LogService>();
        HiveManager::setStore(nullptr);
    }

    SharedRegistry registry() const { return m_registry; }
    BoxStore& store() { return *m_store; }
    /// The service, made on first use over the fixture's store and registry.
    StorageService& service()
    {
        if (!m_service)
            m_service = std::make_shared<StorageService>(m_store, m_registry);
        return *m_service;
    }
    /// The service as shared with the objects under test, made on first use.
    std::shared_ptr<StorageService> sharedService()
    {
        service();
        return m_service;
    }
    /// Runs init and expects it to succeed.
    void initService()
    {
        const StoreStatus done = runTask(service().init());
        ASSERT_TRUE(done.ok()) << done.error().message.toStdString() << "\n" << logDump();
    }
    /// Makes the service the one of the service locator.
    void registerService()
    {
        service();
        getIt.registerSingleton<StorageService>(m_service);
    }

    /// Stores `value` under `key` of the box `name` before the service opens it, through an
    /// open without a record type; the box is closed again.
    void plant(const QString& name, const BoxKey& key, const Value& value) { plantAll(name, {{key, value}}); }
    void plantAll(const QString& name, std::vector<std::pair<BoxKey, Value>> entries)
    {
        auto box = m_store->open(name, anyValueCodec(m_registry));
        ASSERT_TRUE(box.ok()) << box.error().message.toStdString();
        const StoreStatus stored = box.value()->putMany(std::move(entries));
        ASSERT_TRUE(stored.ok()) << stored.error().message.toStdString();
        box.value()->close();
    }
    /// Stores raw bytes (tag and payload as the value codec writes them) under `key`; the box
    /// may hold entries that no codec but the raw one reads.
    void plantBytes(const QString& name, const BoxKey& key, const QByteArray& bytes) { plantAllBytes(name, {{key, bytes}}); }
    void plantAllBytes(const QString& name, std::vector<std::pair<BoxKey, QByteArray>> entries)
    {
        auto box = m_store->open(name, rawCodec());
        ASSERT_TRUE(box.ok()) << box.error().message.toStdString();
        ASSERT_TRUE(box.value()->putMany(std::move(entries)).ok());
        box.value()->close();
    }
    /// The stored bytes of every entry of the box `name`, read raw by a separate store.
    std::map<BoxKey, QByteArray> rawEntries(const QString& name) const
    {
        BoxStore reader(m_dir.applicationSupport(), std::shared_ptr<Protector>(createPlatformProtector(protectorKeyDir())));
        auto box = reader.open(name, rawCodec());
        EXPECT_TRUE(box.ok()) << box.error().message.toStdString();
        return box.ok() ? box.value()->entries() : std::map<BoxKey, QByteArray>();
    }

    TempAppDir m_dir;
    std::shared_ptr<AdapterRegistry> m_registry;
    std::shared_ptr<BoxStore> m_store;
    std::shared_ptr<StorageService> m_service;
};

} // namespace zarv::test
