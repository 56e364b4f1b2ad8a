/*
 * Runs PrinterServiceWrapper over a real ZarvposPrinter whose system printing is a double, and
 * follows a widget from capture to the job the double records. The usual order is to configure the
 * printers, connect them so that they enter the history, and then print; several tests stop
 * partway to see which error comes up. The wrapper is made on first use, so stored settings and
 * history must be planted before that. Failures are caught whole, so that their kind, message,
 * cause and context can be compared. The last two tests check that captured text is really drawn.
 */
#include "backend/printing/printer_service_wrapper.h"

#include "backend/printer/method_channel.h"
#include "backend/printer/pax_adapter.h"
#include "backend/printing/print_page.h"
#include "backend/printing/printer_service_exception.h"

#include "support/printing_support.h"
#include "support/run_task.h"
#include "support/storage_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QTest>

using namespace zarv;
using zarv::test::PrintingDouble;
using zarv::test::runTaskOrThrow;
using zarvpos_printer::ConnectionType;
using zarvpos_printer::PaperSize;
using zarvpos_printer::PrinterDevice;
using zarvpos_printer::ZarvposPrinter;
using PackageConfig = zarvpos_printer::PrinterConfig;

namespace {

/// A layout of `size` logical pixels: a frame along its edges and a block of "text".
class FramedLayout : public QWidget {
public:
    // The fixed size settles the size of the capture, on which the expected page heights rest.
    explicit FramedLayout(QSize size) { setFixedSize(size); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QPen(Qt::black, 2));
        // A 2 px pen is centred on its line, so the inset of 1 px puts the left edge on columns 0
        // and 1. The frame is whole and touches all four edges, which leaves no white margin to
        // trim.
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
        painter.fillRect(QRect(20, 20, width() / 2, 10), Qt::black);
    }
};

class PrinterServiceWrapperTest : public test::StorageFixture {
protected:
    void SetUp() override
    {
        initService();
        registerService();
    }

    /// The facade under test, made over the double once the test has planted what it needs.
    PrinterServiceWrapper& wrapper()
    {
        // The first call settles what the wrapper finds in storage as it starts; later calls
        // return the same object.
        if (!m_wrapper)
            m_wrapper = std::make_unique<PrinterServiceWrapper>(printer, sharedService());
        return *m_wrapper;
    }
    /// The printers XP-80 (main, mm80), Kitchen-58 (kitchen, mm60) and the label paper mm48.
    void configureThree()
    {
        runTaskOrThrow(wrapper().configurePrinters({.mainPrinterId = "XP-80",
                                             .mainPrinterName = "XP-80",
                                             .mainPaperSize = PaperSize::mm80,
                                             .kitchenPrinterId = "Kitchen-58",
                                             .kitchenPrinterName = "Kitchen-58",
                                             .kitchenPaperSize = PaperSize::mm60,
                                             .labelPrinterId = "Label",
                                             .labelPaperSize = PaperSize::mm48}));
        // Connecting puts a printer into the history, where printImage looks it up. "Label" is not
        // connected, because labels go out on the main printer.
        ASSERT_TRUE(runTaskOrThrow(wrapper().connectPrinter(QStringLiteral("XP-80"))));
        ASSERT_TRUE(runTaskOrThrow(wrapper().connectPrinter(QStringLiteral("Kitchen-58"))));
    }
    // The key is a parameter because older settings may lie under either of two keys.
    void plantLegacy(const QString& key, const zarv::PrinterConfig& legacy)
    {
        ASSERT_TRUE(service().printerBox()->put(BoxKey(key), legacy).ok());
    }
    // Writes the history through a store of its own, as an earlier run would have left it. The
    // tests call it before their first wrapper().
    void plantHistory(const QString& json)
    {
        zarvpos_printer::PreferenceStore store;
        store.open();
        ASSERT_TRUE(store.setString(QStringLiteral("zarvpos_printer_history"), json));
    }

