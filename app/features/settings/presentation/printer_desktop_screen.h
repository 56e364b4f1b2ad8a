#pragma once

#include "backend/printer/printer_config.h"
#include "features/settings/domain/printer_roles.h"
#include "features/settings/presentation/demo_receipt_screen.h"
#include "foundation/notifiers/subscription.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace zarv {

class ConfigStatusBar;
class DefaultCheckButton;
class DefaultSelectOptionTile;
class DemoReceiptScreen;
class PrinterServiceWrapper;
class ProviderScope;
class SettingsNotifier;
class StorageService;

/// The printer settings page "Хэвлэгч": the status of the three printer roles, the print
/// queue's counters, the two receipt switches of the payment configuration, and per role
/// the rows that lead to the printer chooser, the paper size, the kitchen categories and the
/// label template. From the status rows the cashier prints the demo receipt on a role's
/// printer. Which rows show depends on the POS activity, read at every build. It stores
/// nothing itself: printers, papers and the template go to the printer facade, the switches
/// to the settings notifier. Every asynchronous step acts only while the page still exists.
class PrinterDesktopScreen : public QWidget {
    Q_OBJECT
public:
    static QString noPrinterText() { return QStringLiteral("Хэвлэгч сонгоогүй"); }
    static QString choosePrinterFirstText() { return QStringLiteral("Принтер сонгоно уу"); }
    static QString templateChangedText() { return QStringLiteral("Загвар амжилттай солигдлоо"); }

    /// The services come from the service locator unless given.
    explicit PrinterDesktopScreen(ProviderScope& scope, std::shared_ptr<PrinterServiceWrapper> printers = nullptr,
                                  std::shared_ptr<StorageService> storage = nullptr, QWidget* parent = nullptr);
    ~PrinterDesktopScreen() override;

    /// Asks the facade whether the main printer is connected and keeps the answer.
    QCoro::Task<> checkConnection();
    /// Reads the printer configuration again.
    QCoro::Task<> readConfiguration();
    /// Pushes the printer chooser of the role and, once it is closed, reads the
    /// configuration and checks the connection again.
    QCoro::Task<> openPrinterChooser(QirPrinterType role);
    /// The paper-size dialog of the role.
    QCoro::Task<> openPaperSize(QirPrinterType role);
    /// The label template chooser.
    QCoro::Task<> selectLabelTemplate();
    /// Opens the kitchen category dialog.
    void openKitchenCategories();
    /// "Туршилт хэвлэх" of the role's status row: lays the demo receipt out and prints it on
    /// that role's printer. Nothing starts while a test print runs.
    void startTestPrint(QirPrinterType role);

    // What the page shows.
    bool isConnected() const { return m_connected; }
    const std::optional<zarvpos_printer::PrinterConfig>& configuration() const { return m_config; }
    QList<ConfigStatusBar*> statusRows() const;
    /// The shown number of a queue counter ("pending", "completed", "failed").
    QString queueCounter(const QString& key) const;
    DefaultCheckButton* printDocumentSwitch() const { return m_printDocument; }
    DefaultCheckButton* customerCopySwitch() const { return m_customerCopy; }
    /// The headings of the role groups shown, in order.
    QStringList groupHeadings() const;
    /// The option rows shown, in order.
    QList<DefaultSelectOptionTile*> optionRows() const;
    /// The kitchen-category row (null unless the kitchen group shows).
    DefaultSelectOptionTile* kitchenCategoryRow() const { return m_kitchenCategoryRow; }
    bool isTestPrinting() const { return m_testRole.has_value(); }
    DemoReceiptScreen* testReceipt() const { return m_testReceipt; }

    /// The POS activity of the stored POS information ("" without one).
    static QString activity();

Q_SIGNALS:
    /// The page was rebuilt.
    void rebuilt();
    /// A test print ended (printed or not) and the receipt holder is gone.
    void testPrintEnded(bool printed);

private:
    void rebuild();
    void buildStatusPanel(QVBoxLayout* column, const QString& activity);
    void buildQueuePanel(QVBoxLayout* column);
    void buildSwitches(QVBoxLayout* column);
    void buildGroup(QVBoxLayout* column, QirPrinterType role);
    QWidget* testPrintButton(QirPrinterType role);
    QCoro::Task<> printTest();
    QCoro::Task<bool> printOnRole(QirPrinterType role, QPointer<QWidget> receipt);
    void endTestPrint(bool printed);

    ProviderScope& m_scope;
    SettingsNotifier& m_settings;
    std::shared_ptr<PrinterServiceWrapper> m_wrapper;
    std::shared_ptr<StorageService> m_storage;

    bool m_connected = false;
    std::optional<zarvpos_printer::PrinterConfig> m_config;
    QMap<QString, int> m_queue;
    std::optional<QirPrinterType> m_testRole;

    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyColumn = nullptr;
    QWidget* m_receiptHolder = nullptr;
    QPointer<DemoReceiptScreen> m_testReceipt;
    QList<QPointer<ConfigStatusBar>> m_statusRows;
    QMap<QString, QLabel*> m_counters;
    QStringList m_headings;
    QList<QPointer<DefaultSelectOptionTile>> m_optionRows;
    DefaultCheckButton* m_printDocument = nullptr;
    DefaultCheckButton* m_customerCopy = nullptr;
    DefaultSelectOptionTile* m_kitchenCategoryRow = nullptr;
    Subscription m_printDocumentWatch;
    Subscription m_customerCopyWatch;
    QMetaObject::Connection m_events;
};

} // namespace zarv
