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

namespace zarv {

class StorageService;

struct SettingsState {
    bool isLoading = false;
    /// Never absent: every field empty until a configuration is stored.
    PaymentConfigModel paymentConfig{};
    bool operator==(const SettingsState&) const = default;
};

/// The payment and terminal settings, held as the stored PaymentConfigModel (the record
/// under "payment_config" of the "payment_config" box), read at creation. The settings
/// screens change it through setPaymentConfig.
class SettingsNotifier : public Notifier<SettingsState> {
public:
    /// Takes the store from the service locator unless given.
    explicit SettingsNotifier(std::shared_ptr<StorageService> storage = nullptr);

    /// Stores `config` and makes it the state's configuration. A failed write is logged and
    /// the state still changes.
    void setPaymentConfig(const PaymentConfigModel& config);
    /// Reads the stored configuration again (none stored: every field empty).
    void loadPaymentConfig();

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
