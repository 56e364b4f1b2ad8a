/*
 * Draws the desktop printer settings page and carries out its actions: picking a printer, paper
 * size, label template or kitchen categories, and printing a test receipt for a role. The
 * configuration, connection state, queue counts and running test are held in members, and
 * rebuild() discards the sections and draws them again from those. Slow work runs in detached
 * coroutines; those that touch members after a wait hold a QPointer to the screen and check it
 * first. A test print goes from startTestPrint() through the receipt's callback to printTest() and
 * printOnRole(), and endTestPrint() closes it.
 */
#include "features/settings/presentation/printer_desktop_screen.h"

#include "backend/domain/pos_service.h"
#include "backend/printing/print_page.h"
#include "backend/printing/printer_service_exception.h"
#include "backend/printing/printer_service_wrapper.h"
#include "backend/state/settings_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/settings/domain/kitchen_categories.h"
#include "features/settings/presentation/category_selection.h"
#include "features/settings/presentation/config_status_bar.h"
#include "features/settings/presentation/demo_receipt_screen.h"
#include "features/settings/presentation/label_template_chooser.h"
#include "features/settings/presentation/printer_list_screen.h"
#include "features/settings/presentation/settings_sub_screen_wrapper.h"
#include "features/settings/presentation/settings_toast.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/default_check_button.h"
#include "kit/controls/default_radio_selection.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/kit_layout.h"
#include "kit/navigation/zarv_router.h"
#include "utilities/background_worker.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace zarv {

namespace {

using zarvpos_printer::PaperSize;
using PackageConfig = zarvpos_printer::PrinterConfig;

// Wraps a value that is already known in a task, because the status rows take a callable that
// returns a task rather than a plain bool.
QCoro::Task<bool> answered(bool value)
{
    co_return value;
}

QString roleWord(QirPrinterType role)
{
    switch (role) {
    case QirPrinterType::main: return QStringLiteral("Үндсэн хэвлэгч");
    case QirPrinterType::kitchen: return QStringLiteral("Гал тогооны хэвлэгч");
    case QirPrinterType::label: return QStringLiteral("Шошго хэвлэгч");
    }
    // Reached only by a value outside the three enumerators; the switch has no default, so a
    // compiler can warn when a new role is added without a word here.
    return QString();
}

QString testPrintedText(QirPrinterType role)
{
    return QStringLiteral("✅ ") + roleWord(role) + QStringLiteral(" туршилт хэвлэгдлээ!");
}

QString testFailedText(QirPrinterType role)
{
    return QStringLiteral("❌ ") + roleWord(role) + QStringLiteral(" туршилт хэвлэхэд алдаа гарлаа!");
}

QFrame* framedBox(QWidget* parent, const QString& name)
{
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    // The selector names this one object, so the border and background stay on the frame; a bare
    // rule would be inherited by the labels and rows placed inside it.
    box->setStyleSheet(QStringLiteral("#%1 { border: 1px solid #E0E0E0; border-radius: 12px; background: white; }").arg(name));
    return box;
}

} // namespace