    // These are the printers the system lists; being listed does not yet put them into the
    // history.
    std::shared_ptr<PrintingDouble> printing =
        std::make_shared<PrintingDouble>(QStringList{QStringLiteral("XP-80"), QStringLiteral("Kitchen-58")});
    std::shared_ptr<ZarvposPrinter> printer = std::make_shared<ZarvposPrinter>(printing);
    FramedLayout layout{QSize(576, 1000)};

private:
    std::unique_ptr<PrinterServiceWrapper> m_wrapper;
};

/// The print-path exception a task raised, if any, kept whole (its kind included).
class Raised {
public:
    explicit Raised(std::exception_ptr error) : m_error(std::move(error))
    {
        if (!m_error)
            return;
        try {
            std::rethrow_exception(m_error);
        } catch (const PrinterServiceException& error) {
            m_exception = &error; // owned by m_error
        } catch (...) {
        }
    }
    // False when nothing was raised and also when the exception was of another type. Tests must
    // assert on it before they use -> or *, which would otherwise follow a null pointer.
    explicit operator bool() const { return m_exception != nullptr; }
    const PrinterServiceException* operator->() const { return m_exception; }
    const PrinterServiceException& operator*() const { return *m_exception; }

private:
    std::exception_ptr m_error;
    const PrinterServiceException* m_exception = nullptr;
};

// Runs the task to its end and hands back what it threw. The task is taken by value and moved on,
// so it is used up here.
template<typename Task>
Raised raised(Task task)
{
    try {
        runTaskOrThrow(std::move(task));
    } catch (...) {
        return Raised(std::current_exception());
    }
    return Raised(nullptr);
}

} // namespace

TEST_F(PrinterServiceWrapperTest, PrintImageFailsInTheOrderOfItsChecks)
{
    {
        SCOPED_TRACE("no layout");
        // Nothing is configured yet either, so this message shows that the layout is checked
        // before the configuration.
        const auto error = raised(wrapper().printImage(nullptr, QStringLiteral("1"), false, true));
        ASSERT_TRUE(error);
        // The cast gives null for any other kind of exception, so this checks the class and not
        // just the text.
        EXPECT_NE(dynamic_cast<const PrintOperationException*>(&*error), nullptr);
        EXPECT_EQ(error->message(), QStringLiteral("Failed to get RenderObject from GlobalKey"));
        EXPECT_EQ(error->contextValue(QStringLiteral("labelPrint")), QVariant(true));
        EXPECT_EQ(error->contextValue(QStringLiteral("isSecondPrinter")), QVariant(false));
    }
    {
        SCOPED_TRACE("no configuration");
        const auto error = raised(wrapper().printImage(&layout));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), QStringLiteral("No printer configuration found"));
        EXPECT_EQ(error->toString(), QStringLiteral("PrinterServiceException: No printer configuration found\n"
                                                    "Context: {isSecondPrinter: false}"));
    }
    // With a kitchen printer alone, a configuration exists but has no main printer id. That gets
    // the next print past the previous check and no further.
    runTaskOrThrow(wrapper().configurePrinters({.kitchenPrinterId = "Kitchen-58", .kitchenPrinterName = "Kitchen-58"}));
    {
        SCOPED_TRACE("no main printer id");
        const auto error = raised(wrapper().printImage(&layout));
        ASSERT_TRUE(error);
        EXPECT_NE(dynamic_cast<const PrinterConfigurationException*>(&*error), nullptr);
        EXPECT_EQ(error->message(), QStringLiteral("No printer ID configured"));
    }
    {
        SCOPED_TRACE("the kitchen printer is not registered");
        // The system lists Kitchen-58 and the configuration names it, but it was never connected,
        // so the history has no entry for it.
        const auto error = raised(wrapper().printImage(&layout, std::nullopt, true));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), QStringLiteral("Printer not found in history. Please reconnect in Settings"));
        EXPECT_EQ(error->contextValue(QStringLiteral("printerId")), QVariant(QStringLiteral("Kitchen-58")));
        EXPECT_EQ(error->contextValue(QStringLiteral("isSecondPrinter")), QVariant(true));
    }
    // The checks all come before printing: no job has reached the double.
    EXPECT_TRUE(printing->calls.isEmpty());
}

