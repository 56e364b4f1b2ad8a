#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/records/system/info_model.h"
#include "foundation/records/system/user_model.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class AuthService;
class DialogService;
class PosService;
class ProductCacheService;
class ProductService;
class ProviderScope;
class StorageService;
class SyncNotifier;
class UserService;
enum class SyncScope;

/// What the sign-in screen shows.
struct SignInStatus {
    /// A sign-in run is under way: the login button spins, Enter starts nothing.
    bool loading = false;
    /// Set after the first failed form check: the fields then re-check on every change.
    bool validateAlways = false;
    /// The promotion image addresses of the desktop view; none while they are pending.
    std::optional<QStringList> promotionImages{};
    bool operator==(const SignInStatus&) const = default;
};

/// How a sign-in run ended.
enum class SignInOutcome {
    busy,            ///< a run was under way; nothing was done
    noToken,         ///< no access token with the pairing credentials (toast shown)
    posInfoFailed,   ///< the POS information was not downloaded (toast and dialog shown)
    usersFailed,     ///< the user list was not downloaded (toast shown)
    wrongCredentials, ///< no user with that code and password (toast shown)
    notAssigned,     ///< the user may not work on this terminal (toast shown)
    setupFailed,     ///< the category refresh failed after the match (logged)
    signedIn,        ///< the cashier is stored and the root shell reloads
};

/// The steps of a sign-in that other subsystems own. Each is set by its owner when it
/// registers; an empty step is skipped with a log line.
struct SignInHooks {
    /// RestaurantService::loadFromDatabase: halls, tables, categories and items of the local
    /// store into the restaurant controls.
    std::function<QCoro::Task<>()> loadRestaurantData{};
    /// CartBH::invalidateAllStockProviders: cached per-item stock is read again.
    std::function<void()> invalidateAllStockProviders{};
    /// Opens the acceptance screens of the legal documents (contract, terms) that the stored
    /// POS information does not show as confirmed, without waiting for them.
    std::function<void()> openDueDocuments{};
    /// SaleService::invalidateItemCache: the sale screen forgets its filtered item list.
    std::function<void()> invalidateSaleItemCache{};
    /// SaleService::_syncItems: the sale screen refills its item page (not waited for).
    std::function<void()> syncSaleItems{};
    /// SecondaryDisplayService::initialize, then showPromotional with `images`.
    std::function<void(const QStringList& images)> showPromotionalImages{};
    /// StoredProductsNotifier::setFirstItemAsEasyMode, on a terminal whose POS information has
    /// the module type "2"; a failure is ignored.
    std::function<QCoro::Task<>()> setFirstItemAsEasyMode{};
};

/// The process-wide sign-in hooks.
SignInHooks& signInHooks();

/// The services a sign-in run works with; the defaults come from the service locator.
struct SignInServices {
    std::shared_ptr<AuthService> auth;
    std::shared_ptr<PosService> pos;
    std::shared_ptr<ApiService> api;
    std::shared_ptr<StorageService> storage;
    std::shared_ptr<UserService> users;
    /// Optional: the public categories after sign-in.
    std::shared_ptr<ProductService> products;
    /// Optional: rebuilt after the sync.
    std::shared_ptr<ProductCacheService> productCache;
    /// Optional: without it no dialog opens and the sync runs bare.
    std::shared_ptr<DialogService> dialogs;

    static SignInServices fromServiceLocator();
};

/// The time limits of the work after a sign-in. A limit ends the waiting, not the work.
inline constexpr std::chrono::milliseconds kPublicCategoryWait{10'000};
inline constexpr std::chrono::milliseconds kFullSyncWait{60'000};
inline constexpr std::chrono::milliseconds kIncrementalSyncWait{30'000};

/// The sign-in of a cashier on a paired terminal. A run confirms the terminal's
/// credentials, refreshes the POS information and the POS users, matches the typed code and
/// password against the users just downloaded (SHA-1 digests compared in constant time),
/// checks that the user may work on this terminal, and then prepares the session
/// (card-terminal check and link, categories, contract and terms, shift, current cashier),
/// reloads the root shell and starts the work after sign-in (shift start, public
/// categories, master-data sync) under the sync progress dialog. Refusals are toasts;
/// nothing throws to the screen. One run at a time. UI thread only.
///
/// The state outlives its screen while a run or the work after it goes on: both hold a
/// share of it.
class SignInState : public Notifier<SignInStatus>, public std::enable_shared_from_this<SignInState> {
public:
    static QString posInfoDialogMessage();     ///< "ПОС-н мэдээллийг татаж чадсангүй дахин оролдоно уу."
    static QString wrongCredentialsMessage();  ///< "Хэрэглэгчийн код эсвэл нууц үг буруу байна."
    static QString notAssignedMessage();       ///< "Энэ борлуулалтын цэгрүү нэвтрэх эрхгүй байна!"
    static QString syncFailedMessage();        ///< "Мэдээлэл татахад алдаа гарлаа."

    /// `scope` is the session's provider scope (root shell, sync, card terminal, library
    /// refresh); it outlives every screen.
    SignInState(ProviderScope& scope, SignInServices services);
    explicit SignInState(ProviderScope& scope);

    /// The POS information stored when the state was made (an empty record when none).
    const InfoModel& info() const { return m_info; }
    /// The stored POS information, else the one taken at creation.
    InfoModel currentInfo() const;

    /// Chooses the promotion images: the five packaged images for the appointment
    /// activity (also handed to the customer display), else the back-office's content list
    /// pre-loaded for `screen`.
    QCoro::Task<> loadPromotionImages(QPointer<QWidget> screen);

    /// Marks the fields for re-checking on every change (after a failed form check).
    void setValidateAlways();

    /// One sign-in run with the texts exactly as typed (checked not blank by the screen).
    /// `screen` is the sign-in screen, for the messages that show only while it is there and
    /// for the dialogs' context. The work after a sign-in is started, not waited for
    /// (postSignInWork).
    QCoro::Task<SignInOutcome> validation(QString code, QString password, QPointer<QWidget> screen);

    /// The work after a sign-in (shift, public categories, sync, product index) under the
    /// sync progress dialog. Whether the catalogue counts as empty is read when it is called.
    QCoro::Task<> syncWithProgressDialog(QPointer<QWidget> screen);

    /// The work started by the last successful run; done when none was started.
    bool postSignInWorkDone() const { return !m_postSignInRunning; }

    // The steps, in their order.
    QCoro::Task<> handleSuccessfulAuthentication(UserModel user, QPointer<QWidget> screen);
    QCoro::Task<> setupEnvironment(UserModel user);
    /// SHIFT_ACTIVE bookkeeping. The shift counts as active only when the back-office
    /// reports a live session or accepted the shift start.
    QCoro::Task<> shiftBookkeeping(InfoModel info);

private:
    void setLoading(bool loading);
    void showPosInfoError();
    /// Whether the services a run cannot do without are there (auth, POS, REST, store).
    bool hasServices() const;
    std::optional<InfoModel> storedInfo() const;
    QCoro::Task<> postSignInWork(QPointer<QWidget> screen, bool noData);
    /// One master-data sync, then the product index rebuilt from it and the product views
    /// told (the rebuild, the sale item cache, the library refresh, the sale items).
    QCoro::Task<> syncThenRefresh(SyncNotifier& sync, SyncScope scope);

    ProviderScope& m_scope;
    SignInServices m_services;
    InfoModel m_info;
    bool m_postSignInRunning = false;
};

} // namespace zarv
