#pragma once

#include "backend/printer/system_printing.h"
#include "features/settings/domain/printer_roles.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace zarv {

class DefaultSelectOptionTile;
class PrinterServiceWrapper;

/// The text of an error for the cashier: a print-path exception's Mongolian message, else
/// "Алдаа гарлаа. Дахин оролдоно уу."; the exception's own text goes to the log.
QString settingsErrorMessage(std::exception_ptr error);

/// The body of the USB printer dialog: the printers the operating system offers (only the
/// available ones, in its order), each as a card with its name, its address and a check mark
/// on the one stored for the role. A tap connects the printer and stores it for the role
/// (the role's paper set to 80 mm for the main printer, 72 mm for the others) and closes the
/// dialog; a refused connection keeps the dialog open and stores nothing.
class PrinterSelectionContent : public QWidget {
    Q_OBJECT
public:
    static QString emptyText() { return QStringLiteral("USB принтер олдсонгүй"); }
    static QString connectFailedText() { return QStringLiteral("Принтер холбогдоход алдаа гарлаа"); }

    explicit PrinterSelectionContent(QirPrinterType role, std::shared_ptr<PrinterServiceWrapper> printers = nullptr,
                                     QWidget* parent = nullptr);

    QirPrinterType role() const { return m_role; }
    const QList<zarvpos_printer::SystemPrinterInfo>& printers() const { return m_printers; }
    /// The name marked for the role.
    std::optional<QString> markedName() const;
    /// The printer cards, in list order.
    QList<QWidget*> cards() const { return m_cards; }
    bool isConnecting() const { return m_connecting; }

    /// What a tap on the card of `printerName` does.
    void choose(const QString& printerName);

Q_SIGNALS:
    /// Both opening reads have ended.
    void loaded();
    /// A tapped printer was stored for the role, or refused (`stored` false).
    void choiceEnded(bool stored);

private:
    QCoro::Task<> readPrinters();
    QCoro::Task<> readNames();
    QCoro::Task<> connectAndStore(QString printerName);
    void rebuild();
    void readEnded();

    QirPrinterType m_role;
    std::shared_ptr<PrinterServiceWrapper> m_wrapper;
    QList<zarvpos_printer::SystemPrinterInfo> m_printers;
    std::optional<QString> m_names[3];
    QList<QWidget*> m_cards;
    QVBoxLayout* m_column;
    int m_readsRunning = 2;
    bool m_connecting = false;
};

/// The printer chooser page of a role: the printer kinds. The Bluetooth row (not supported
/// on this platform) shows an information dialog; the USB row opens the dialog with
/// PrinterSelectionContent. Closed with its back button.
class PrinterListScreen : public QWidget {
    Q_OBJECT
public:
    explicit PrinterListScreen(QirPrinterType role, QWidget* parent = nullptr);

    QirPrinterType role() const { return m_role; }
    QString title() const;
    DefaultSelectOptionTile* bluetoothRow() const { return m_bluetooth; }
    DefaultSelectOptionTile* usbRow() const { return m_usb; }

    void openBluetoothInfo();
    void openUsbPrinters();

private:
    QirPrinterType m_role;
    QString m_title;
    DefaultSelectOptionTile* m_bluetooth = nullptr;
    DefaultSelectOptionTile* m_usb = nullptr;
};

} // namespace zarv