TEST_F(PrinterServiceWrapperTest, EachRolePrintsOnItsPrinterAndPaper)
{
    configureThree();
    struct Case {
        const char* name;
        std::optional<QString> billNo;
        bool isSecondPrinter;
        bool labelPrint;
        QString printer;
        QString jobName;
        // The width of the job's media, which can exceed the printable width: 60 mm against 56 for
        // the kitchen and 48 against 44 for the label. For the receipt both are 72.
        double mediaWidthMm;
    };
    const Case cases[] = {
        {"receipt", QStringLiteral("42"), false, false, "XP-80", "ZarvPOS #42", 72},
        {"kitchen ticket", std::nullopt, true, false, "Kitchen-58", "Print Job", 60},
        {"label on the main printer", QStringLiteral("7"), false, true, "XP-80", "ZarvPOS #7", 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The double keeps its calls from case to case; without this, calls[0] would be the job of
        // the first one.
        printing->calls.clear();
        EXPECT_TRUE(runTaskOrThrow(wrapper().printImage(&layout, c.billNo, c.isSecondPrinter, c.labelPrint)));
        ASSERT_EQ(printing->calls.size(), 1);
        const test::PrintCall& call = printing->calls[0];
        EXPECT_EQ(call.printer, c.printer);
        EXPECT_EQ(call.jobName, c.jobName);
        EXPECT_NEAR(call.format.widthMm(), c.mediaWidthMm, 1e-9);
        // 576 × 1,000 px brought to 8 px per mm of the printable width, whole pixels high, on
        // a page of the whole points the PDF holds.
        const double printable = c.labelPrint ? 44 : c.isSecondPrinter ? 56 : 72;
        // A label's page ends at the first whole point past the picture, so that its bottom
        // border is on the page; a roll's at the nearest.
        const double pictureMm = std::round(1000.0 * printable / 72) / 8;
        // The label picture is 1000 × 44 / 72 = 611 px or 76.375 mm high, which is 216.5 points.
        // The nearest whole point, 216, would cut into the bottom border, so the page takes 217.
        if (c.labelPrint) {
            EXPECT_GE(call.format.heightMm(), pictureMm);
            EXPECT_LT(call.format.heightMm(), pictureMm + 1.5 / zarvpos_printer::PageFormat::kPointsPerMm);
        } else {
            // The receipt's 125 mm are 354.33 points and become 354; the kitchen ticket's 97.25 mm
            // are 275.67 and become 276.
            EXPECT_NEAR(call.format.heightMm(), pictureMm, 0.5 / zarvpos_printer::PageFormat::kPointsPerMm);
        }
        EXPECT_NEAR(call.format.heightPt, std::round(call.format.heightPt), 1e-9);
        // DCTDecode is the PDF filter for JPEG data, which would blur the hard black and white
        // edges.
        EXPECT_FALSE(call.pdf.contains("/DCTDecode"));
    }
}

TEST_F(PrinterServiceWrapperTest, APrintThatDidNotHappenIsFalseAndAFailingOneRaises)
{
    configureThree();
    // The call itself succeeds here and reports a job that was not printed, which the wrapper
    // answers with false.
    printing->outcome = zarvpos_printer::PrintOutcome{false, QStringLiteral("job 3 was aborted"), 3};
    EXPECT_FALSE(runTaskOrThrow(wrapper().printImage(&layout, QStringLiteral("42"))));

    // Set back to printed, so that the next false can come from the throwing call alone.
    printing->outcome.printed = true;
    printing->printThrows = 1; // a failing print call is a print that did not happen
    EXPECT_FALSE(runTaskOrThrow(wrapper().printImage(&layout, QStringLiteral("42"))));

    QWidget empty;
    // A widget without any area gives a capture without pixels. Unlike a failed print this raises,
    // since there is nothing to send.
    empty.setFixedSize(0, 0);
    const auto nothing = raised(wrapper().printImage(&empty, QStringLiteral("42")));
    ASSERT_TRUE(nothing);
    EXPECT_NE(dynamic_cast<const PrintOperationException*>(&*nothing), nullptr);
    EXPECT_EQ(nothing->message(), QStringLiteral("Failed to convert image to bytes"));

    printing->failListing = 2; // the first attempt and its retry
    auto printingTask = wrapper().printImage(&layout, QStringLiteral("42"));
    const auto error = raised(std::move(printingTask));
    ASSERT_TRUE(error);
    EXPECT_NE(dynamic_cast<const PrintOperationException*>(&*error), nullptr);
    EXPECT_EQ(error->message(), QStringLiteral("Failed to print image"));
    // The inner failure is kept as the cause, with the double's own text at its end, while the
    // outer message stays general.
    EXPECT_EQ(error->causeText(),
              QStringLiteral("PrinterServiceException: PDF хэвлэхэд алдаа гарлаа: the print server is not reachable"));
    // The printer was already resolved when the listing failed, so the context can name it, its
    // connection and its paper.
    EXPECT_EQ(error->contextValue(QStringLiteral("printerName")), QVariant(QStringLiteral("XP-80")));
    EXPECT_EQ(error->contextValue(QStringLiteral("connectionType")), QVariant(QStringLiteral("usb")));
    EXPECT_EQ(error->contextValue(QStringLiteral("paperSize")), QVariant(QStringLiteral("mm80")));
}

TEST_F(PrinterServiceWrapperTest, ABluetoothPrinterOfTheHistoryTakesTheImagePath)
{
    // The Bluetooth entry is planted because connectPrinter refuses such an address on this
    // platform.
    plantHistory(QStringLiteral(R"([{"id":"00:11:22:AA:BB:CC","name":"BT","type":"thermal","connectionType":"bluetooth"}])"));
    configureThree();
    // Moves the main role from XP-80 to the Bluetooth printer; the connection type is then taken
    // from its history entry.
    runTaskOrThrow(wrapper().configurePrinters({.mainPrinterId = "00:11:22:AA:BB:CC", .mainPrinterName = "BT"}));
    // True for a main printer of the Bluetooth type, although the print that follows fails. It is
    // no promise that the printer can be reached.
    EXPECT_TRUE(runTaskOrThrow(wrapper().isConnectedBlueToothPrint()));
    const auto error = raised(wrapper().printImage(&layout));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Failed to print image"));
    EXPECT_TRUE(error->causeText().contains(QStringLiteral("Bluetooth image printing failed"))) << error->toString().toStdString();
    EXPECT_EQ(error->contextValue(QStringLiteral("connectionType")), QVariant(QStringLiteral("bluetooth")));
    // The double records PDF jobs, so an empty list shows that the failure did not fall back to
    // that path.
    EXPECT_TRUE(printing->calls.isEmpty());
}

TEST_F(PrinterServiceWrapperTest, TheOlderPrinterSettingIsTakenOverOnce)
{
    struct Case {
        const char* name;
        QString key;
        zarv::PrinterConfig legacy;
        std::optional<QString> main;
        std::optional<QString> kitchen;
        PaperSize mainPaper;
        PaperSize kitchenPaper;
    };
    // The paper "58" becomes mm60 and "48mm" becomes mm48. With a Bluetooth main printer the
    // second USB printer is not taken over as the kitchen printer. Where the setting names no
    // printer there is nothing to migrate, and no configuration results, whatever its paper.
    const Case cases[] = {
        {"system printers, 58 and 80", "PRINTER_CONFIG",
         zarv::PrinterConfig{.paperSize = "58", .usbPrinterName = "XP-80", .paperSizeLabel = "80", .secondUsbPrinter = "K1"},
         QStringLiteral("XP-80"), QStringLiteral("K1"), PaperSize::mm60, PaperSize::mm80},
        {"a Bluetooth printer under the older key", "printer_config",
         zarv::PrinterConfig{.paperSize = "48mm", .bluetoothDevice = "00:11:22:AA:BB:CC", .secondUsbPrinter = "K1"},
         QStringLiteral("00:11:22:AA:BB:CC"), std::nullopt, PaperSize::mm48, PaperSize::mm80},
        {"nothing named", "PRINTER_CONFIG", zarv::PrinterConfig{.paperSize = "72"}, std::nullopt, std::nullopt,
         PaperSize::mm80, PaperSize::mm80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A setting left by the previous case could lie under the other key and be picked up
        // instead.
        ASSERT_TRUE(service().printerBox()->clear().ok());
        plantLegacy(c.key, c.legacy);
        // A preference file named after the case gives each one an empty store. With a shared file
        // the configuration migrated first would be found by the next case.
        auto fresh = std::make_shared<ZarvposPrinter>(printing, std::make_shared<zarvpos_printer::ConfigManager>(
                                                                    std::make_shared<zarvpos_printer::PreferenceStore>(
                                                                        m_dir.file(QString::fromLatin1(c.name) + ".json"))));
        PrinterServiceWrapper migrating(fresh, sharedService());
        const std::optional<PackageConfig> config = runTaskOrThrow(migrating.getConfiguration());
        // No main printer means that no configuration is expected, so there are no fields to
        // compare.
        if (!c.main) {
            EXPECT_EQ(config, std::nullopt);
            continue;
        }
        ASSERT_TRUE(config);
        EXPECT_EQ(config->mainPrinterId, c.main);
        // The older setting holds a single string for the printer, which serves as both id and
        // name.
        EXPECT_EQ(config->mainPrinterName, c.main);
        EXPECT_EQ(config->kitchenPrinterId, c.kitchen);
        EXPECT_EQ(config->mainPaperSize, c.mainPaper);
        EXPECT_EQ(config->kitchenPaperSize, c.kitchenPaper);
        // The label paper does not follow the old setting: it is mm72 even where paperSizeLabel
        // was "80".
        EXPECT_EQ(config->labelPaperSize, PaperSize::mm72);
        EXPECT_EQ(config->labelTemplate, QStringLiteral("1"));
        // Until the printer is picked again in the settings it is not in the history.
        const auto error = raised(migrating.printImage(&layout));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), QStringLiteral("Printer not found in history. Please reconnect in Settings"));
    }
}

