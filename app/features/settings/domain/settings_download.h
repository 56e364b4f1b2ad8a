#pragma once

#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <memory>

namespace zarv {

class ApiService;
class DialogService;
class PosService;
class ProductCacheService;
class ProductService;
class ProviderScope;
class StorageService;

/// The master-data download of the other settings page: the refresh that follows the
/// sign-in, on demand. It fetches the POS information, makes sure a shift is open (the
/// shift-open flag becomes "true" only once the back-office confirmed the shift), loads the
/// public categories, downloads the master data, rebuilds the product cache and refreshes the
/// sale screen, inside the sync progress dialog.
class SettingsDownload {
public:
    static constexpr std::chrono::milliseconds kPublicCategoryWait{std::chrono::seconds(10)};
    static constexpr std::chrono::milliseconds kFullSyncWait{std::chrono::seconds(60)};
    static constexpr std::chrono::milliseconds kIncrementalSyncWait{std::chrono::seconds(30)};

    struct Services {
        std::shared_ptr<PosService> pos;
        std::shared_ptr<ApiService> api;
        std::shared_ptr<StorageService> storage;
        /// Optional ones: skipped when absent.
        std::shared_ptr<ProductService> products;
        std::shared_ptr<ProductCacheService> productCache;
        std::shared_ptr<DialogService> dialogs;
        /// From the service locator.
        static Services fromServiceLocator();
    };

    struct Outcome {
        /// The download ran full.
        bool full = false;
        bool succeeded = false;
    };

    SettingsDownload(ProviderScope& scope, Services services);

    /// Full when asked for, or when the product box is empty, or when the category box is
    /// empty and the POS activity is not "APPOINTMENT".
    bool effectiveFull(bool full) const;

    /// Runs the download (inside the progress dialog when a dialog service is there).
    QCoro::Task<Outcome> run(bool full);

    static QString fullSuccessMessage() { return QStringLiteral("Бүтэн синк амжилттай хийгдлээ"); }
    static QString incrementalSuccessMessage() { return QStringLiteral("Өгөгдөл амжилттай татлаа"); }
    /// The warning when the back-office refused to start the shift.
    static QString shiftStartFailedMessage() { return QStringLiteral("Ээлж нээхэд алдаа гарлаа"); }
    static QString failureMessage() { return QStringLiteral("Өгөгдөл татахад алдаа гарлаа. Дахин оролдоно уу."); }

private:
    QCoro::Task<> work(bool full);
    QCoro::Task<> reconcileShift();
    /// Starts a shift; the flag becomes "true" only when the back-office started it.
    QCoro::Task<bool> startShiftAndMark();

    ProviderScope& m_scope;
    Services m_services;
};

} // namespace zarv
