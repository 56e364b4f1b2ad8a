/*
 * Keeps the payment configuration and two terminal settings as one SettingsState, filled from the
 * store at construction and republished through setState. Each change copies the current state,
 * alters its own part and sets the whole again. The providers at the end derive single values from
 * that state, so they follow the notifier without reading the configuration box themselves; the
 * bank list alone goes back to the store.
 */
#include "shared/providers/settings_notifier.h"

#include "core/services/log_service.h"
#include "core/services/service_locator.h"
#include "core/settings/settings_keys.h"
#include "core/settings/stored_setting.h"
#include "core/storage/storage_service.h"

namespace zarv {

namespace {

const QString kPaymentConfigKey = QStringLiteral("payment_config");

} // namespace

SettingsNotifier::SettingsNotifier(std::shared_ptr<StorageService> storage)
    : Notifier(SettingsState{}), m_storage(getIt.require<StorageService>(std::move(storage)))
{
    // Each loader starts from a copy of state() and replaces only its own fields, so the second
    // call keeps what the first one loaded.
    loadPaymentConfig();
    loadTerminalSettings();
}

void SettingsNotifier::loadPaymentConfig()
{
    SettingsState next = state();
    // Starting from an empty configuration means that a missing store, box or record clears the
    // previous one instead of leaving it in place.
    next.paymentConfig = PaymentConfigModel{};
    if (m_storage && m_storage->paymentConfigBox())
        if (std::optional<PaymentConfigModel> stored = m_storage->paymentConfigBox()->get(BoxKey(kPaymentConfigKey)))
            next.paymentConfig = *stored;
    setState(next);
}

void SettingsNotifier::loadTerminalSettings()
{
    const std::shared_ptr<SettingsBox> config = m_storage ? m_storage->configBox() : nullptr;
    SettingsState next = state();
    next.mobile = false;
    next.foodTalon.reset();
    if (config) {
        const auto mobile = readStoredFlag(config, SettingsKey::mobile);
        // Two layers are unwrapped: a failed read gives false through the first test, and a
        // successful read without a flag gives false through value_or.
        next.mobile = mobile && mobile.value().value_or(false);
        if (auto foodTalon = readStoredText(config, SettingsKey::foodTalon))
            next.foodTalon = std::move(foodTalon).value();
    }
    setState(next);
}

void SettingsNotifier::setPaymentConfig(const PaymentConfigModel& config)
{
    const auto box = m_storage ? m_storage->paymentConfigBox() : nullptr;
    if (!box) {
        logError(QStringLiteral("[SettingsNotifier] the payment configuration box is not open"));
    } else if (const StoreStatus stored = box->put(BoxKey(kPaymentConfigKey), config); !stored) {
        logError(QStringLiteral("[SettingsNotifier] the payment configuration could not be stored: ")
                 + stored.error().message);
    }
    // Reached after a failed write too: the app then works with the new configuration while the
    // box keeps the old one, which a later loadPaymentConfig would bring back.
    SettingsState next = state();
    next.paymentConfig = config;
    setState(next);
}

const NotifierProvider<SettingsNotifier> settingsNotifierProvider(
    [](ProviderScope&) { return std::make_shared<SettingsNotifier>(); });

namespace {

template<typename T>
std::shared_ptr<DerivedNotifier<T>> fromPaymentConfig(ProviderScope& scope, std::function<T(const PaymentConfigModel&)> pick)
{
    // The inner lambda copies pick because the notifier calls it again after this function has
    // returned.
    return std::make_shared<DerivedNotifier<T>>(scope.read(settingsNotifierProvider),
                                                [pick](const SettingsState& state) { return pick(state.paymentConfig); });
}

} // namespace

const NotifierProvider<DerivedNotifier<bool>> printCustomerCopyProvider([](ProviderScope& scope) {
    return fromPaymentConfig<bool>(scope, [](const PaymentConfigModel& c) { return c.printCustomerCopy.value_or(false); });
});

const NotifierProvider<DerivedNotifier<bool>> shouldPrintDocumentProvider([](ProviderScope& scope) {
    return fromPaymentConfig<bool>(scope, [](const PaymentConfigModel& c) { return c.shouldPrintDocument.value_or(false); });
});

const NotifierProvider<DerivedNotifier<QString>> passValueProvider([](ProviderScope& scope) {
    return fromPaymentConfig<QString>(scope, [](const PaymentConfigModel& c) { return c.passValue.value_or(QString()); });
});

const NotifierProvider<DerivedNotifier<bool>> usePassProvider([](ProviderScope& scope) {
    return fromPaymentConfig<bool>(scope, [](const PaymentConfigModel& c) { return c.usePass.value_or(false); });
});

const NotifierProvider<DerivedNotifier<QList<BankListModel>>> bankListProvider([](ProviderScope& scope) {
    SettingsNotifier& settings = scope.read(settingsNotifierProvider);
    const std::shared_ptr<StorageService> storage = settings.storage();
    // The state argument only serves as the trigger; the list is read from the box at each
    // recomputation. Capturing the shared pointer keeps the store alive as long as this lambda.
    return std::make_shared<DerivedNotifier<QList<BankListModel>>>(settings, [storage](const SettingsState&) {
        if (!storage)
            return QList<BankListModel>();
        return storage->safeValues(storage->bankListBox(), QStringLiteral("bankListBox"));
    });
});

} // namespace zarv