TEST_F(PrinterServiceWrapperTest, TheHistoryRepairLeavesEntriesAsTheyAreOnThisPlatform)
{
    // Both entries are stored as usb although one id is a Bluetooth address and the other a host
    // with a port, so a repair would want to change them.
    plantHistory(QStringLiteral(R"([{"id":"00:11:22:AA:BB:CC","name":"BT","type":"thermal","connectionType":"usb"},)"
                                R"({"id":"host:9100","name":"Net","type":"thermal","connectionType":"usb"}])"));
    // Called for its effect: making the wrapper starts the repair in the background.
    wrapper();
    // The repair's failure in the error history is the sign that it has run. Comparing the entries
    // without this wait could pass before the repair had touched anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !printer->errorHandler().history().isEmpty(); }, 5000));
    EXPECT_EQ(printer->errorHandler().history().first().message, QStringLiteral("Connect Printer failed after 2 attempts"));
    const QList<PrinterDevice> history = runTaskOrThrow(wrapper().getPrinterHistory());
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].connectionType, ConnectionType::usb);
    EXPECT_EQ(history[1].connectionType, ConnectionType::usb);
}

TEST_F(PrinterServiceWrapperTest, ConfigurationChangesAndARefusedOne)
{
    runTaskOrThrow(wrapper().configurePrinters({.mainPrinterId = "XP-80", .mainPrinterName = "XP-80"}));
    std::optional<PackageConfig> config = runTaskOrThrow(wrapper().getConfiguration());
    ASSERT_TRUE(config);
    // Paper sizes that were not given take their defaults, which differ: mm80 for the main printer
    // and mm72 for the kitchen.
    EXPECT_EQ(config->mainPaperSize, PaperSize::mm80);
    EXPECT_EQ(config->kitchenPaperSize, PaperSize::mm72);
    // Fields left out keep their values: the main printer from the first call is still there
    // afterwards.
    runTaskOrThrow(wrapper().configurePrinters({.kitchenPrinterId = "K", .kitchenPrinterName = "K", .kitchenPaperSize = PaperSize::mm48}));
    config = runTaskOrThrow(wrapper().getConfiguration());
    EXPECT_EQ(config->mainPrinterId, QStringLiteral("XP-80"));
    EXPECT_EQ(config->kitchenPaperSize, PaperSize::mm48);

    EXPECT_TRUE(runTaskOrThrow(wrapper().updatePaperSize({.mainPaperSize = PaperSize::mm48})));
    // The sizes follow the new paper at once: 44 printable mm at 8 px each make 352.
    EXPECT_EQ(runTaskOrThrow(wrapper().getMainReceiptWidthPx()), 352);
    EXPECT_EQ(runTaskOrThrow(wrapper().getMainReceiptFontPx()), 20);

    // The store refuses: the configuration in force stays.
    const QString prefs = m_dir.file(QStringLiteral("zarvpos_preferences.json"));
    ASSERT_TRUE(QFile::remove(prefs));
    // A directory under the file's name makes the write fail. The file exists to be removed
    // because the earlier calls saved to it.
    ASSERT_TRUE(QDir().mkdir(prefs));
    const auto refused = raised(wrapper().configurePrinters({.mainPrinterId = "Other", .mainPrinterName = "Other"}));
    ASSERT_TRUE(refused);
    EXPECT_NE(dynamic_cast<const PrinterConfigurationException*>(&*refused), nullptr);
    EXPECT_EQ(refused->message(), QStringLiteral("Failed to configure printers"));
    EXPECT_EQ(refused->contextValue(QStringLiteral("mainPrinterId")), QVariant(QStringLiteral("Other")));
    // The context holds the fields the caller gave; an id that was left out has no entry.
    EXPECT_FALSE(refused->contextValue(QStringLiteral("kitchenPrinterId")).isValid());
    // Where the store refuses, a paper change answers false, while configurePrinters raises.
    EXPECT_FALSE(runTaskOrThrow(wrapper().updatePaperSize({.labelPaperSize = PaperSize::mm60})));
    config = runTaskOrThrow(wrapper().getConfiguration());
    EXPECT_EQ(config->mainPrinterId, QStringLiteral("XP-80"));
    EXPECT_EQ(config->labelPaperSize, PaperSize::mm72);
}

