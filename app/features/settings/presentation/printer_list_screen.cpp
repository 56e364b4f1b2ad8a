/*
 * Lets the cashier pick the printer of one role: a page offers the printer kinds, and its USB row
 * opens a dialog that lists the available printers as cards. The dialog's body starts two
 * independent reads, the system's printers and the stored names, and redraws the cards as each
 * arrives. A tap moves the check mark, connects the printer, then stores it for the role; the
 * dialog closes itself only once storing has succeeded. The coroutines can outlast the dialog, so
 * after a wait they touch the widget's members only if a QPointer to it is still set.
 */
#include "features/settings/presentation/printer_list_screen.h"

#include "backend/printing/printer_service_exception.h"
#include "backend/printing/printer_service_wrapper.h"
#include "features/settings/presentation/settings_icons.h"
#include "features/settings/presentation/settings_sub_screen_wrapper.h"
#include "features/settings/presentation/settings_toast.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/kit_layout.h"
#include "utilities/background_worker.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zarv {

namespace {

/// One printer of the list: a raised card; a tap chooses it.
class PrinterCard : public QFrame {
public:
    // The mark is fixed for the card's life: when it moves, rebuild() makes new cards.
    PrinterCard(const zarvpos_printer::SystemPrinterInfo& printer, bool marked, std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("printerCard"));
        // cards() hands out plain QWidget pointers, so the name and the mark are kept as dynamic
        // properties, readable without knowing this type.
        setProperty("printerName", printer.name);
        setProperty("marked", marked);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("#printerCard { background: white; border-radius: 10px; }"));
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(10);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 45));
        setGraphicsEffect(shadow);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->addWidget(settingsIconLabel(SettingsGlyph::printer, 0xFF424242, 26, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(printer.name, this);
        name->setObjectName(QStringLiteral("printerCardName"));
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        auto* address = new QLabel(printer.url, this);
        address->setObjectName(QStringLiteral("printerCardAddress"));
        QFont small = address->font();
        small.setPixelSize(12);
        address->setFont(small);
        address->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
        texts->addWidget(name);
        texts->addWidget(address);
        row->addLayout(texts, 1);
        if (marked) {
            QLabel* check = settingsIconLabel(SettingsGlyph::checkCircle, 0xFF1976D2, 24, this);
            check->setObjectName(QStringLiteral("printerCardCheck"));
            row->addWidget(check);
        }
    }

protected:
    // The press gives the card the mouse, so the release arrives here even when the pointer has
    // left it. Testing the position against the card's own rectangle lets the cashier slide off to
    // cancel. An empty callback is skipped, since calling an empty std::function throws.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

QString settingsErrorMessage(std::exception_ptr error)
{
    return shownPrintFailure(error, QStringLiteral("[PrinterSettings] the printer step failed"), failedSentence());
}

// rebuild() comes first so the dialog has content from the start: with no printers read yet it is
// the empty text, which stays until readPrinters() brings some. The two reads then run side by
// side and may end in either order.
PrinterSelectionContent::PrinterSelectionContent(QirPrinterType role, std::shared_ptr<PrinterServiceWrapper> printers,
                                                 QWidget* parent)
    : QWidget(parent), m_role(role), m_wrapper(getIt.require<PrinterServiceWrapper>(std::move(printers)))
{
    setObjectName(QStringLiteral("printerSelectionContent"));
    setMinimumWidth(460);
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(10);
    rebuild();
    startDetached(readPrinters(), QStringLiteral("[PrinterSelection] printers"));
    startDetached(readNames(), QStringLiteral("[PrinterSelection] names"));
}

// The role's number is the index into m_names, so QirPrinterType must keep the order readNames()
// fills: 0 main, 1 kitchen, 2 label. Empty until the configuration is read or a card is tapped.
std::optional<QString> PrinterSelectionContent::markedName() const
{
    return m_names[int(m_role)];
}

// Counts down from 2, one for each read the constructor starts: the first to end leaves 1, the
// second 0, and only then does loaded() go out. A further opening read would need a higher
// starting value.
void PrinterSelectionContent::readEnded()
{
    if (--m_readsRunning == 0)
        Q_EMIT loaded();
}

QCoro::Task<> PrinterSelectionContent::readPrinters()
{
    QPointer<PrinterSelectionContent> self(this);
    // A copy in the coroutine frame keeps the facade alive through the wait, even when the widget
    // and its m_wrapper are gone.
    std::shared_ptr<PrinterServiceWrapper> wrapper = m_wrapper;
    QList<zarvpos_printer::SystemPrinterInfo> listed;
    std::exception_ptr failed;
    try {
        if (wrapper) {
            auto listing = wrapper->printer().systemPrinting().listPrinterDetails();
            listed = co_await listing;
        }
    } catch (...) {
        // The error is only kept here and shown below, after the check that the dialog still
        // exists; a dialog closed meanwhile shows no toast.
        failed = std::current_exception();
    }
    if (!self)
        co_return;
    if (failed) {
        showSettingsToast(ToastKind::error, settingsErrorMessage(failed));
    } else {
        QList<zarvpos_printer::SystemPrinterInfo> available;
        for (const auto& printer : listed)
            if (printer.isAvailable)
                available.append(printer);
        m_printers = available;
        rebuild();
    }
    readEnded();
}

QCoro::Task<> PrinterSelectionContent::readNames()
{
    QPointer<PrinterSelectionContent> self(this);
    std::shared_ptr<PrinterServiceWrapper> wrapper = m_wrapper;
    std::optional<zarvpos_printer::PrinterConfig> config;
    if (wrapper) {
        auto reading = wrapper->getConfiguration();
        config = co_await reading;
    }
    if (!self)
        co_return;
    // Cards already on screen were made without knowing the stored name, so they are drawn again
    // to get the mark.
    if (config) {
        m_names[0] = config->mainPrinterName;
        m_names[1] = config->kitchenPrinterName;
        m_names[2] = config->labelPrinterName;
        rebuild();
    }
    readEnded();
}

// Builds the whole list anew from m_printers and m_names. m_cards holds plain pointers to the
// widgets that clearLayout() takes away, so both are emptied together.
void PrinterSelectionContent::rebuild()
{
    clearLayout(m_column);
    m_cards.clear();
    if (m_printers.isEmpty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("printerSelectionEmpty"));
        auto* column = new QVBoxLayout(empty);
        column->addWidget(settingsIconLabel(SettingsGlyph::errorCircle, 0xFF9E9E9E, 48, empty), 0, Qt::AlignHCenter);
        auto* text = new QLabel(emptyText(), empty);
        text->setObjectName(QStringLiteral("printerSelectionEmptyText"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        m_column->addWidget(empty);
        return;
    }
    const std::optional<QString> marked = markedName();
    for (const auto& printer : m_printers) {
        const QString name = printer.name;
        // An unset mark matches no card; otherwise the names must be equal exactly, case included.
        // The callback takes its own copy of the name, since the loop variable is gone by the time
        // of a tap.
        auto* card = new PrinterCard(printer, marked && *marked == name, [this, name] { choose(name); }, this);
        m_cards.append(card);
        m_column->addWidget(card);
    }
}

// One connection at a time: a tap during a running one is dropped. The mark moves before the
// printer answers, so the cashier sees the choice at once. connectAndStore() runs up to its first
// wait straight away and sets m_connecting there, which leaves no gap for a second tap.
void PrinterSelectionContent::choose(const QString& printerName)
{
    if (m_connecting)
        return;
    m_names[int(m_role)] = printerName;
    rebuild();
    startDetached(connectAndStore(printerName), QStringLiteral("[PrinterSelection] connect"));
}

QCoro::Task<> PrinterSelectionContent::connectAndStore(QString printerName)
{
    QPointer<PrinterSelectionContent> self(this);
    std::shared_ptr<PrinterServiceWrapper> wrapper = m_wrapper;
    const QirPrinterType role = m_role;
    m_connecting = true;
    bool stored = false;
    std::exception_ptr failed;
    try {
        // The facade raises its refusals (a device it cannot register): that is a refused
        // connection for the cashier, with the detail in the log.
        bool connected = false;
        try {
            auto connecting = wrapper->connectPrinter(printerName);
            connected = co_await connecting;
        } catch (...) {
            logWarning(QStringLiteral("[PrinterSelection] %1 was refused: %2")
                           .arg(printerName, detail::exceptionText(std::current_exception())));
        }
        // A connection that answers false and one that threw both end here, with the same toast
        // and `stored` left false; nothing is written to the configuration.
        if (!connected) {
            showSettingsToast(ToastKind::error, connectFailedText());
        } else {
            // Read only after the connection succeeded, so the assignment is built on the
            // configuration as it stands now rather than on the names read at opening.
            auto reading = wrapper->getConfiguration();
            const std::optional<zarvpos_printer::PrinterConfig> current = co_await reading;
            auto storing = wrapper->configurePrinters(PrinterRoles::assignment(role, printerName, current));
            co_await storing;
            stored = true;
            showSettingsToast(ToastKind::success, PrinterRoles::connectedMessage(role, printerName));
        }
    } catch (...) {
        failed = std::current_exception();
    }
    // Shown before the check for the widget: the cashier learns of a failure even after closing
    // the dialog.
    if (failed)
        showSettingsToast(ToastKind::error, settingsErrorMessage(failed));
    if (!self)
        co_return;
    // Released before the signal, so a listener already finds the widget ready for another tap.
    // Closing comes last, as it may take this widget away.
    m_connecting = false;
    Q_EMIT choiceEnded(stored);
    if (stored)
        closeDialog(this);
}

PrinterListScreen::PrinterListScreen(QirPrinterType role, QWidget* parent)
    : QWidget(parent), m_role(role), m_title(PrinterRoles::chooserTitle(role))
{
    setObjectName(QStringLiteral("printerListScreen"));
    const AppLocalizations texts;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(8);
    auto* heading = new QLabel(texts.printer(), body);
    heading->setProperty("qirTextRole", QStringLiteral("titleLarge"));
    column->addWidget(heading);

    DefaultSelectOptionTileSettings bluetooth;
    bluetooth.label = QStringLiteral("Bluetooth ") + texts.printer();
    bluetooth.chevron = true;
    bluetooth.trailing = [](QWidget* parent) -> QWidget* {
        auto* badge = new QFrame(parent);
        badge->setObjectName(QStringLiteral("bluetoothUnsupportedBadge"));
        badge->setStyleSheet(QStringLiteral("#bluetoothUnsupportedBadge { background: #FFF3E0; border: 1px solid #FB8C00; border-radius: 10px; }"));
        auto* row = new QHBoxLayout(badge);
        row->setContentsMargins(8, 2, 8, 2);
        row->setSpacing(4);
        row->addWidget(settingsIconLabel(SettingsGlyph::warning, 0xFFFB8C00, 14, badge));
        auto* text = new QLabel(QStringLiteral("Одоогоор дэмжигдэхгүй"), badge);
        QFont small = text->font();
        small.setPixelSize(11);
        text->setFont(small);
        text->setStyleSheet(QStringLiteral("color: #E65100; border: none; background: transparent;"));
        row->addWidget(text);
        // The stretch takes the spare width, so the badge keeps its own size at the right end.
        // Adding it to this layout also moves it from `parent` to the holder.
        auto* holder = new QWidget(parent);
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch(1);
        line->addWidget(badge);
        return holder;
    };
    bluetooth.onTap = [this] { openBluetoothInfo(); };
    m_bluetooth = new DefaultSelectOptionTile(bluetooth, body);
    m_bluetooth->setObjectName(QStringLiteral("printerKindBluetooth"));
    column->addWidget(m_bluetooth);

    DefaultSelectOptionTileSettings usb;
    usb.label = QStringLiteral("USB ") + texts.printer();
    usb.chevron = true;
    usb.onTap = [this] { openUsbPrinters(); };
    m_usb = new DefaultSelectOptionTile(usb, body);
    m_usb->setObjectName(QStringLiteral("printerKindUsb"));
    column->addWidget(m_usb);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsSubScreenWrapper(m_title, body, BackButton::shown, this));
}

QString PrinterListScreen::title() const
{
    return m_title;
}

void PrinterListScreen::openBluetoothInfo()
{
    // Checked before the content is built: the content has no parent until the dialog takes it, so
    // leaving later would strand it.
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("bluetoothInfo"));
    auto* column = new QVBoxLayout(content);
    column->setSpacing(12);
    column->addWidget(settingsIconLabel(SettingsGlyph::info, 0xFFFB8C00, 64, content), 0, Qt::AlignHCenter);
    const auto line = [&](const QString& text, bool bold, bool italic, int size) {
        auto* label = new QLabel(text, content);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        QFont font = label->font();
        font.setBold(bold);
        font.setItalic(italic);
        font.setPixelSize(size);
        label->setFont(font);
        column->addWidget(label);
    };
    line(QStringLiteral("Windows дээр Bluetooth хэвлэгч одоогоор дэмжигдэхгүй"), true, false, 16);
    line(QStringLiteral("Та Bluetooth хэвлэгчээ USB кабелаар холбох эсвэл дараагийн хувилбарыг хүлээнэ үү."), false, false, 14);
    line(QStringLiteral("📱 Android болон iOS дээр Bluetooth хэвлэгч дэмжигдсэн."), false, true, 12);
    DialogOptions options;
    options.handler = std::make_shared<DialogHandler>();
    startDetached(dialogs->showDialogBox(content, QStringLiteral("Bluetooth хэвлэгч"), options),
                  QStringLiteral("[PrinterListScreen] Bluetooth"));
}

void PrinterListScreen::openUsbPrinters()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    DialogOptions options;
    options.handler = std::make_shared<DialogHandler>();
    // Fresh content for each opening, so the printers and the stored names are read again rather
    // than kept from the last time.
    startDetached(dialogs->showDialogBox(new PrinterSelectionContent(m_role), AppLocalizations().usbPrinter(), options),
                  QStringLiteral("[PrinterListScreen] USB"));
}

} // namespace zarv
