/*
 * Checks how printer history, last used printer and configuration survive in a preference file
 * inside a temporary folder. Calls go through ConfigManager, and results are read back through the
 * same manager, through a second one over the same file, or straight from the store's keys. The
 * later tests damage a single value, the file's place or the whole file, to show how far each
 * failure spreads.
 */
#include "backend/printer/config_manager.h"

#include "support/run_task.h"
#include "support/storage_fixture.h"
#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace zarv::zarvpos_printer;
using zarv::test::runTaskOrThrow;

namespace {

// Sets only id and name; everything else, the connection type included, stays at the defaults of
// PrinterDevice.
PrinterDevice usbPrinter(const QString& id)
{
    PrinterDevice device;
    device.id = id;
    device.name = id;
    return device;
}

class ConfigManagerTest : public ::testing::Test {
protected:
    QString prefsPath() const { return m_dir.file(QStringLiteral("zarvpos_preferences.json")); }
    // Shared with the manager, so a test can put raw text under a key and the manager reads
    // exactly that.
    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>();
    ConfigManager manager{store};

private:
    // Members are built in the order declared, so store and manager exist before this folder does.
    // The file is opened later, by a test's first calls.
    zarv::test::TempAppDir m_dir;
};

QStringList ids(const QList<PrinterDevice>& devices)
{
    QStringList out;
    for (const PrinterDevice& device : devices)
        out << device.id;
    return out;
}

} // namespace

TEST_F(ConfigManagerTest, HistoryKeepsTheNewestTenWithoutDuplicates)
{
    // Eleven printers for ten places: P1, the oldest, falls out.
    for (int i = 1; i <= 11; ++i)
        runTaskOrThrow(manager.addPrinterToHistory(usbPrinter(QStringLiteral("P%1").arg(i))));
    QList<PrinterDevice> history = runTaskOrThrow(manager.getPrinterHistory());
    EXPECT_EQ(ids(history), QStringList({"P11", "P10", "P9", "P8", "P7", "P6", "P5", "P4", "P3", "P2"}));

    // P5 is already listed, so it moves to the front. The list does not grow, and P2 at the end
    // keeps its place.
    runTaskOrThrow(manager.addPrinterToHistory(usbPrinter(QStringLiteral("P5"))));
    history = runTaskOrThrow(manager.getPrinterHistory());
    EXPECT_EQ(ids(history), QStringList({"P5", "P11", "P10", "P9", "P8", "P7", "P6", "P4", "P3", "P2"}));

    // A second manager over the same file reads what was written, and the last used printer.
    ConfigManager reader(std::make_shared<PreferenceStore>(prefsPath()));
    EXPECT_EQ(ids(runTaskOrThrow(reader.getPrinterHistory())).size(), 10);
    runTaskOrThrow(manager.setLastUsedPrinter(QStringLiteral("P5"), PrinterType::thermal));
    // A fresh store shows what is really on disk; the key ends in the printer type's name.
    PreferenceStore raw(prefsPath());
    raw.open();
    EXPECT_EQ(raw.getString(QStringLiteral("last_used_thermal")), QStringLiteral("P5"));
}

TEST_F(ConfigManagerTest, AnUnreadableHistoryEntryIsSkippedNotTheWholeHistory)
{
    runTaskOrThrow(manager.initialize());
    // "wifi" is no known connection type, so B is dropped while its neighbours stay. The log
    // counts entries from 0, which makes B entry 1.
    ASSERT_TRUE(store->setString(QStringLiteral("zarvpos_printer_history"),
                                 QStringLiteral(R"([{"id":"A","name":"A","type":"thermal","connectionType":"usb"},)"
                                                R"({"id":"B","name":"B","type":"thermal","connectionType":"wifi"},)"
                                                R"({"id":"C","name":"C","type":"label","connectionType":"network"}])")));
    EXPECT_EQ(ids(runTaskOrThrow(manager.getPrinterHistory())), QStringList({"A", "C"}));
    EXPECT_EQ(zarv::test::logMessagesWith(QStringLiteral("history entry 1, skipped")).size(), 1) << zarv::test::logDump();

    // Text that is no JSON at all gives an empty history, not an exception.
    ASSERT_TRUE(store->setString(QStringLiteral("zarvpos_printer_history"), QStringLiteral("{broken")));
    EXPECT_TRUE(runTaskOrThrow(manager.getPrinterHistory()).isEmpty());
}

TEST_F(ConfigManagerTest, ConfigurationRoundTripAndARefusedWrite)
{
    // Before the first save there is no configuration, which differs from one with default values.
    EXPECT_EQ(runTaskOrThrow(manager.loadConfig()), std::nullopt);
    PrinterConfig config;
    config.mainPrinterId = QStringLiteral("XP-80");
    ASSERT_TRUE(runTaskOrThrow(manager.saveConfig(config)));
    EXPECT_EQ(runTaskOrThrow(manager.loadConfig()), config);

    // The file's place taken by a folder: nothing can be written any more.
    ASSERT_TRUE(QFile::remove(prefsPath()));
    ASSERT_TRUE(QDir().mkdir(prefsPath()));
    PrinterConfig other = config;
    other.mainPrinterId = QStringLiteral("Other");
    // A failed write is reported as false, and the earlier configuration stays in force. The
    // history likewise does not keep a printer it could not store.
    EXPECT_FALSE(runTaskOrThrow(manager.saveConfig(other)));
    EXPECT_EQ(runTaskOrThrow(manager.loadConfig()), config);
    runTaskOrThrow(manager.addPrinterToHistory(usbPrinter(QStringLiteral("P1"))));
    EXPECT_TRUE(runTaskOrThrow(manager.getPrinterHistory()).isEmpty());
}

TEST_F(ConfigManagerTest, AStoreThatCannotBeReadFailsToOpen)
{
    QFile file(prefsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json");
    file.close();
    EXPECT_THROW(runTaskOrThrow(manager.initialize()), PreferenceStoreError);
    // Loading without a successful initialize tries to open the store itself, so it fails in the
    // same way.
    EXPECT_THROW(runTaskOrThrow(manager.loadConfig()), PreferenceStoreError);
}
