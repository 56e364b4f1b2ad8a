#pragma once

#include "foundation/notifiers/subscription.h"
#include "foundation/records/system/bank_list_model.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zarv {

class DefaultCheckBox;
class DefaultCheckButton;
class PaymentConfigDesktopState;
class ProviderScope;
class QirInputField;
class SettingsNotifier;
class StorageService;

/// One bank of the card settings: its logo and name, highlighted while selected; a tap
/// anywhere but on the device checkbox asks to toggle the selection. The main banks carry
/// the checkbox of their card device, enabled only while the bank is selected.
class BankTile : public QFrame {
    Q_OBJECT
public:
    BankTile(const BankListModel& bank, bool withDeviceBox, std::function<void()> onToggle,
             std::function<void(bool)> onDevice, QWidget* parent = nullptr);

    const BankListModel& bank() const { return m_bank; }
    /// Null for the other banks.
    DefaultCheckBox* deviceBox() const { return m_device; }
    QLabel* nameLabel() const { return m_name; }
    void toggle();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    BankListModel m_bank;
    std::function<void()> m_onToggle;
    QLabel* m_name;
    DefaultCheckBox* m_device = nullptr;
};

/// The banks, devices, Pass and IPPOS settings of card payments: the main banks ("05",
/// "15") with their device checkboxes, the Pass section under bank "05" and the IPPOS
/// section under bank "15", the selected other banks with the dialog that chooses them, and
/// the switch of payments by other cards ("OTHER_CARD_ENABLED" of the config box).
///
/// The bank block reads the bank list again at every redraw and changes it through a bank
/// state of its own; the provided state is read once, when the page starts.
class CardPaymentConfigScreen : public QWidget {
    Q_OBJECT
public:
    /// The Pass options, as (key, label), in their order.
    static QList<std::pair<QString, QString>> passOptions();

    CardPaymentConfigScreen(ProviderScope& scope, PaymentConfigDesktopState& provided, bool showTitleBar,
                            QWidget* parent = nullptr);
    ~CardPaymentConfigScreen() override;

    /// Builds the bank block and the switch again from the store.
    void redraw();

    bool isPassSectionShown() const { return m_passShown; }
    bool isIpposSectionShown() const { return m_ipposShown; }
    const std::optional<QString>& selectedPassOption() const { return m_passOption; }

    /// The tiles on the page, in their order (main banks, then the selected other banks).
    QList<BankTile*> mainBankTiles() const;
    /// What a tap on a bank's tile does.
    QCoro::Task<> toggleBank(BankListModel bank);
    /// What the device checkbox does.
    QCoro::Task<> setDeviceConnected(BankListModel bank, std::optional<bool> connected);
    QCoro::Task<> setOtherCardEnabled(bool enabled);
    /// The stored value of the other-card switch.
    bool otherCardEnabled() const;
    DefaultCheckButton* otherCardSwitch() const { return m_otherCard; }

    /// The Pass dialog; `option` is what its "Хадгалах" hands over (none: nothing marked).
    void openPassDialog();
    QCoro::Task<> applyPassOption(std::optional<QString> option);
    DefaultCheckButton* passSwitch() const { return m_passSwitch; }
    QToolButton* passGear() const { return m_passGear; }
    QWidget* passSection() const { return m_passSection; }

    QWidget* ipposSection() const { return m_ipposSection; }
    QirInputField* ipposTerminalField() const { return m_ipposTerminal; }
    QirInputField* ipposPortField() const { return m_ipposPort; }
    /// "IPPOS Холболт хийх": stores the two texts as the IPPOS terminal record.
    QCoro::Task<> connectIppos();

    /// The other-banks dialog.
    void openOtherBanksDialog();
    QWidget* otherBanksRow() const { return m_otherRow; }

    static QString bankErrorMessage() { return QStringLiteral("Банкны тохиргоо хадгалагдсангүй"); }
    static QString ipposMissingMessage() { return QStringLiteral("Терминалийн дугаар оруулна уу"); }

Q_SIGNALS:
    /// The bank list changed (the other-banks dialog redraws its list).
    void banksChanged();

private:
    QWidget* buildPassSection();
    QWidget* buildIpposSection();
    void refreshPass();
    void recomputeSection(const BankListModel& bank);
    void afterBankChange(const BankListModel& bank, const std::optional<QString>& failure);
    BankTile* makeTile(const BankListModel& bank, bool withDeviceBox);

    ProviderScope& m_scope;
    SettingsNotifier& m_settings;
    std::shared_ptr<StorageService> m_storage;
    PaymentConfigDesktopState* m_banks;
    bool m_passShown = false;
    bool m_ipposShown = false;
    std::optional<QString> m_passOption;

    QVBoxLayout* m_bankColumn = nullptr;
    QVBoxLayout* m_tailColumn = nullptr;
    QList<BankTile*> m_tiles;
    QWidget* m_otherRow = nullptr;
    DefaultCheckButton* m_otherCard = nullptr;
    QWidget* m_passSection = nullptr;
    DefaultCheckButton* m_passSwitch = nullptr;
    QToolButton* m_passGear = nullptr;
    QWidget* m_ipposSection = nullptr;
    QirInputField* m_ipposTerminal = nullptr;
    QirInputField* m_ipposPort = nullptr;
    Subscription m_settingsSubscription;
};

} // namespace zarv
