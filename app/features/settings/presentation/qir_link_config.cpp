/*
 * Shows whether the till's card terminal is linked and lets the cashier enter its record. The page
 * draws two status rows, each with a callback that asks the settings notifier for its check, and
 * opens the form in a dialog. Form and dialog share one DialogHandler, through which the form
 * hands over its save action at its first show. Saving takes the trimmed fields to the notifier;
 * on success the form calls back, the page redraws its rows, and the dialog closes. The terminal
 * row's subtitle is read from the storage box, not from the notifier's state.
 */
#include "features/settings/presentation/qir_link_config.h"

#include "backend/state/settings_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/settings/presentation/config_status_bar.h"
#include "features/settings/presentation/settings_sub_screen_wrapper.h"
#include "features/settings/presentation/settings_toast.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/default_select_option_tile.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_input_field.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/kit_layout.h"

#include <QFrame>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace zarv {

TerminalInitWidget::TerminalInitWidget(std::shared_ptr<DialogHandler> handler, SettingsNotifier& settings,
                                       std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent), m_handler(std::move(handler)), m_settings(settings), m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("terminalInitWidget"));
    setMinimumWidth(420);
    auto* column = new QVBoxLayout(this);
    m_fields = new QWidget(this);
    auto* fields = new QVBoxLayout(m_fields);
    fields->setSpacing(10);
    QirInputFieldSettings id;
    id.hint = QStringLiteral("Terminal ID");
    id.height = 50;
    id.borderType = BorderType::full;
    m_terminalId = new QirInputField(id, m_fields);
    m_terminalId->setObjectName(QStringLiteral("terminalIdField"));
    QirInputFieldSettings trc = id;
    trc.hint = QStringLiteral("TRC");
    trc.required = false;
    m_trc = new QirInputField(trc, m_fields);
    m_trc->setObjectName(QStringLiteral("terminalTrcField"));
    fields->addWidget(m_terminalId);
    fields->addWidget(m_trc);
    column->addWidget(m_fields);
    QirLoadingSettings spinner;
    spinner.caption = QStringLiteral(" ");
    m_spinner = new QirLoading(spinner, this);
    m_spinner->hide();
    column->addWidget(m_spinner);
}

void TerminalInitWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A tenth of the window's width on either side of the fields.
    if (QWidget* top = window()) {
        // Worked out at each show from the width the window then has, in whole pixels: 1205 gives
        // 120 on each side.
        const int side = top->width() / 10;
        layout()->setContentsMargins(side, 8, side, 8);
    }
    // A widget can be shown more than once, so the flag keeps the action from being handed over
    // again. This waits for the first show because the constructor runs before the form is given
    // to a dialog.
    if (m_actionsGiven || !m_handler)
        return;
    m_actionsGiven = true;
    // The handler is shared and can outlive the form, so the action goes through a QPointer
    // instead of a bare `this`.
    QPointer<TerminalInitWidget> self(this);
    m_handler->change(QList<DialogAction>{DialogAction{[self] {
                                                           if (self)
                                                               self->save();
                                                       },
                                                       AppLocalizations().buttonSave()}},
                      []() -> QCoro::Task<bool> { co_return true; });
}

// Fields and spinner take turns. The fields are hidden, not destroyed, so the typed text is back
// after a failed save; m_busy makes save() ignore a second press meanwhile.
void TerminalInitWidget::setBusy(bool busy)
{
    m_busy = busy;
    m_fields->setVisible(!busy);
    m_spinner->setVisible(busy);
}

void TerminalInitWidget::save()
{
    if (m_busy)
        return;
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    const QString terminalId = m_terminalId->text().trimmed();
    const QString trc = m_trc->text().trimmed();
    // An id of spaces alone trims to nothing and is refused as well. An empty TRC passes.
    if (terminalId.isEmpty()) {
        m_terminalId->validate();
        showSettingsToast(ToastKind::error, emptyIdMessage());
        return;
    }
    // The task starts at once, so the form is busy before this returns, and it runs on to its end
    // after this local handle is gone.
    QCoro::Task<> storing = store(terminalId, trc);
}

