#pragma once

#include "foundation/store/store_error.h"

#include <qcorotask.h>

#include <chrono>
#include <memory>

namespace zarv {

class ImageCache;
class PosService;
class StorageService;

/// The steps the signed-in home runs once after its first frame:
/// 1. the stored POS information goes to the sale template (PosService::setTemplatePosInfo);
/// 2. the customer display is started (HomeHooks: initialize, then the promotional view),
///    without waiting;
/// 3. the built-in printer step: isPaxDevice(), which is false on this platform, without
///    waiting;
/// 4. 1 s later (on the process clock) the background tidying: "ITEMS", "CATEGORY" and
///    "temp_cart" are compacted one after another (a failure skips the ones after it), then
///    an image cache holding more than 800 images is emptied.
/// Every step catches its own failures and ends quietly. The delayed step runs even when
/// the home has gone meanwhile.
class HomeOpening {
public:
    static constexpr std::chrono::milliseconds kTidyDelay{1000};
    static constexpr qsizetype kImageCacheLimit = 800;

    struct Services {
        std::shared_ptr<PosService> pos{};
        std::shared_ptr<StorageService> storage{};
        std::shared_ptr<ImageCache> images{};
    };
    /// The services of the service locator (each may be missing: its step is skipped).
    static Services fromServiceLocator();

    /// Runs steps 1 to 3 now and starts the 1 s timer of step 4.
    static void run(Services services);

    /// Step 4 alone.
    static QCoro::Task<> performBackgroundOptimizations(std::shared_ptr<StorageService> storage,
                                                        std::shared_ptr<ImageCache> images);
    /// Compacts the three boxes in order, each rewritten on a worker; the first failure ends it.
    static QCoro::Task<StoreStatus> compactHiveBoxes(std::shared_ptr<StorageService> storage);
    /// Empties `images` when it holds more than 800.
    static void clearOldCachedData(ImageCache& images);
};

/// Whether the terminal is a PAX terminal with a built-in printer. On this platform: stores
/// false under "IS_PAX_DEVICE", empties the "elys" box and yields false.
QCoro::Task<bool> isPaxDevice(std::shared_ptr<StorageService> storage = nullptr);
/// Whether the terminal is the L1450 model: false on this platform, at once.
QCoro::Task<bool> isL1450Device();

} // namespace zarv
