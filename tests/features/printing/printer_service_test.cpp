/*
 * Checks how PrinterService turns a stored configuration into a usable printer, and how
 * PaymentService keeps its settings. The fixture sets up storage, and a test plants the older
 * configuration in the printer box before it builds the service over a printing double and a
 * scripted Bluetooth stack. Retry waits run on a manual clock, so time passes just when a test
 * advances it. Outcomes are read from the return value, the number of connection attempts, the
 * toasts, the log and the box itself.
 */
#include "backend/domain/payment_service.h"
#include "backend/printing/printer_service.h"

#include "support/kit_driver.h"
#include "support/printing_support.h"
#include "support/run_task.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zarv;
using namespace std::chrono_literals;
using zarv::test::PrintingDouble;
using zarv::test::runTaskOrThrow;

namespace {

/// A Bluetooth stack with one paired printer whose connection answers `answers` in turn, or
/// raises as Windows does when `raises`.
class PairedBluetooth final : public BluetoothThermalPrinting {
public:
    QString paired = QStringLiteral("00:11:22:AA:BB:CC");
    bool raises = true;
    QList<bool> answers;
    int attempts = 0;

    QCoro::Task<QList<BluetoothDevice>> pairedDevices() override
    {
        co_return QList<BluetoothDevice>{{QStringLiteral("BT printer"), paired}};
    }
    QCoro::Task<bool> connect(QString) override
    {
        // Counted before the raise, so failed attempts are included.
        ++attempts;
        if (raises)
            throw std::runtime_error("PlatformException(connect, no Bluetooth connection here)");
        // Once the planted answers are used up the connection answers false.
        co_return answers.isEmpty() ? false : answers.takeFirst();
    }
};

class PrinterServiceTest : public test::StorageFixture {
protected:
    void SetUp() override
    {
        initService();
        registerService();
    }
    void store(const zarv::PrinterConfig& legacy)
    {
        // A failed ASSERT in a helper leaves just the helper; the test goes on.
        ASSERT_TRUE(service().printerBox()->put(BoxKey(QStringLiteral("PRINTER_CONFIG")), legacy).ok());
    }
    std::unique_ptr<PrinterService> make()
    {
        return std::make_unique<PrinterService>(sharedService(), printing, bluetooth, std::make_shared<KitUserPrompts>());
    }
    /// Runs `task` through its waits on the manual clock, no further (toasts expire on it).
    template<typename T>
    T throughWaits(QCoro::Task<T> task)
    {
        // The cap of 200 steps is 20 s on the manual clock, so a task that never finishes cannot
        // hang the loop.
        for (int step = 0; step < 200 && !task.isReady(); ++step)
            clock.advance(100ms);
        return runTaskOrThrow(std::move(task));
    }

    // scopedClock is built from clock, so clock has to be declared first.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    test::KitWindow window;
    std::shared_ptr<PrintingDouble> printing = std::make_shared<PrintingDouble>();
    std::shared_ptr<PairedBluetooth> bluetooth = std::make_shared<PairedBluetooth>();
};

} // namespace