// The layouts are built before the detached tasks start, since a QCoro task runs at once up to its
// first real wait and may reach rebuild(), which needs m_bodyColumn.
PrinterDesktopScreen::PrinterDesktopScreen(ProviderScope& scope, std::shared_ptr<PrinterServiceWrapper> printers,
                                           std::shared_ptr<StorageService> storage, QWidget* parent)
    : QWidget(parent),
      m_scope(scope),
      m_settings(scope.read(settingsNotifierProvider)),
      m_wrapper(getIt.require<PrinterServiceWrapper>(std::move(printers))),
      m_storage(getIt.require<StorageService>(std::move(storage)))
{
    setObjectName(QStringLiteral("printerDesktopScreen"));
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("printerSettingsBody"));
    auto* bodyOuter = new QVBoxLayout(m_body);
    bodyOuter->setContentsMargins(0, 0, 0, 0);
    // The redrawn sections get a widget of their own, apart from the receipt holder. rebuild()
    // empties only this column, so a test receipt survives the redraws that happen while it is
    // being printed.
    auto* sections = new QWidget(m_body);
    m_bodyColumn = new QVBoxLayout(sections);
    m_bodyColumn->setContentsMargins(0, 0, 0, 0);
    m_bodyColumn->setSpacing(12);
    bodyOuter->addWidget(sections);
    // The test receipt is laid out here, in a holder of no height: out of sight.
    m_receiptHolder = new QWidget(m_body);
    m_receiptHolder->setObjectName(QStringLiteral("testReceiptHolder"));
    m_receiptHolder->setFixedHeight(0);
    bodyOuter->addWidget(m_receiptHolder);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsSubScreenWrapper(AppLocalizations().printer(), m_body, BackButton::hidden, this));

    // Opening: the connection check, the configuration, the event stream, the counters.
    startDetached(checkConnection(), QStringLiteral("[PrinterDesktopScreen] connection"));
    startDetached(readConfiguration(), QStringLiteral("[PrinterDesktopScreen] configuration"));
    // Without a wrapper the page is still drawn; it then has no event stream and its counters show
    // 0.
    if (m_wrapper) {
        // Each printer event fetches the counters afresh and redraws the whole body, so the
        // numbers come from the queue itself and are not counted up here.
        m_events = connect(&m_wrapper->eventStream(), &zarvpos_printer::PrintQueue::printerEvent, this, [this] {
            m_queue = m_wrapper->getQueueStats();
            rebuild();
        });
        m_queue = m_wrapper->getQueueStats();
    }
    // A change of the setting is pushed into the existing switch instead of redrawing the page.
    // The pointer is null while the switches are not drawn, as for an APPOINTMENT business, hence
    // the check.
    m_printDocumentWatch = m_scope.read(shouldPrintDocumentProvider).listen([this](const bool& value) {
        if (m_printDocument)
            m_printDocument->setValue(value);
    });
    m_customerCopyWatch = m_scope.read(printCustomerCopyProvider).listen([this](const bool& value) {
        if (m_customerCopy)
            m_customerCopy->setValue(value);
    });
    rebuild();
}

PrinterDesktopScreen::~PrinterDesktopScreen()
{
    // Cut here because the handler uses m_wrapper and m_queue, which are destroyed before the
    // QObject base would drop the connection itself.
    disconnect(m_events);
}

// Gives an empty string when there is no POS service or no stored information. rebuild() then
// treats the business as an ordinary one: switches, main and label groups, no kitchen.
QString PrinterDesktopScreen::activity()
{
    if (const auto pos = getIt.find<PosService>())
        if (const std::optional<InfoModel> info = pos->posInfo())
            return info->posActivity;
    return QString();
}

// Asks the wrapper whether the printer is connected; a missing wrapper or an exception counts as
// not connected. The page is redrawn only when the answer differs from the held one.
QCoro::Task<> PrinterDesktopScreen::checkConnection()
{
    QPointer<PrinterDesktopScreen> self(this);
    // The local copy keeps the service alive across the wait even if the screen is destroyed
    // meanwhile.
    std::shared_ptr<PrinterServiceWrapper> wrapper = m_wrapper;
    bool connected = false;
    try {
        if (wrapper) {
            auto asking = wrapper->isPrinterConnected();
            connected = co_await asking;
        }
    } catch (...) {
        connected = false;
    }
    // The screen may have been closed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    if (connected != m_connected) {
        m_connected = connected;
        rebuild();
    }
}

// Replaces the held configuration with a fresh read and redraws. A read that succeeds but finds
// nothing clears m_config, whereas one that throws leaves the earlier value in place.
QCoro::Task<> PrinterDesktopScreen::readConfiguration()
{
    QPointer<PrinterDesktopScreen> self(this);
    std::shared_ptr<PrinterServiceWrapper> wrapper = m_wrapper;
    if (!wrapper)
        co_return;
    std::optional<PackageConfig> config;
    try {
        auto reading = wrapper->getConfiguration();
        config = co_await reading;
    } catch (...) {
        co_return; // the held configuration stays
    }
    if (!self)
        co_return;
    m_config = config;
    rebuild();
}

QList<ConfigStatusBar*> PrinterDesktopScreen::statusRows() const
{
    QList<ConfigStatusBar*> rows;
    // Entries that have become null are left out, so callers can use each returned pointer without
    // a check.
    for (const auto& row : m_statusRows)
        if (row)
            rows.append(row);
    return rows;
}

// The keys are those given in buildQueuePanel(): "pending", "completed" and "failed". Any other
// key yields an empty string, which differs from the "0" of an empty queue.
QString PrinterDesktopScreen::queueCounter(const QString& key) const
{
    const QLabel* label = m_counters.value(key);
    return label ? label->text() : QString();
}