QCoro::Task<> TerminalInitWidget::store(QString terminalId, QString trc)
{
    QPointer<TerminalInitWidget> self(this);
    setBusy(true);
    TerminalModel terminal;
    terminal.terminal_id = terminalId;
    // An empty TRC is left unset instead of being stored as an empty text.
    if (!trc.isEmpty())
        terminal.trc = trc;
    auto saving = m_settings.setTerminal(terminal);
    co_await saving;
    if (!self)
        co_return;
    setBusy(false);
    if (m_settings.state().error) {
        // The state's error is the store's own text, logged by the notifier.
        showSettingsToast(ToastKind::error, QStringLiteral("Тохиргоо хадгалахад алдаа гарлаа"));
        co_return;
    }
    // Called before the dialog closes, while the form that holds the callback surely exists. A
    // failed save never gets here, so the dialog stays open for another try.
    if (m_onSaved)
        m_onSaved();
    closeDialog(this);
}

QirLinkConfig::QirLinkConfig(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), m_settings(scope.read(settingsNotifierProvider)), m_storage(getIt.require<StorageService>())
{
    setObjectName(QStringLiteral("qirLinkConfig"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(16);

    QirDynamicButtonSettings check;
    check.label = QStringLiteral("Холболт шалгах");
    check.buttonStyle = QirButtonStyle::second;
    check.height = 40;
    check.borderRadius = 8;
    check.onTap = [this] { redraw(); };
    m_check = new QirDynamicButton(check, body);
    m_check->setObjectName(QStringLiteral("qirLinkCheck"));
    column->addWidget(m_check, 0, Qt::AlignRight);

    auto* box = new QFrame(body);
    box->setObjectName(QStringLiteral("qirLinkStatusBox"));
    box->setStyleSheet(QStringLiteral("#qirLinkStatusBox { border: 1px solid #E0E0E0; border-radius: 12px; }"));
    m_statusColumn = new QVBoxLayout(box);
    m_statusColumn->setContentsMargins(16, 0, 16, 0);
    column->addWidget(box);

    DefaultSelectOptionTileSettings entry;
    entry.label = QStringLiteral("Терминал холбох");
    entry.chevron = true;
    entry.onTap = [this] { openTerminalForm(); };
    m_entry = new DefaultSelectOptionTile(entry, body);
    m_entry->setObjectName(QStringLiteral("qirLinkTerminalEntry"));
    column->addWidget(m_entry);

    auto* frame = new SettingsSubScreenWrapper(QStringLiteral("D135"), body, BackButton::shown, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    // Last, because redraw() fills m_statusColumn, which must exist by now. Only that column is
    // emptied on a redraw; the button and the entry stay.
    redraw();
}

QString QirLinkConfig::terminalSubtitle() const
{
    // The stored record as it is, read from its box.
    QString subtitle = QStringLiteral("QIR terminal ");
    const auto box = m_storage ? m_storage->paymentConfigBox() : nullptr;
    // Only the first record counts. With the terminal id 1234 the result is "QIR terminal : -
    // 1234"; with a terminal that has no id it ends after the dash; with no storage, box, record
    // or terminal it stays "QIR terminal ".
    if (box && box->count() > 0)
        if (const std::optional<PaymentConfigModel> stored = box->valueAt(0); stored && stored->terminal)
            subtitle += QStringLiteral(": - ") + stored->terminal->terminal_id.value_or(QString());
    return subtitle;
}

void QirLinkConfig::redraw()
{
    clearLayout(m_statusColumn);
    const QString device = m_settings.deviceName();
    // The callbacks capture the notifier and not the page, so a check needs no living page; the
    // notifier has to outlive the rows.
    SettingsNotifier* settings = &m_settings;
    m_bluetooth = new ConfigStatusBar(QStringLiteral("D135 Connection"), device.isEmpty() ? QStringLiteral("Bluetooth") : device,
                                      SettingsGlyph::bluetooth, [settings] { return settings->checkBluetoothConnection(); });
    m_terminal = new ConfigStatusBar(QStringLiteral("Терминал холболт"), terminalSubtitle(), SettingsGlyph::terminal,
                                     [settings] { return settings->checkTerminalConnection(); });
    m_statusColumn->addWidget(m_bluetooth);
    m_statusColumn->addWidget(m_terminal);
}

void QirLinkConfig::openTerminalForm()
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs) {
        logWarning(QStringLiteral("[QirLinkConfig] no dialog service: the terminal form cannot open"));
        return;
    }
    auto handler = std::make_shared<DialogHandler>();
    // The page may be gone by the time the form reports a save, so the callback redraws only a
    // page that still exists.
    QPointer<QirLinkConfig> self(this);
    auto* form = new TerminalInitWidget(handler, m_settings, [self] {
        if (self)
            self->redraw();
    });
    DialogOptions options;
    options.handler = handler;
    dialogs->showCustomDialogBox(form, QStringLiteral("Терминал холболт"), options);
}

} // namespace zarv