TEST(PrinterServiceNames, SimilarNames)
{
    struct Case {
        const char* a;
        const char* b;
        bool similar;
    };
    // Whole names match whatever their case and whether they use "_" or "-". A partial match is
    // stricter: "XP" is found in "Office XP-80", but "xp" is not found in "XP-80".
    const Case cases[] = {
        {"xp_80", "XP-80", true},     {"XP-80", "xp-80", true},       {"XP-80 (USB)", "XP-80", true},
        {"XP", "Office XP-80", true}, {"Kitchen", "XP-80", false},    {"xp", "XP-80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(PrinterService::isSimilarPrinterName(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.similar);
    }
}

TEST_F(PrinterServiceTest, StoredUsbNamesResolveToSystemPrinters)
{
    struct Case {
        const char* name;
        QStringList system;
        QString stored;
        std::optional<QString> found;
    };
    // The first case lists the similar xp_80 ahead of the exact XP-80, so taking the first
    // likeness would fail it.
    const Case cases[] = {
        {"exact before similar", {"xp_80", "XP-80"}, "XP-80", QStringLiteral("XP-80")},
        {"similar", {"Kitchen", "xp_80"}, "XP-80", QStringLiteral("xp_80")},
        {"nothing alike: the first", {"Kitchen", "Bar"}, "XP-80", QStringLiteral("Kitchen")},
        {"no system printer", {}, "XP-80", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The double is shared by the cases, so the printers of the previous one have to go.
        printing->printers.clear();
        for (const QString& name : c.system)
            printing->printers.append({name});
        store(zarv::PrinterConfig{.usbPrinterName = c.stored, .secondUsbPrinter = "Bar"});
        auto printers = make();
        printers->init();
        runTaskOrThrow(printers->resolveUsbPrinters());
        EXPECT_EQ(printers->mainSystemPrinter() ? std::optional(printers->mainSystemPrinter()->name) : std::nullopt, c.found);
        // Falling back to another printer leaves the stored name alone, so XP-80 is found again
        // once the system lists it.
        EXPECT_EQ(printers->printerConfig().usbPrinterName, c.stored);
    }
    EXPECT_EQ(bluetooth->attempts, 0);
    EXPECT_TRUE(window.toastMessages().isEmpty());
}

TEST_F(PrinterServiceTest, ABluetoothPrinterAtStartUpIsTriedThreeTimes)
{
    store(zarv::PrinterConfig{.bluetoothDevice = "00:11:22:AA:BB:CC"});
    auto printers = make();
    EXPECT_FALSE(throughWaits(printers->setConnect(QStringLiteral("00:11:22:AA:BB:CC"))));
    EXPECT_EQ(bluetooth->attempts, 3);
    // The platform's own text is English: the log has it, the cashier reads the sentences.
    EXPECT_EQ(window.toastMessages(),
              QStringList({"Принтертэй холбогдож чадсангүй. Принтер асаалттай эсэхийг шалгаад дахин оролдоно уу!", "Холболт амжилтгүй"}));
    // Three attempts raised, yet two log entries hold the text.
    EXPECT_EQ(logMessagesWith(QStringLiteral("PlatformException(connect, no Bluetooth connection here)")).size(), 2);

    // init starts the same reconnection without waiting for it.
    bluetooth->attempts = 0;
    printers->init();
    // init has returned by now; ten seconds on the manual clock carry the reconnection through its
    // waits.
    for (int i = 0; i < 10; ++i)
        clock.advance(1s);
    EXPECT_EQ(bluetooth->attempts, 3);
}

TEST_F(PrinterServiceTest, BluetoothAnswersFalseOrConnectsOrIsNotPaired)
{
    store(zarv::PrinterConfig{.usbPrinterName = "XP-80"});
    auto printers = make();
    printers->init();

    bluetooth->raises = false;
    EXPECT_FALSE(throughWaits(printers->setConnect(QStringLiteral("00:11:22:AA:BB:CC"))));
    EXPECT_EQ(bluetooth->attempts, 3);
    // A connection that answers false ends on this sentence, while one that raises ends on the
    // shorter failure message.
    EXPECT_EQ(window.toastMessages().last(),
              QStringLiteral("Принтертэй холбогдож чадсангүй. Принтер асаалттай эсэхийг шалгаад дахин оролдоно уу!"));

    bluetooth->attempts = 0;
    // The second answer is true, so the third attempt is not made.
    bluetooth->answers = {false, true};
    EXPECT_TRUE(throughWaits(printers->setConnect(QStringLiteral("00:11:22:AA:BB:CC"))));
    EXPECT_EQ(bluetooth->attempts, 2);
    EXPECT_EQ(window.toastMessages().last(), QStringLiteral("Bluetooth принтер холбогдлоо"));
    // Read straight from the box: the new address is saved next to the USB name, which must
    // survive, and the configuration in memory has to agree with it.
    const auto stored = service().printerBox()->get(BoxKey(QStringLiteral("PRINTER_CONFIG")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bluetoothDevice, QStringLiteral("00:11:22:AA:BB:CC"));
    EXPECT_EQ(stored->usbPrinterName, QStringLiteral("XP-80"));
    EXPECT_EQ(printers->printerConfig(), *stored);

    bluetooth->attempts = 0;
    EXPECT_FALSE(throughWaits(printers->setConnect(QStringLiteral("66:77:88:99:AA:BB"))));
    // The address is looked up among the paired devices first, so an unknown one costs no
    // connection attempt.
    EXPECT_EQ(bluetooth->attempts, 0);
    EXPECT_EQ(window.toastMessages().last(), QStringLiteral("Холболт амжилтгүй"));
    EXPECT_EQ(logMessagesWith(QStringLiteral("Printer device not found in paired devices")).size(), 1);
}

TEST_F(PrinterServiceTest, PaymentConfigurationDefaultsAndReplacement)
{
    PaymentService payments(sharedService());
    EXPECT_EQ(payments.paymentConfig(), PaymentConfigModel{});
    // Asked twice because reading the defaults must not store them; the box is still empty
    // afterwards.
    EXPECT_EQ(payments.paymentConfig(), PaymentConfigModel{});
    EXPECT_TRUE(service().paymentConfigBox()->isEmpty());

    PaymentConfigModel config;
    config.printCustomerCopy = true;
    runTaskOrThrow(payments.updatePaymentConfig(config));
    EXPECT_EQ(payments.paymentConfig(), config);
    // The update replaces the single entry rather than adding one.
    EXPECT_EQ(service().paymentConfigBox()->count(), 1);
    runTaskOrThrow(payments.onInit());

    // With the box closed the write fails, and the error has to reach the caller.
    service().paymentConfigBox()->close();
    EXPECT_THROW(runTaskOrThrow(payments.updatePaymentConfig(config)), std::runtime_error);
}