QStringList PrinterDesktopScreen::groupHeadings() const
{
    return m_headings;
}

QList<DefaultSelectOptionTile*> PrinterDesktopScreen::optionRows() const
{
    QList<DefaultSelectOptionTile*> rows;
    for (const auto& row : m_optionRows)
        if (row)
            rows.append(row);
    return rows;
}

// Safe to call repeatedly: it starts from an empty column and reads the activity again each time.
// Pointers to tiles, labels or switches obtained earlier must not be kept across a call, as they
// belong to the discarded drawing.
void PrinterDesktopScreen::rebuild()
{
    clearLayout(m_bodyColumn);
    // Everything that refers to the cleared widgets is reset before drawing, because the build
    // methods append to these lists and the setting listeners test the two switch pointers.
    m_statusRows.clear();
    m_counters.clear();
    m_headings.clear();
    m_optionRows.clear();
    m_printDocument = nullptr;
    m_customerCopy = nullptr;
    m_kitchenCategoryRow = nullptr;

    const QString activity = PrinterDesktopScreen::activity();
    buildStatusPanel(m_bodyColumn, activity);
    buildQueuePanel(m_bodyColumn);
    // The activity decides the sections. HOTEL and SERVICE get the switches and the main, kitchen
    // and label groups; APPOINTMENT gets the main group alone; any other value gets the switches,
    // main and label.
    const bool appointment = activity == QLatin1String("APPOINTMENT");
    const bool kitchen = activity == QLatin1String("HOTEL") || activity == QLatin1String("SERVICE");
    if (!appointment)
        buildSwitches(m_bodyColumn);
    buildGroup(m_bodyColumn, QirPrinterType::main);
    if (kitchen)
        buildGroup(m_bodyColumn, QirPrinterType::kitchen);
    if (!appointment)
        buildGroup(m_bodyColumn, QirPrinterType::label);
    // Sent last, when the lists and counters describe the new drawing.
    Q_EMIT rebuilt();
}

QWidget* PrinterDesktopScreen::testPrintButton(QirPrinterType role)
{
    QirDynamicButtonSettings settings;
    settings.label = QStringLiteral("Туршилт хэвлэх");
    settings.buttonStyle = QirButtonStyle::second;
    settings.height = 36;
    settings.borderRadius = 8;
    // Read at drawing time, so starting or ending a test has to be followed by rebuild() for the
    // buttons to change.
    settings.busy = isTestPrinting();
    settings.onTap = [this, role] { startTestPrint(role); };
    auto* button = new QirDynamicButton(settings);
    button->setObjectName(QStringLiteral("testPrintButton"));
    return button;
}

// Adds one row per role with the printer's name, a yes/no state and, where allowed, a test button.
// Until the configuration has been read there are no names, and the rows show the "no printer"
// text.
void PrinterDesktopScreen::buildStatusPanel(QVBoxLayout* column, const QString& activity)
{
    QFrame* box = framedBox(m_bodyColumn->parentWidget(), QStringLiteral("printerStatusPanel"));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(16, 0, 16, 0);
    rows->setSpacing(0);
    const std::optional<PackageConfig>& config = m_config;
    const auto name = [&](QirPrinterType role) {
        const std::optional<QString> shown = config ? PrinterRoles::printerName(*config, role) : std::nullopt;
        return shown;
    };
    // The state and the button are passed separately because they rest on different facts: the
    // main row uses the connection for both, while the label and kitchen rows take the state from
    // a chosen printer id and the button from a known name.
    const auto add = [&](QirPrinterType role, const QString& title, SettingsGlyph icon, bool value, bool withAction) {
        const std::optional<QString> printer = name(role);
        // The state is captured by copy, since the row keeps the callable after this method has
        // returned.
        auto* row = new ConfigStatusBar(title, printer.value_or(noPrinterText()), icon, [value] { return answered(value); },
                                        withAction ? testPrintButton(role) : nullptr, box);
        row->setObjectName(QStringLiteral("printerStatus%1").arg(int(role)));
        row->setProperty("role", int(role));
        m_statusRows.append(row);
        rows->addWidget(row);
    };
    add(QirPrinterType::main, QStringLiteral("Үндсэн хэвлэгч"), SettingsGlyph::printer, m_connected, m_connected);
    const bool labelChosen = config && config->labelPrinterId.has_value();
    add(QirPrinterType::label, QStringLiteral("Шошго хэвлэгч"), SettingsGlyph::printer, labelChosen,
        name(QirPrinterType::label).has_value());
    if (activity == QLatin1String("HOTEL") || activity == QLatin1String("SERVICE")) {
        const bool kitchenChosen = config && config->kitchenPrinterId.has_value();
        add(QirPrinterType::kitchen, QStringLiteral("Гал тогооны хэвлэгч"), SettingsGlyph::printer, kitchenChosen,
            name(QirPrinterType::kitchen).has_value());
    }
    column->addWidget(box);
}