TEST_F(PrinterServiceWrapperTest, SizesAndPaperChangesWithoutAConfiguration)
{
    // Without a configuration the widths fall back to the default papers: mm80 for receipts (72 mm
    // × 8 = 576 px) and mm72 for labels, which gives the same number.
    EXPECT_EQ(runTaskOrThrow(wrapper().getMainReceiptWidthPx()), 576);
    EXPECT_EQ(runTaskOrThrow(wrapper().getMainReceiptFontPx()), 23);
    EXPECT_EQ(runTaskOrThrow(wrapper().getLabelPaperSize()), PaperSize::mm72);
    EXPECT_EQ(runTaskOrThrow(wrapper().getLabelPaperWidthPx()), 576);
    EXPECT_EQ(PrinterServiceWrapper::receiptWidthPxFor(PaperSize::mm60), 448);

    // Having no configuration to change raises, unlike a refused write, which returns false. The
    // reason is kept as the cause.
    const auto error = raised(wrapper().updatePaperSize({.mainPaperSize = PaperSize::mm60}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Failed to update paper size configuration"));
    EXPECT_EQ(error->contextValue(QStringLiteral("mainPaperSize")), QVariant(QStringLiteral("mm60")));
    EXPECT_TRUE(error->causeText().startsWith(QStringLiteral("PrinterServiceException: No printer configuration found")))
        << error->toString().toStdString();
}

TEST_F(PrinterServiceWrapperTest, RegistrationAndConnectionChecks)
{
    EXPECT_FALSE(runTaskOrThrow(wrapper().isPrinterConnected()));
    ASSERT_TRUE(runTaskOrThrow(wrapper().connectPrinter(QStringLiteral("XP-80"))));
    // Connecting a second time succeeds and must not add a second entry to the history.
    ASSERT_TRUE(runTaskOrThrow(wrapper().connectPrinter(QStringLiteral("XP-80"))));
    const QList<PrinterDevice> history = runTaskOrThrow(wrapper().getPrinterHistory());
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].connectionType, ConnectionType::usb);
    ASSERT_TRUE(history[0].capabilities);
    EXPECT_EQ(history[0].capabilities->paperWidthMm, 80);
    EXPECT_TRUE(history[0].capabilities->supportsQRCode);

    runTaskOrThrow(wrapper().configurePrinters({.mainPrinterId = "XP-80", .mainPrinterName = "XP-80"}));
    EXPECT_TRUE(runTaskOrThrow(wrapper().isConnectedUsbPrint()));
    EXPECT_TRUE(runTaskOrThrow(wrapper().isPrinterConnected()));
    EXPECT_FALSE(runTaskOrThrow(wrapper().isConnectedBlueToothPrint()));
    // The printer is still configured and in the history, but the system no longer lists it, so it
    // counts as not connected.
    printing->printers.clear();
    EXPECT_FALSE(runTaskOrThrow(wrapper().isConnectedUsbPrint()));
    // A listing that fails is answered with false and does not raise.
    printing->failListing = 1;
    EXPECT_FALSE(runTaskOrThrow(wrapper().isConnectedUsbPrint()));

    // An id in the form of a Bluetooth address is handled as one and refused, rather than looked
    // up among the system printers.
    const auto refused = raised(wrapper().connectPrinter(QStringLiteral("00:11:22:AA:BB:CC")));
    ASSERT_TRUE(refused);
    EXPECT_NE(dynamic_cast<const PrinterConnectionException*>(&*refused), nullptr);
    EXPECT_EQ(refused->message(), QStringLiteral("Failed to connect printer"));
    EXPECT_TRUE(refused->causeText().contains(QStringLiteral("Bluetooth not supported on this platform")));
}

