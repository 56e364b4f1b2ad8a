/*
 * Starts the one-time work that follows the home's first frame without making the home wait for
 * it. run hands over the POS information at once, launches the display and printer coroutines
 * detached, and arms a one-shot timer for the tidying. Storage and image cache travel as shared
 * pointers, so the late step does not depend on the home. Failures of the hand-over and of the
 * tidying become log lines.
 */
#include "features/home/domain/home_opening.h"

#include "backend/domain/pos_service.h"
#include "backend/network/image_cache.h"
#include "backend/settings/settings_keys.h"
#include "backend/storage/storage_service.h"
#include "features/home/domain/home_hooks.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"
#include "utilities/background_worker.h"
#include "utilities/clock.h"

#include <QCoreApplication>

#include <exception>

namespace zarv {

namespace {

QString whatOf(const std::exception_ptr& error)
{
    return detail::exceptionText(error);
}

QCoro::Task<> initializeSecondaryDisplay()
{
    // The copy keeps the callables alive in the coroutine frame while it is suspended, even if an
    // owner sets the hooks anew meanwhile.
    const HomeHooks hooks = homeHooks();
    if (!hooks.initializeSecondaryDisplay) {
        logInfo(QStringLiteral("[HomeInitiator] no customer display service in this build"));
        co_return;
    }
    auto starting = hooks.initializeSecondaryDisplay();
    co_await starting;
    if (hooks.showPromotional) {
        auto showing = hooks.showPromotional();
        co_await showing;
    }
}

QCoro::Task<> autoConfigurePaxPrinter(std::shared_ptr<StorageService> storage)
{
    auto asking = isPaxDevice(storage);
    const bool pax = co_await asking;
    if (!pax)
        co_return;
}

} // namespace

HomeOpening::Services HomeOpening::fromServiceLocator()
{
    return {getIt.find<PosService>(), getIt.find<StorageService>(), getIt.find<ImageCache>()};
}

void HomeOpening::run(Services services)
{
    try {
        if (services.pos)
            services.pos->setTemplatePosInfo();
    } catch (...) {
        logError(QStringLiteral("[HomeInitiator] handing the POS information to the template failed: ")
                 + whatOf(std::current_exception()));
    }
    startDetached(initializeSecondaryDisplay(), QStringLiteral("[HomeInitiator] customer display start"));
    startDetached(autoConfigurePaxPrinter(services.storage), QStringLiteral("[HomeInitiator] built-in printer check"));

    // The application is the timer's parent, so the timer can outlive the home; the pointers
    // captured by the slot keep both services alive until it fires.
    ClockTimer* timer = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, QCoreApplication::instance());
    QObject::connect(timer, &ClockTimer::timeout, timer, [timer, storage = services.storage, images = services.images] {
        // The timer is still emitting its signal here, so its deletion is left to the event loop.
        timer->deleteLater();
        startDetached(performBackgroundOptimizations(storage, images), QStringLiteral("[HomeInitiator] store tidying"));
    });
    timer->start(kTidyDelay);
}

// storage must not be null; performBackgroundOptimizations checks it first. Each box is awaited
// before the next starts, so if CATEGORY fails, ITEMS stays compacted and temp_cart is left alone.
QCoro::Task<StoreStatus> HomeOpening::compactHiveBoxes(std::shared_ptr<StorageService> storage)
{
    // The boxes are taken now: their rewrites run on a worker, one after another.
    const std::shared_ptr<BoxBase> boxes[] = {storage->productBox(), storage->categoryBox(), storage->tempCartBox()};
    const QString names[] = {QStringLiteral("ITEMS"), QStringLiteral("CATEGORY"), QStringLiteral("temp_cart")};
    for (int i = 0; i < 3; ++i) {
        if (!boxes[i])
            co_return failure(StoreError{StoreErrorKind::boxClosed, names[i] + QStringLiteral(" is not open"), std::nullopt});
        if (StoreStatus compacted = co_await boxes[i]->compactInBackground(); !compacted)
            co_return compacted;
        logInfo(QStringLiteral("[HomeInitiator] compacted ") + names[i]);
    }
    co_return StoreStatus{};
}

// 800 images are kept; 801 empty the whole cache, not just the surplus.
void HomeOpening::clearOldCachedData(ImageCache& images)
{
    if (images.size() <= kImageCacheLimit)
        return;
    logInfo(QStringLiteral("[HomeInitiator] image cache holds %1 images, emptied").arg(images.size()));
    images.clear();
}

// Two separate try blocks let the image clean-up run whatever became of the compaction, which can
// fail through its returned status or by an exception. The parameters are taken by value so that
// the coroutine frame owns them across the wait.
QCoro::Task<> HomeOpening::performBackgroundOptimizations(std::shared_ptr<StorageService> storage,
                                                          std::shared_ptr<ImageCache> images)
{
    try {
        if (storage)
            if (const StoreStatus compacted = co_await compactHiveBoxes(storage); !compacted)
                logWarning(QStringLiteral("[HomeInitiator] compaction stopped: ") + compacted.error().message);
    } catch (...) {
        logWarning(QStringLiteral("[HomeInitiator] compaction failed: ") + whatOf(std::current_exception()));
    }
    try {
        if (images)
            clearOldCachedData(*images);
    } catch (...) {
        logWarning(QStringLiteral("[HomeInitiator] image cache clean-up failed: ") + whatOf(std::current_exception()));
    }
    co_return;
}

// Without a storage it yields false and touches no box. Otherwise the flag is written before the
// device box is cleared, each step awaited in turn.
QCoro::Task<bool> isPaxDevice(std::shared_ptr<StorageService> storage)
{
    storage = getIt.require(std::move(storage));
    if (!storage)
        co_return false;
    auto storing = HiveManager::setKeyValue(storage->configBox(), BoxKey(SettingsKey::isPaxDevice), Value(false));
    co_await storing;
    auto clearing = HiveManager::clearBox(storage->elysDeviceBox());
    (void)co_await clearing;
    co_return false;
}

QCoro::Task<bool> isL1450Device()
{
    co_return false;
}

} // namespace zarv
