#pragma once

#include "foundation/notifiers/derived_notifier.h"
#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/system/bank_list_model.h"
#include "foundation/records/system/payment_config_model.h"
#include "utilities/async_mutex.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class PaymentService;
class StorageService;

struct SettingsState {
    /// A load or save is running.
    bool isLoading = false;
    /// The text of the last failed load or save; no settings page shows it.
    std::optional<QString> error{};
    /// Never absent: every field empty until a configuration is stored.
    PaymentConfigModel paymentConfig{};
    /// "MOBILE" of the config box: the mobile layout. True only when it holds the bool true.
    bool mobile = false;
    /// "FOOD_TALON" of the config box when it holds a text.
    std::optional<QString> foodTalon{};
    bool operator==(const SettingsState&) const = default;
};

/// The payment and terminal settings, held as the stored PaymentConfigModel (the record
/// under "payment_config" of the "payment_config" box, read through PaymentService) and the
/// layout flags of the config box, all read at creation. The settings screens change the
/// configuration through the setters, each of which stores at once.
///
/// Saves run one after another, in the order they were asked for, and each one builds on the
/// record stored by the save before it: two setters called without awaiting each other both
/// stick.
class SettingsNotifier : public Notifier<SettingsState> {
public:
    /// Takes the store and the payment configuration service from the service locator unless
    /// given; with a store given and no service, a service over that store.
    explicit SettingsNotifier(std::shared_ptr<StorageService> storage = nullptr,
                              std::shared_ptr<PaymentService> payments = nullptr);

    /// Stores `config` and makes it the state's configuration. A failed write is logged and
    /// the state still changes. (The older whole-record entry; the setters below are the
    /// settings pages' way.)
    void setPaymentConfig(const PaymentConfigModel& config);
    /// Reads the stored configuration again (none stored: every field empty). A failure
    /// leaves the empty configuration and sets `error` to "Error loading payment config: …".
    void loadPaymentConfig();
    /// Reads "MOBILE" and "FOOD_TALON" of the config box again. A value of another kind, or
    /// a failed read, counts as none.
    void loadTerminalSettings();

    void setError(std::optional<QString> error);
    void setLoading(bool loading);

    // ---- Setters: one field changed, every other field of the stored record kept ------
    /// `usePass`.
    QCoro::Task<> updateUsePassSetting(bool value);
    QCoro::Task<> setPass(bool value) { return updateUsePassSetting(value); }
    /// `passValue`.
    QCoro::Task<> updatePassValue(QString value);
    QCoro::Task<> setPassValue(QString value) { return updatePassValue(std::move(value)); }
    /// `passMpmType`: 1 for MPM_1, 2 for MPM_2, absent (none) for CPM.
    QCoro::Task<> updatePassMpmType(std::optional<qint64> type);
    QCoro::Task<> setPassMpmType(bool mpm1) { return updatePassMpmType(mpm1 ? 1 : 2); }
    QCoro::Task<> clearPassMpmType() { return updatePassMpmType(std::nullopt); }
    QCoro::Task<> setPrintCustomerCopy(bool value);
    QCoro::Task<> setShouldPrintDocument(bool value);
    /// `terminal`, the card terminal of the terminal-link page.
    QCoro::Task<> setTerminal(TerminalModel terminal);
    /// `ipposTerminal`: the IPPOS terminal number (terminal_id) and port (trc).
    QCoro::Task<> setIpposTerminal(TerminalModel terminal);

    // ---- Read-only values of the state's configuration ---------------------------------
    /// `hebValue`, false when absent: the payment dialog opens with the e-receipt question.
    bool hasNoat() const;
    QString passValue() const;
    /// `ipposTerminal.terminal_id`, empty when either is absent.
    QString ipposTerminal() const;
    /// `ipposTerminal.trc`, empty when either is absent.
    QString ippoPort() const;
    /// A `terminal` record is present.
    bool terminal() const;
    QString terminalId() const;
    QString deviceName() const;
    QString bluetoothDevice() const;

    /// The terminal record is present with a non-empty id. Contacts no device.
    QCoro::Task<bool> checkTerminalConnection() const;
    /// A Bluetooth device is stored. Contacts no device.
    QCoro::Task<bool> checkBluetoothConnection() const;

    /// The asset path of a bank's logo: "assets/images/banklogo/", the bank's code by its
    /// exact name ("busad" for a name not in the table), "1" unless `selected`, ".png".
    static QString getBankImage(const QString& bankName, bool selected);

    std::shared_ptr<StorageService> storage() const { return m_storage; }

    /// "Тохиргоо амжилттай хадгалагдлаа"
    static QString savedMessage();

private:
    /// Waits for the saves asked for before, then stores the latest stored record with
    /// `change` applied; on success the state takes it and the success toast shows.
    QCoro::Task<> updatePaymentConfig(std::function<void(PaymentConfigModel&)> change);

    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<PaymentService> m_payments;
    AsyncMutex m_saves;
};

extern const NotifierProvider<SettingsNotifier> settingsNotifierProvider;

// Flags of the payment configuration, recomputed whenever the settings state changes.
/// `printCustomerCopy`, false when absent.
extern const NotifierProvider<DerivedNotifier<bool>> printCustomerCopyProvider;
/// `shouldPrintDocument`, false when absent.
extern const NotifierProvider<DerivedNotifier<bool>> shouldPrintDocumentProvider;
/// `passValue`, empty when absent.
extern const NotifierProvider<DerivedNotifier<QString>> passValueProvider;
/// `usePass`, false when absent.
extern const NotifierProvider<DerivedNotifier<bool>> usePassProvider;
/// Every record of "bank_list" in store order, read when the settings state changes (not
/// when the box changes).
extern const NotifierProvider<DerivedNotifier<QList<BankListModel>>> bankListProvider;

} // namespace zarv