TEST_F(PrinterServiceWrapperTest, TheCashDrawerWhereNothingAnswersAndWhereItFails)
{
    // With no handler on the channel the call ends quietly, so a till without a drawer gets no
    // error.
    EXPECT_NO_THROW(runTaskOrThrow(wrapper().openCashbox()));
    // This handler answers, but with an empty value, and that counts as a failure to open.
    zarvpos_printer::MethodChannel::setHandler(QString::fromLatin1(zarvpos_printer::PaxAdapter::kChannel),
                                               [](QString, QVariantMap) -> QCoro::Task<QVariant> { co_return QVariant(); });
    const auto error = raised(wrapper().openCashbox());
    // Handlers are set through a static call and outlast the test. The reset comes before the
    // ASSERT, which would leave the test early and let the handler reach later ones.
    zarvpos_printer::MethodChannel::setHandler(QString::fromLatin1(zarvpos_printer::PaxAdapter::kChannel), {});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Failed to open cashbox"));
}

// The capture is drawn in the process environment the program's entry prepares (every test's
// main prepares it too): text of every size the layouts print is on the picture at both
// pixel ratios, the sizes whose glyphs pass Qt's 64-pixel glyph cache included.
TEST(PrinterCapture, TextOfEverySizeTheLayoutsPrintIsOnTheCapture)
{
    // 20 px at ratio 3 stays under 64 with 60 device pixels, while 22 px gives 66 and 42 px gives
    // 126. At ratio 2 the limit is passed from 34.8 px, rounded to 35, which gives 70.
    for (const double px : {20.0, 22.0, 23.0, 26.0, 29.0, 34.8, 42.0}) {
        for (const int ratio : {2, 3}) {
            SCOPED_TRACE(QStringLiteral("%1 px at ratio %2").arg(px).arg(ratio).toStdString());
            QLabel label(QStringLiteral("Төлөх дүн: 4,500.00"));
            QFont font = label.font();
            font.setPixelSize(qRound(px));
            label.setFont(font);
            // Fixed colours keep the desktop's palette out of the count, so black pixels are ink.
            label.setStyleSheet(QStringLiteral("background: white; color: black"));
            // Sizes the label to its text, so it has to come after the font and the style are set.
            label.adjustSize();
            const QImage captured = runTaskOrThrow(PrinterServiceWrapper::capture(&label, ratio));
            ASSERT_FALSE(captured.isNull());
            // Ink over a thirtieth of the text's box at least: a line of text, not a few dots.
            const QImage page = PrintPicture::threshold(PrintPicture::toGrey(captured));
            // After the threshold the channels are equal, so a red value of 0 is enough to tell
            // black.
            qint64 black = 0;
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x)
                    black += qRed(page.pixel(x, y)) == 0 ? 1 : 0;
            EXPECT_GT(black, qint64(page.width()) * page.height() / 30) << black << " black of " << page.width() << " x "
                                                                        << page.height();
        }
    }
}

