#pragma once

#include "qir_zarv_models/system/bank_list_model.h"
#include "qir_zarv_models/system/payment_config_model.h"
#include "shared/providers/derived_notifier.h"
#include "shared/providers/notifier.h"
#include "shared/providers/provider_scope.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class StorageService;

struct SettingsState {
    bool isLoading = false;
    /// Never absent: every field empty until a configuration is stored.
    PaymentConfigModel paymentConfig{};
    /// "MOBILE" of the config box: the mobile layout. True only when it holds the bool true.
    bool mobile = false;
    /// "FOOD_TALON" of the config box when it holds a text.
    std::optional<QString> foodTalon{};
    bool operator==(const SettingsState&) const = default;
};

/// The payment and terminal settings, held as the stored PaymentConfigModel (the record
/// under "payment_config" of the "payment_config" box) and the layout flags of the config
/// box, all read at creation. The settings screens change the configuration through
/// setPaymentConfig.
class SettingsNotifier : public Notifier<SettingsState> {
public:
    /// Takes the store from the service locator unless given.
    explicit SettingsNotifier(std::shared_ptr<StorageService> storage = nullptr);

    /// Stores `config` and makes it the state's configuration. A failed write is logged and
    /// the state still changes.
    void setPaymentConfig(const PaymentConfigModel& config);
    /// Reads the stored configuration again (none stored: every field empty).
    void loadPaymentConfig();
    /// Reads "MOBILE" and "FOOD_TALON" of the config box again. A value of another kind, or
    /// a failed read, counts as none.
    void loadTerminalSettings();

    std::shared_ptr<StorageService> storage() const { return m_storage; }

private:
    std::shared_ptr<StorageService> m_storage;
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
