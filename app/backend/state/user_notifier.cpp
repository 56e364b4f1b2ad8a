/*
 * Keeps the session's user state by copying the current state, changing the fields concerned and
 * publishing the copy, so fields set by others survive. Store reads run synchronously between a
 * loading flag set and cleared, and what they throw becomes error text in the state. Deleting a
 * user is the one asynchronous path: it waits for the service and then edits the list as it stands
 * by that time.
 */
#include "backend/state/user_notifier.h"

#include "backend/domain/user_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"

#include <exception>
#include <stdexcept>

namespace zarv {

namespace {

QString whatOf(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

UserNotifier::UserNotifier(std::shared_ptr<UserService> users)
    : Notifier(UserState{}), m_users(getIt.require<UserService>(std::move(users)))
{
    if (!m_users)
        return;
    // The user is put into the state directly, not through setCurrentUser, which would write the
    // value just read back to the store.
    UserState next = state();
    next.currentUser = m_users->currentUser();
    setState(next);
    loadSuppliers();
}

void UserNotifier::setCurrentUser(const std::optional<UserModel>& user)
{
    UserState next = state();
    next.currentUser = user;
    setState(next);
    // Listeners hear of the new user before the store is written, so a listener that reads the
    // store at once can still find the previous entry.
    if (m_users)
        m_users->setUser(user);
}

void UserNotifier::setUser()
{
    UserState next = state();
    next.currentUser.reset();
    setState(next);
}

void UserNotifier::setSelected(const std::optional<UserModel>& user)
{
    UserState next = state();
    next.selected = user;
    setState(next);
}

void UserNotifier::setLoading(bool loading)
{
    UserState next = state();
    next.isLoading = loading;
    setState(next);
}

void UserNotifier::setError(const std::optional<QString>& error)
{
    UserState next = state();
    next.error = error;
    setState(next);
}

void UserNotifier::loadSuppliers()
{
    setLoading(true);
    try {
        if (m_users) {
            // The copy is taken after setLoading, so it carries isLoading as true and publishing
            // it does not end the loading phase early.
            UserState next = state();
            next.suppliers = m_users->getSuppliers();
            setState(next);
        }
    } catch (const std::exception& e) {
        setError(QStringLiteral("Failed to load suppliers: ") + whatOf(e));
    }
    setLoading(false);
}

void UserNotifier::downloadUsers()
{
    // The loading flag and the cleared error go out in one change, so no listener sees a new load
    // beside the old error.
    UserState loading = state();
    loading.isLoading = true;
    loading.error.reset();
    setState(loading);
    try {
        if (m_users) {
            UserState next = state();
            next.filteredItems = m_users->getUsers();
            setState(next);
        }
    } catch (const std::exception& e) {
        logError(QStringLiteral("❌ [UserNotifier] Error downloading users: ") + whatOf(e));
        setError(QStringLiteral("Error downloading users: ") + whatOf(e));
    }
    setLoading(false);
}

void UserNotifier::syncUsers(const QList<UserModel>& users)
{
    UserState next = state();
    next.filteredItems = users;
    setState(next);
}

QCoro::Task<GenericResponse> UserNotifier::deletePosUser(UserModel user)
{
    // The notifier can be destroyed while the reply is awaited; this guard tells so afterwards,
    // and then no member may be touched.
    const Alive alive(this);
    const QString pk = user.pk.value_or(QString());
    try {
        if (!m_users)
            throw std::runtime_error("no user service");
        auto deleting = m_users->deleteUser(pk);
        GenericResponse reply = co_await deleting;
        if (!alive)
            co_return {};
        if (reply.success) {
            // The list as it is when the reply comes: changes made meanwhile stay.
            UserState next = state();
            // Two absent keys compare equal, so a user without pk would match every listed user
            // without one.
            next.filteredItems.removeIf([&](const UserModel& listed) { return listed.pk == user.pk; });
            setState(next);
        }
        co_return reply;
    } catch (const std::exception& e) {
        GenericResponse failed;
        failed.success = false;
        failed.msg = Msg::withBody(QStringLiteral("Error deleting user: ") + whatOf(e));
        co_return failed;
    }
}

const NotifierProvider<UserNotifier> userNotifierProvider([](ProviderScope&) { return std::make_shared<UserNotifier>(); });

const NotifierProvider<DerivedNotifier<std::optional<UserModel>>> currentUserProvider([](ProviderScope& scope) {
    return std::make_shared<DerivedNotifier<std::optional<UserModel>>>(
        scope.read(userNotifierProvider), [](const UserState& state) { return state.currentUser; });
});

} // namespace zarv