TEST(PrinterCapture, AGlyphCacheLimitAboveTheFontEnginesIsLoweredAtStartUp)
{
    struct Case {
        const char* inherited; // nullptr: not set
        const char* kept;      // nullptr: still not set
    };
    // Kept as an optional, because a variable that is not set differs from one that is set but
    // empty.
    const std::optional<QByteArray> before =
        qEnvironmentVariableIsSet("QT_MAX_CACHED_GLYPH_SIZE") ? std::optional(qgetenv("QT_MAX_CACHED_GLYPH_SIZE")) : std::nullopt;
    // Numbers above 64 are lowered to 64, the hexadecimal 0x100 (256) included. Numbers up to 64,
    // text that is not a number and a variable that is not set stay as they are.
    for (const Case& c : {Case{nullptr, nullptr}, Case{"32", "32"}, Case{"64", "64"}, Case{"65", "64"}, Case{"128", "64"},
                          Case{"0x100", "64"}, Case{"big", "big"}}) {
        SCOPED_TRACE(c.inherited ? c.inherited : "not set");
        if (c.inherited)
            qputenv("QT_MAX_CACHED_GLYPH_SIZE", c.inherited);
        else
            qunsetenv("QT_MAX_CACHED_GLYPH_SIZE");
        PrinterServiceWrapper::keepCapturedTextDrawn();
        // Checked apart from the value, because qgetenv gives an empty array for an unset variable
        // too.
        EXPECT_EQ(qEnvironmentVariableIsSet("QT_MAX_CACHED_GLYPH_SIZE"), c.kept != nullptr);
        if (c.kept)
            EXPECT_EQ(qgetenv("QT_MAX_CACHED_GLYPH_SIZE"), QByteArray(c.kept));
    }
    // The environment belongs to the whole process, so the inherited value is put back for later
    // tests. The loop uses EXPECT, not ASSERT, so a failed case still gets here.
    if (before)
        qputenv("QT_MAX_CACHED_GLYPH_SIZE", *before);
    else
        qunsetenv("QT_MAX_CACHED_GLYPH_SIZE");
}
