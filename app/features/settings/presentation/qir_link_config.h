#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace zarv {

class ConfigStatusBar;
class DialogHandler;
class ProviderScope;
class QirInputField;
class QirLoading;
class SettingsNotifier;
class StorageService;

/// The terminal form of the terminal-link page: "Terminal ID" and "TRC". Its dialog action
/// "Хадгалах" trims both, refuses an empty terminal id (the fields stay), stores the pair as
/// the configuration's `terminal` through the settings notifier (a spinner stands in place
/// of the fields meanwhile) and closes the dialog.
class TerminalInitWidget : public QWidget {
    Q_OBJECT
public:
    static QString emptyIdMessage() { return QStringLiteral("Terminal ID оруулна уу"); }

    TerminalInitWidget(std::shared_ptr<DialogHandler> handler, SettingsNotifier& settings,
                       std::function<void()> onSaved = {}, QWidget* parent = nullptr);

    QirInputField* terminalIdField() const { return m_terminalId; }
    QirInputField* trcField() const { return m_trc; }
    bool isBusy() const { return m_busy; }
    /// What "Хадгалах" does.
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> store(QString terminalId, QString trc);
    void setBusy(bool busy);

    std::shared_ptr<DialogHandler> m_handler;
    SettingsNotifier& m_settings;
    std::function<void()> m_onSaved;
    QWidget* m_fields;
    QirInputField* m_terminalId;
    QirInputField* m_trc;
    QirLoading* m_spinner;
    bool m_busy = false;
    bool m_actionsGiven = false;
};

/// The terminal-link page "D135": whether the till's card terminal is set up, one status row
/// for its Bluetooth device and one for its terminal record, a button that checks both again
/// and the entry to the terminal form. It reads the configuration when it is drawn.
class QirLinkConfig : public QWidget {
    Q_OBJECT
public:
    explicit QirLinkConfig(ProviderScope& scope, QWidget* parent = nullptr);

    /// "Холболт шалгах": draws the page again, with fresh checks.
    void redraw();
    /// Opens the terminal form.
    void openTerminalForm();

    ConfigStatusBar* bluetoothRow() const { return m_bluetooth; }
    ConfigStatusBar* terminalRow() const { return m_terminal; }
    QWidget* checkButton() const { return m_check; }
    QWidget* terminalEntry() const { return m_entry; }

private:
    QString terminalSubtitle() const;

    SettingsNotifier& m_settings;
    std::shared_ptr<StorageService> m_storage;
    QVBoxLayout* m_statusColumn = nullptr;
    QWidget* m_check = nullptr;
    QWidget* m_entry = nullptr;
    QPointer<ConfigStatusBar> m_bluetooth;
    QPointer<ConfigStatusBar> m_terminal;
};

} // namespace zarv
