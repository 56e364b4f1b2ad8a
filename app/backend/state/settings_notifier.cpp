/*
 * Keeps an in-memory copy of the payment configuration and two layout flags, and writes
 * configuration edits back to the store. The single-field setters hand a small edit to
 * updatePaymentConfig, which queues on m_saves, reads the stored record, applies the edit, stores
 * the result and only then publishes it. The getters and connection checks look at the published
 * state and never at the store, so they show a change only after its save has succeeded. The
 * providers at the end derive narrower values from the same state.
 */
#include "backend/state/settings_notifier.h"

#include "backend/domain/payment_service.h"
#include "backend/services/user_prompts.h"
#include "backend/settings/settings_keys.h"
#include "backend/settings/stored_setting.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "utilities/background_worker.h"

#include <QDebug>

#include <exception>
#include <utility>

namespace zarv {

namespace {

// Must equal the key PaymentService reads, or setPaymentConfig would store a record that later
// loads do not find.
const QString kPaymentConfigKey = QStringLiteral("payment_config");

} // namespace

namespace {

// Picks the service in order: the given one, then the registered one, then a new one over
// `storage`. The registered one is skipped when the caller gave a store, because it could be
// working on a different store from the one this notifier holds.
std::shared_ptr<PaymentService> settingsPaymentService(std::shared_ptr<PaymentService> given,
                                                  const std::shared_ptr<StorageService>& givenStorage,
                                                  const std::shared_ptr<StorageService>& storage)
{
    if (given)
        return given;
    if (!givenStorage)
        if (auto registered = getIt.find<PaymentService>())
            return registered;
    return std::make_shared<PaymentService>(storage);
}

} // namespace

SettingsNotifier::SettingsNotifier(std::shared_ptr<StorageService> storage, std::shared_ptr<PaymentService> payments)
    : Notifier(SettingsState{}), m_storage(getIt.require<StorageService>(storage))
{
    // `storage` was copied, not moved, into m_storage, so it still tells here whether the caller
    // gave a store. Both loads below need their member set, m_payments for the first and m_storage
    // for the second.
    m_payments = settingsPaymentService(std::move(payments), storage, m_storage);
    loadPaymentConfig();
    loadTerminalSettings();
}

QString SettingsNotifier::savedMessage()
{
    return QStringLiteral("Тохиргоо амжилттай хадгалагдлаа");
}

void SettingsNotifier::loadPaymentConfig()
{
    SettingsState next = state();
    next.isLoading = true;
    next.error.reset();
    // Listeners see the busy flag together with the old configuration; the reset below touches
    // only the local copy until the final setState.
    setState(next);
    // Emptied before the read, so that a throw leaves the empty configuration and not the previous
    // one.
    next.paymentConfig = PaymentConfigModel{};
    try {
        next.paymentConfig = m_payments->paymentConfig();
    } catch (...) {
        next.error = QStringLiteral("Error loading payment config: ") + detail::exceptionText(std::current_exception());
        logError(QStringLiteral("[SettingsNotifier] ") + *next.error);
    }
    next.isLoading = false;
    setState(next);
}

// Replaces only the message and keeps the rest of the state; std::nullopt clears it.
void SettingsNotifier::setError(std::optional<QString> error)
{
    SettingsState next = state();
    next.error = std::move(error);
    setState(next);
}

// Changes the flag alone. It neither starts nor holds back a save, and the next load or save
// overwrites it.
void SettingsNotifier::setLoading(bool loading)
{
    SettingsState next = state();
    next.isLoading = loading;
    setState(next);
}

// The guard `turn` lives to the end of the coroutine, so the read, the edit, the write and the
// state change form one unit that no other call of this method can interleave with.
QCoro::Task<> SettingsNotifier::updatePaymentConfig(std::function<void(PaymentConfigModel&)> change)
{
    // Taken before the first suspension, while `this` certainly exists; the checks after the waits
    // rely on it.
    const Alive alive(this);
    // One save at a time: a save that started after another builds on what that one stored.
    AsyncMutex::Guard turn = co_await m_saves.lock();
    // The wait for earlier saves may outlast the notifier, so this check comes before m_payments
    // or the state is touched.
    if (!alive)
        co_return;
    // Read only once the lock is held. Read earlier, it could miss what the save ahead stored, and
    // writing it back would undo that save.
    PaymentConfigModel config = m_payments->paymentConfig();
    // An unreadable record reads as empty: then the one held, never a wiped record.
    if (config == PaymentConfigModel{})
        config = state().paymentConfig;
    // The edit works on a private copy, so a failed write leaves the state's configuration as it
    // was.
    change(config);

    SettingsState busy = state();
    busy.isLoading = true;
    busy.error.reset();
    setState(busy);

    // The failure is carried out of the handler so that success and failure share the state update
    // below.
    std::exception_ptr failed;
    try {
        auto storing = m_payments->updatePaymentConfig(config);
        co_await storing;
        if (!alive)
            co_return;
    } catch (...) {
        failed = std::current_exception();
    }
    // Taken afresh and not from `busy`: other fields, such as the layout flags, may have changed
    // while the write was suspended, and publishing the old copy would revert them.
    SettingsState next = state();
    next.isLoading = false;
    // A failed save publishes the error and ends the busy state, but keeps the old configuration
    // and shows no success message.
    if (failed) {
        next.error = QStringLiteral("Error updating payment config: ") + detail::exceptionText(failed);
        logError(QStringLiteral("[SettingsNotifier] ") + *next.error);
        setState(next);
        co_return;
    }
    next.paymentConfig = config;
    qDebug().noquote() << QStringLiteral("💰 [SettingsNotifier] state: ") + config.toString();
    setState(next);
    // Prompts are optional: with none registered, the save still counts as done, just without a
    // message.
    if (const auto prompts = getIt.find<UserPrompts>())
        prompts->showSuccess(savedMessage());
}

QCoro::Task<> SettingsNotifier::updateUsePassSetting(bool value)
{
    qDebug().noquote() << QStringLiteral("💰 [SettingsNotifier] updateUsePassSetting: ") + (value ? QStringLiteral("true") : QStringLiteral("false"));
    auto saving = updatePaymentConfig([value](PaymentConfigModel& config) {
        config.usePass = value;
        // Logged inside the edit, so the line shows the whole record about to be stored, not just
        // the new flag.
        qDebug().noquote() << QStringLiteral("💰 [SettingsNotifier] updatedConfig: ") + config.toString();
    });
    co_await saving;
}

QCoro::Task<> SettingsNotifier::updatePassValue(QString value)
{
    auto saving = updatePaymentConfig([value](PaymentConfigModel& config) { config.passValue = value; });
    co_await saving;
}

QCoro::Task<> SettingsNotifier::updatePassMpmType(std::optional<qint64> type)
{
    // An absent type is assigned like a number, which is how clearPassMpmType empties the field.
    auto saving = updatePaymentConfig([type](PaymentConfigModel& config) { config.passMpmType = type; });
    co_await saving;
}

QCoro::Task<> SettingsNotifier::setPrintCustomerCopy(bool value)
{
    qDebug().noquote() << QStringLiteral("🖨️ [SettingsNotifier] setPrintCustomerCopy: ") + (value ? QStringLiteral("true") : QStringLiteral("false"));
    auto saving = updatePaymentConfig([value](PaymentConfigModel& config) { config.printCustomerCopy = value; });
    co_await saving;
}

QCoro::Task<> SettingsNotifier::setShouldPrintDocument(bool value)
{
    qDebug().noquote() << QStringLiteral("🖨️ [SettingsNotifier] setShouldPrintDocument: ") + (value ? QStringLiteral("true") : QStringLiteral("false"));
    auto saving = updatePaymentConfig([value](PaymentConfigModel& config) { config.shouldPrintDocument = value; });
    co_await saving;
}

QCoro::Task<> SettingsNotifier::setTerminal(TerminalModel terminal)
{
    auto saving = updatePaymentConfig([terminal](PaymentConfigModel& config) { config.terminal = terminal; });
    co_await saving;
}

QCoro::Task<> SettingsNotifier::setIpposTerminal(TerminalModel terminal)
{
    auto saving = updatePaymentConfig([terminal](PaymentConfigModel& config) { config.ipposTerminal = terminal; });
    co_await saving;
}

bool SettingsNotifier::hasNoat() const
{
    return state().paymentConfig.hebValue.value_or(false);
}

// An absent value and a stored empty text look the same to the caller.
QString SettingsNotifier::passValue() const
{
    return state().paymentConfig.passValue.value_or(QString());
}

QString SettingsNotifier::ipposTerminal() const
{
    // Two things can be absent, the record and the field inside it; both end as an empty string.
    const auto& ippos = state().paymentConfig.ipposTerminal;
    return ippos ? ippos->terminal_id.value_or(QString()) : QString();
}

QString SettingsNotifier::ippoPort() const
{
    const auto& ippos = state().paymentConfig.ipposTerminal;
    return ippos ? ippos->trc.value_or(QString()) : QString();
}

// Presence is enough: a record without an id still gives true here, while terminalId() is empty
// and checkTerminalConnection() gives false.
bool SettingsNotifier::terminal() const
{
    return state().paymentConfig.terminal.has_value();
}

QString SettingsNotifier::terminalId() const
{
    const auto& terminal = state().paymentConfig.terminal;
    return terminal ? terminal->terminal_id.value_or(QString()) : QString();
}

QString SettingsNotifier::deviceName() const
{
    return state().paymentConfig.deviceName.value_or(QString());
}

QString SettingsNotifier::bluetoothDevice() const
{
    return state().paymentConfig.bluetoothDevice.value_or(QString());
}

// Answers from the state without suspending, so the task is already finished when the caller gets
// it.
QCoro::Task<bool> SettingsNotifier::checkTerminalConnection() const
{
    co_return terminal() && !terminalId().isEmpty();
}

QCoro::Task<bool> SettingsNotifier::checkBluetoothConnection() const
{
    co_return !bluetoothDevice().isEmpty();
}

// For the row with code GLMT the result is "assets/images/banklogo/GLMT.png" when selected and
// "assets/images/banklogo/GLMT1.png" otherwise. Letter case matters: two rows differ in case alone
// and give different codes, BDBK and BOM.
QString SettingsNotifier::getBankImage(const QString& bankName, bool selected)
{
    // Compared exactly, in this order; the first match gives the code.
    static const std::pair<const char*, const char*> kBankCodes[] = {
        {"Худалдаа Хөгжлийн банк", "TDBMMNUB"},
        {"ХААН банк", "AGMOMNUB"},
        {"Голомт банк", "GLMT"},
        {"Капитрон банк", "CPITMNUB"},
        {"Хас Банк", "CAXBMNUB"},
        {"Чингис Хаан банк", "CHKHMNUB"},
        {"Төрийн банк", "STBMMNUB"},
        {"БОГД БАНК", "BDBK"},
        {"Ариг банк", "ARGB"},
        {"Монгол почтын банк", "MNP"},
        {"Богд Банк", "BOM"},
        {"Ард банк", "ARDBMNUB"},
        {"Үндэсний хөрөнгө оруулалтын банк", "NAIMMNUB"},
        {"М Банк", "MBNKMNUB"},
        {"Тээвэр хөгжлийн банк", "DEVBMNUB"},
        {"Ажлын хүчний банк", "HPSMMNUB"},
        {"Чинггис хаан банк", "THSFMNUB"},
    };
    // Stays in place when no row matches, so an unknown name still gets a path, "busad1.png" when
    // not selected.
    QString code = QStringLiteral("busad");
    for (const auto& [name, bankCode] : kBankCodes) {
        // The names are Cyrillic and need UTF-8 decoding to compare equal; the codes are plain
        // ASCII, so Latin-1 is enough for them.
        if (bankName == QString::fromUtf8(name)) {
            code = QString::fromLatin1(bankCode);
            break;
        }
    }
    return QStringLiteral("assets/images/banklogo/") + code + (selected ? QString() : QStringLiteral("1"))
        + QStringLiteral(".png");
}

void SettingsNotifier::loadTerminalSettings()
{
    const std::shared_ptr<SettingsBox> config = m_storage ? m_storage->configBox() : nullptr;
    SettingsState next = state();
    // Both values are reset first, so a missing box or a failed read clears what an earlier load
    // left.
    next.mobile = false;
    next.foodTalon.reset();
    if (config) {
        const auto mobile = readStoredFlag(config, SettingsKey::mobile);
        // Two steps: the read must have succeeded, and then an absent value counts as false.
        next.mobile = mobile && mobile.value().value_or(false);
        if (auto foodTalon = readStoredText(config, SettingsKey::foodTalon))
            next.foodTalon = std::move(foodTalon).value();
    }
    setState(next);
}

void SettingsNotifier::setPaymentConfig(const PaymentConfigModel& config)
{
    // Writes to the box directly, not through m_payments, and without suspending, so the state has
    // changed by the time the call returns.
    const auto box = m_storage ? m_storage->paymentConfigBox() : nullptr;
    if (!box) {
        logError(QStringLiteral("[SettingsNotifier] the payment configuration box is not open"));
    } else if (const StoreStatus stored = box->put(BoxKey(kPaymentConfigKey), config); !stored) {
        logError(QStringLiteral("[SettingsNotifier] the payment configuration could not be stored: ")
                 + stored.error().message);
    }
    SettingsState next = state();
    next.paymentConfig = config;
    setState(next);
}

const NotifierProvider<SettingsNotifier> settingsNotifierProvider(
    [](ProviderScope&) { return std::make_shared<SettingsNotifier>(); });

namespace {

// T has to be named by the caller, since it cannot be deduced from a lambda passed as
// std::function. `pick` is copied into the selector, which outlives this call.
template<typename T>
std::shared_ptr<DerivedNotifier<T>> fromPaymentConfig(ProviderScope& scope, std::function<T(const PaymentConfigModel&)> pick)
{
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
    // The settings notifier serves two purposes here: it supplies the store, and its state changes
    // trigger a new read. The state's content is ignored.
    SettingsNotifier& settings = scope.read(settingsNotifierProvider);
    // The selector holds its own shared pointer, so the store stays alive as long as the selector
    // may run.
    const std::shared_ptr<StorageService> storage = settings.storage();
    return std::make_shared<DerivedNotifier<QList<BankListModel>>>(settings, [storage](const SettingsState&) {
        if (!storage)
            return QList<BankListModel>();
        return storage->safeValues(storage->bankListBox(), QStringLiteral("bankListBox"));
    });
});

} // namespace zarv