void PrinterDesktopScreen::buildQueuePanel(QVBoxLayout* column)
{
    QFrame* box = framedBox(m_bodyColumn->parentWidget(), QStringLiteral("printerQueuePanel"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 16);
    // The keys are plain ASCII and must match those of getQueueStats(); the captions are Cyrillic,
    // which is why they are read as UTF-8 below and the keys as Latin-1.
    const struct {
        const char* key;
        const char* caption;
        SettingsGlyph icon;
        QRgb colour;
    } counters[] = {
        {"pending", "Хүлээгдэж буй", SettingsGlyph::clock, 0xFFFB8C00},
        {"completed", "Хэвлэгдсэн", SettingsGlyph::checkCircle, 0xFF43A047},
        {"failed", "Алдаатай", SettingsGlyph::cancelCircle, 0xFFE53935},
    };
    for (const auto& counter : counters) {
        auto* cell = new QWidget(box);
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setSpacing(4);
        const QString key = QString::fromLatin1(counter.key);
        // A key that the statistics do not hold is shown as 0.
        auto* number = new QLabel(QString::number(m_queue.value(key, 0)), cell);
        number->setObjectName(QStringLiteral("queueCount_") + key);
        number->setProperty("qirTextRole", QStringLiteral("titleLarge"));
        number->setAlignment(Qt::AlignCenter);
        cellColumn->addWidget(number);
        auto* captionRow = new QHBoxLayout;
        captionRow->addStretch(1);
        captionRow->addWidget(settingsIconLabel(counter.icon, counter.colour, 16, cell));
        auto* caption = new QLabel(QString::fromUtf8(counter.caption), cell);
        QFont small = caption->font();
        small.setPixelSize(12);
        caption->setFont(small);
        captionRow->addWidget(caption);
        captionRow->addStretch(1);
        cellColumn->addLayout(captionRow);
        m_counters.insert(key, number);
        row->addWidget(cell, 1);
    }
    column->addWidget(box);
}

// The switches start from the providers' current state, so a redraw does not lose a setting. A tap
// goes to the settings notifier, and the listeners set up in the constructor bring later changes
// back to the switch.
void PrinterDesktopScreen::buildSwitches(QVBoxLayout* column)
{
    SettingsNotifier* settings = &m_settings;
    m_printDocument = new DefaultCheckButton(
        QStringLiteral("Баримт хэвлэх эсэх"), m_scope.read(shouldPrintDocumentProvider).state(),
        [settings](bool value) { startDetached(settings->setShouldPrintDocument(value), QStringLiteral("[PrinterDesktopScreen] switch")); },
        true, m_bodyColumn->parentWidget());
    m_printDocument->setObjectName(QStringLiteral("printDocumentSwitch"));
    m_customerCopy = new DefaultCheckButton(
        QStringLiteral("Хэрэглэгчийн хувь хэвлэх"), m_scope.read(printCustomerCopyProvider).state(),
        [settings](bool value) { startDetached(settings->setPrintCustomerCopy(value), QStringLiteral("[PrinterDesktopScreen] switch")); },
        true, m_bodyColumn->parentWidget());
    m_customerCopy->setObjectName(QStringLiteral("customerCopySwitch"));
    column->addWidget(m_printDocument);
    column->addWidget(m_customerCopy);
}

// Adds the heading and option rows of one role. Printer and paper size are offered for every role;
// the category row is added for the kitchen and the template row for labels.
void PrinterDesktopScreen::buildGroup(QVBoxLayout* column, QirPrinterType role)
{
    QWidget* parent = m_bodyColumn->parentWidget();
    const QString heading = roleWord(role);
    auto* title = new QLabel(heading, parent);
    title->setObjectName(QStringLiteral("printerGroupHeading"));
    title->setProperty("qirTextRole", QStringLiteral("titleLarge"));
    column->addSpacing(8);
    column->addWidget(title);
    m_headings.append(heading);

    QPointer<PrinterDesktopScreen> self(this);
    // Creates a tile, records it for optionRows() and returns it so that the caller can name it.
    // The role is kept as a property because the object names repeat from group to group.
    const auto row = [&](const QString& label, std::function<void()> onTap, std::optional<QString> value = std::nullopt) {
        DefaultSelectOptionTileSettings settings;
        settings.label = label;
        settings.chevron = true;
        settings.value = std::move(value);
        settings.onTap = std::move(onTap);
        auto* tile = new DefaultSelectOptionTile(settings, parent);
        tile->setProperty("role", int(role));
        m_optionRows.append(tile);
        column->addWidget(tile);
        return tile;
    };
    row(AppLocalizations().printer(), [self, role] {
        if (self)
            startDetached(self->openPrinterChooser(role), QStringLiteral("[PrinterDesktopScreen] chooser"));
    })->setObjectName(QStringLiteral("printerRow"));
    row(QStringLiteral("Цаасны хэмжээ"), [self, role] {
        if (self)
            startDetached(self->openPaperSize(role), QStringLiteral("[PrinterDesktopScreen] paper"));
    })->setObjectName(QStringLiteral("paperSizeRow"));
    if (role == QirPrinterType::kitchen) {
        m_kitchenCategoryRow = row(QStringLiteral("Гал тогооны ангилал"), [self] {
            // The description is read from storage at each drawing, so a rebuild() is enough to
            // show a changed choice.
            if (self)
                self->openKitchenCategories();
        }, KitchenCategories(m_storage).description());
        m_kitchenCategoryRow->setObjectName(QStringLiteral("kitchenCategoryRow"));
    }
    if (role == QirPrinterType::label)
        row(QStringLiteral("Загвар сонгох"), [self] {
            if (self)
                startDetached(self->selectLabelTemplate(), QStringLiteral("[PrinterDesktopScreen] template"));
        })->setObjectName(QStringLiteral("labelTemplateRow"));
}

// Opens the printer list and waits for it to end. Configuration and connection are then both read
// again, whether or not a printer was picked, as either may have changed.
QCoro::Task<> PrinterDesktopScreen::openPrinterChooser(QirPrinterType role)
{
    QPointer<PrinterDesktopScreen> self(this);
    auto pushing = ZarvRouter::push(new PrinterListScreen(role));
    co_await pushing;
    if (!self)
        co_return;
    startDetached(readConfiguration(), QStringLiteral("[PrinterDesktopScreen] configuration"));
    startDetached(checkConnection(), QStringLiteral("[PrinterDesktopScreen] connection"));
}

// Lets the user pick a paper size for a role that already has a printer, then stores it. Closing
// the dialog without a pick or picking the current size ends quietly; an exception at any step
// becomes an error toast.
QCoro::Task<> PrinterDesktopScreen::openPaperSize(QirPrinterType role)
{
    QPointer<PrinterDesktopScreen> self(this);
    std::shared_ptr<PrinterServiceWrapper> wrapper = m_wrapper;
    try {
        auto reading = wrapper->getConfiguration();
        const std::optional<PackageConfig> config = co_await reading;
        if (!config || !PrinterRoles::printerId(*config, role)) {
            if (self)
                showSettingsToast(ToastKind::error, choosePrinterFirstText());
            co_return;
        }
        const PaperSize current = PrinterRoles::paperSize(config, role);
        const auto dialogs = getIt.find<DialogService>();
        if (!self || !dialogs)
            co_return;

        DefaultRadioSelectionSettings radios;
        for (const PrinterRoles::PaperChoice& choice : PrinterRoles::paperChoices(role)) {
            // The enum's name serves as the option key. It comes back as the dialog's result and
            // is turned into a size again with enumFromName().
            DefaultRadioSelectionOption option{zarvpos_printer::enumName(choice.size), choice.label, std::nullopt};
            radios.options.append(option);
            if (choice.size == current)
                radios.preselected = option;
        }
        // The handler must close the dialog through the list widget, yet it is needed to construct
        // that widget. This shared cell is captured empty and filled once the widget exists.
        auto content = std::make_shared<QPointer<QWidget>>();
        radios.onSelect = [content](const DefaultRadioSelectionOption& picked) {
            if (*content)
                closeDialog(*content, QVariant(picked.key));
        };
        auto* radioList = new DefaultRadioSelection(radios);
        radioList->setObjectName(QStringLiteral("paperSizeChoices"));
        *content = radioList;
        DialogOptions options;
        options.handler = std::make_shared<DialogHandler>();
        const QString title = PrinterRoles::paperDialogTitle(role);
        auto showing = dialogs->showDialogBox(radioList, title, options);
        const std::optional<QVariant> picked = co_await showing;
        if (!self || !picked)
            co_return;
        const std::optional<PaperSize> size = zarvpos_printer::enumFromName<PaperSize>(picked->toString());
        if (!size || *size == current)
            co_return;
        auto changing = wrapper->updatePaperSize(PrinterRoles::paperChange(role, *size));
        const bool changed = co_await changing;
        if (!self)
            co_return;
        if (changed) {
            showSettingsToast(ToastKind::success, QStringLiteral("Цаасны хэмжээ амжилттай өөрчлөгдлөө: ") + PrinterRoles::paperSizeText(*size));
            rebuild();
        } else {
            showSettingsToast(ToastKind::error, QStringLiteral("Цаасны хэмжээ өөрчлөхөд алдаа гарлаа"));
        }
    } catch (...) {
        if (self)
            showSettingsToast(ToastKind::error, settingsErrorMessage(std::current_exception()));
    }
}

// Shows the template chooser and stores the picked number in the configuration. Unlike the paper
// size, a failure here is only logged and no toast appears.
QCoro::Task<> PrinterDesktopScreen::selectLabelTemplate()
{
    QPointer<PrinterDesktopScreen> self(this);
    std::shared_ptr<PrinterServiceWrapper> wrapper = m_wrapper;
    try {
        auto reading = wrapper->getConfiguration();
        const std::optional<PackageConfig> config = co_await reading;
        QString current = config ? config->labelTemplate : QString();
        // A configuration without a template counts as template "1", so picking "1" then stores
        // nothing.
        if (current.isEmpty())
            current = QStringLiteral("1");
        const auto dialogs = getIt.find<DialogService>();
        if (!self || !dialogs)
            co_return;
        DialogOptions options;
        options.withTitle = false;
        // The chooser centred in the card, as high as the window allows (at most 700).
        auto* chooser = new LabelTemplateChooser(current);
        // Leaves 200 pixels of the window's height free: with the limit of 700, a window 800 high
        // gives 600, and one 1000 high gives 700.
        if (const QWidget* top = dialogs->window())
            chooser->setFixedHeight(std::min(LabelTemplateChooser::kMaxHeight, top->height() - 200));
        auto* centred = new QWidget;
        auto* row = new QHBoxLayout(centred);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        row->addWidget(chooser);
        row->addStretch(1);
        DialogRoute* route = dialogs->showCustomDialogBox(centred, QString(), options);
        if (!route)
            co_return;
        auto choosing = route->result();
        const std::optional<QVariant> picked = co_await choosing;
        if (!picked)
            co_return;
        const QString number = picked->toString();
        if (number.isEmpty() || number == current)
            co_return;
        // The configuration is read again because the dialog may have stayed open for long and
        // updateConfig() is given a whole configuration. Writing back the first copy would undo
        // changes made in the meantime.
        auto rereading = wrapper->getConfiguration();
        const std::optional<PackageConfig> latest = co_await rereading;
        if (!latest)
            co_return;
        PackageConfig copy = *latest;
        copy.labelTemplate = number;
        auto storing = wrapper->printer().updateConfig(copy);
        const bool stored = co_await storing;
        // Storing does not depend on the screen, as the wrapper is held locally; only the toast
        // and the redraw need it to be still there.
        if (stored && self) {
            showSettingsToast(ToastKind::success, templateChangedText());
            m_config = copy;
            rebuild();
        }
    } catch (...) {
        logWarning(QStringLiteral("[PrinterDesktopScreen] the label template was not changed: ")
                   + detail::exceptionText(std::current_exception()));
    }
}

void PrinterDesktopScreen::openKitchenCategories()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    auto* content = new CategorySelection(m_storage);
    QPointer<PrinterDesktopScreen> self(this);
    // Each changed choice redraws the page while the dialog is open, which renews the description
    // in the kitchen category row.
    connect(content, &CategorySelection::choiceChanged, this, [self] {
        if (self)
            self->rebuild();
    });
    DialogOptions options;
    options.handler = std::make_shared<DialogHandler>();
    startDetached(dialogs->showDialogBox(content, QStringLiteral("Гал тогооны ангилал"), options),
                  QStringLiteral("[PrinterDesktopScreen] kitchen categories"));
    rebuild();
}

