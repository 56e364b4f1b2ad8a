/*
 * Drives the e-receipt QR on the customer display and fills the category and hall states from
 * their stored boxes. showAfterPayment checks the setting, sends through the registered sink and
 * publishes the shown state that hide() later depends on. The category and hall notifiers load
 * synchronously in their constructors.
 */
#include "backend/state/app_providers.h"

#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/hive_manager.h"

namespace zarv {

bool isEbarimtQrOnSecondDisplayEnabled()
{
    const std::shared_ptr<StorageService> storage = getIt.find<StorageService>();
    if (!storage)
        return false;
    const std::optional<Value> value =
        HiveManager::getKeyValue(storage->configBox(), BoxKey(SettingsKey::ebarimtQrOnSecondDisplay));
    // The kind is tested before toBool, so a text or number under this key counts as off.
    return value && value->kind() == ValueKind::boolean && value->toBool();
}

ZARV_HOOK_TABLE(EbarimtQrDisplaySink, ebarimtQrDisplaySink)

QCoro::Task<> EbarimtQrDisplayNotifier::showAfterPayment(QString qr)
{
    // Tracks whether this notifier still exists after the await below; without the check, setState
    // could run on a destroyed object.
    const Alive alive(this);
    const QString text = qr.trimmed();
    if (text.isEmpty() || !isEbarimtQrOnSecondDisplayEnabled())
        co_return;
    // A copy of the sink is held, so its functions stay valid if the registered ones are replaced
    // during the send.
    const EbarimtQrDisplaySink sink = ebarimtQrDisplaySink();
    if (!sink.isOpen || !sink.isOpen() || !sink.showQr)
        co_return;
    const QString caption = QStringLiteral("И-Баримт");
    auto sending = sink.showQr(text, caption);
    const bool sent = co_await sending;
    if (!alive)
        co_return;
    if (!sent)
        logError(QStringLiteral("[EbarimtQrDisplay] the QR could not be sent to the customer display"));
    // The state becomes shown even after a failed send, so a later hide() still asks for the
    // promotional view.
    EbarimtQrDisplayState next;
    next.isShown = true;
    next.qrData = text;
    setState(next);
}

QCoro::Task<> EbarimtQrDisplayNotifier::hide()
{
    if (!state().isShown)
        co_return;
    // Resetting before the await makes a second hide() in the meantime return at once.
    setState(EbarimtQrDisplayState{});
    const EbarimtQrDisplaySink sink = ebarimtQrDisplaySink();
    if (sink.showPromotional) {
        auto showing = sink.showPromotional();
        co_await showing;
    }
}

CategoryNotifier::CategoryNotifier(std::shared_ptr<StorageService> storage)
    : Notifier(CategoryState{}), m_storage(getIt.require<StorageService>(std::move(storage)))
{
    loadCategories();
}

void CategoryNotifier::loadCategories()
{
    if (!m_storage)
        return;
    CategoryState next = state();
    next.categories = m_storage->safeValues(m_storage->categoryBox(), QStringLiteral("categoryBox"));
    // The status becomes loaded for an empty list as well.
    next.status = LoadStatus::loaded;
    setState(next);
}

HallNotifier::HallNotifier(std::shared_ptr<StorageService> storage)
    : Notifier(HallState{}), m_storage(getIt.require<StorageService>(std::move(storage)))
{
    loadHalls();
}

void HallNotifier::loadHalls()
{
    if (!m_storage)
        return;
    // List and status change on one copy and are published together, so loaded does not appear
    // beside the previous list.
    HallState next = state();
    next.halls = m_storage->safeValues(m_storage->sectorBox(), QStringLiteral("sectorBox"));
    next.status = LoadStatus::loaded;
    setState(next);
}

// The factories pass no store, so the category and hall notifiers look it up in the service
// locator when they are built.
const NotifierProvider<ShiftNotifier> shiftNotifierProvider([](ProviderScope&) { return std::make_shared<ShiftNotifier>(); });
const NotifierProvider<EbarimtQrDisplayNotifier> ebarimtQrDisplayProvider(
    [](ProviderScope&) { return std::make_shared<EbarimtQrDisplayNotifier>(); });
const NotifierProvider<CategoryNotifier> categoryNotifierProvider(
    [](ProviderScope&) { return std::make_shared<CategoryNotifier>(); });
const NotifierProvider<HallNotifier> hallNotifierProvider([](ProviderScope&) { return std::make_shared<HallNotifier>(); });

} // namespace zarv