// Prepares a receipt for the role and leaves the printing to the receipt's callback. Only one test
// runs at a time: m_testRole marks it as running and also tells printTest() which printer to use.
void PrinterDesktopScreen::startTestPrint(QirPrinterType role)
{
    if (m_testRole)
        return;
    m_testRole = role;
    QPointer<PrinterDesktopScreen> self(this);
    auto* receipt = new DemoReceiptScreen([self] {
        if (self)
            startDetached(self->printTest(), QStringLiteral("[PrinterDesktopScreen] test print"));
    }, m_receiptHolder);
    m_testReceipt = receipt;
    // The receipt is never narrower than 576: a body 400 wide gives 576, one 900 wide gives 900.
    const int width = std::max(576, m_body->width());
    receipt->setFixedWidth(width);
    // heightForWidth() gives -1 when a widget's height does not depend on its width; the size hint
    // is used then.
    receipt->resize(width, receipt->heightForWidth(width) > 0 ? receipt->heightForWidth(width) : receipt->sizeHint().height());
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    receipt->show();
    rebuild();
}

// Prints the receipt on the role's printer and returns whether it was printed. A missing label
// printer or a failed capture is thrown instead, and printTest() turns that into a toast.
QCoro::Task<bool> PrinterDesktopScreen::printOnRole(QirPrinterType role, QPointer<QWidget> receipt)
{
    // Copied before the first wait; from here on the coroutine uses only its parameters and
    // locals, not the screen's members.
    std::shared_ptr<PrinterServiceWrapper> wrapper = m_wrapper;
    if (role != QirPrinterType::label) {
        // The last argument selects the kitchen printer; false means the main one.
        auto printing = wrapper->printImage(receipt, std::nullopt, role == QirPrinterType::kitchen);
        const bool printed = co_await printing;
        co_return printed;
    }
    // The label printer: the same capture and page as the facade's, on the label printer.
    auto reading = wrapper->getConfiguration();
    const std::optional<PackageConfig> config = co_await reading;
    if (!config || !config->labelPrinterId)
        throw PrinterConfigurationException(QStringLiteral("No printer ID configured"));
    auto capturing = PrinterServiceWrapper::capture(receipt, 3);
    const QImage image = co_await capturing;
    if (image.isNull())
        throw PrintOperationException(QStringLiteral("Failed to get RenderObject from GlobalKey"));
    const PaperSize paper = config->labelPaperSize;
    // The page takes its length from the picture, so the height computed here has to be handed to
    // printPdf() along with the document.
    const PrintPage page = PrintPicture::buildPdfPage(image, paper, PageLength::picture);
    auto printing = wrapper->printer().printPdf(page.pdf, QStringLiteral("Print Job"), paper, *config->labelPrinterId,
                                                page.pageHeightMm);
    const bool printed = co_await printing;
    co_return printed;
}

// Runs the test that startTestPrint() prepared and reports it; without a running test it does
// nothing. Both a false result and an exception end with an error toast and printed = false.
QCoro::Task<> PrinterDesktopScreen::printTest()
{
    QPointer<PrinterDesktopScreen> self(this);
    if (!m_testRole)
        co_return;
    const QirPrinterType role = *m_testRole;
    bool printed = false;
    try {
        auto printing = printOnRole(role, QPointer<QWidget>(m_testReceipt.data()));
        printed = co_await printing;
        showSettingsToast(printed ? ToastKind::success : ToastKind::error, printed ? testPrintedText(role) : testFailedText(role));
    } catch (...) {
        showSettingsToast(ToastKind::error, settingsErrorMessage(std::current_exception()));
    }
    // Reached after success and failure alike, since the catch above does not return. Skipping it
    // would leave m_testRole set and block all further tests.
    if (self)
        endTestPrint(printed);
}

void PrinterDesktopScreen::endTestPrint(bool printed)
{
    if (m_testReceipt) {
        m_testReceipt->hide();
        // Deletion is deferred because this call can still be running inside the receipt's own
        // callback.
        m_testReceipt->deleteLater();
    }
    m_testReceipt = nullptr;
    // Must come before rebuild(), so that the buttons are drawn for the ended test and a new one
    // can start.
    m_testRole.reset();
    rebuild();
    Q_EMIT testPrintEnded(printed);
}

} // namespace zarv
