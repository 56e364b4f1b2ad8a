#pragma once

#include <QObject>
#include <QPointer>

#include <concepts>
#include <memory>

namespace zarv {

/// The life of the object that holds it as a member: its token expires when the holder is
/// destroyed. A copy (of the holder) starts a life of its own. Every Notifier and every
/// ProviderScope has one, behind `lifetime()`; a plain class whose member coroutines or
/// callbacks can outlast it takes one too, and so does a widget that must end its life
/// before its children go (its destructor calls `end()`).
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }
    ~Lifetime() = default;

    /// Expires when the holder goes.
    std::weak_ptr<const void> token() const { return m_token; }
    /// Expires the token now: the first line of a destructor whose own teardown (deleting
    /// children, closing a connection) can resume a waiter before the members go.
    void end() { m_token.reset(); }

private:
    std::shared_ptr<const void> m_token = std::make_shared<char>(0);
};

/// Whether the owner of a member coroutine, queued call or timer callback is still there.
/// The rule: code that can resume after its owner was destroyed (a notifier of a disposed
/// scope, a closed screen or dialog) takes an `Alive` of its owner before its first
/// `co_await` (or when it queues the call) and, after each `co_await`, returns at once when
/// the owner is gone, before it reads a member:
///
///     QCoro::Task<> CustomerNotifier::downloadCustomerNote(PosCustomerModel customer)
///     {
///         const Alive alive(this);
///         const GenericResponse reply = co_await m_core->downloadCustomerDetails(customer);
///         if (!alive)
///             co_return;
///         ...
///
/// It takes a QObject (a widget, a dialog, a service; it watches it as a QPointer does),
/// anything with a `lifetime()` token (a Notifier, a ProviderScope, a class holding a
/// Lifetime) or the token itself. Checking it costs a pointer test; it keeps nothing alive.
class Alive {
public:
    explicit Alive(std::weak_ptr<const void> token) : m_token(std::move(token)), m_watchesToken(true) {}
    explicit Alive(const Lifetime& lifetime) : Alive(lifetime.token()) {}
    explicit Alive(const QObject* owner) : m_object(owner) {}
    template<typename Owner>
        requires requires(const Owner& owner) {
            { owner.lifetime() } -> std::convertible_to<std::weak_ptr<const void>>;
        }
    explicit Alive(const Owner* owner) : Alive(std::weak_ptr<const void>(owner->lifetime()))
    {
    }

    /// False once the owner is destroyed.
    explicit operator bool() const { return m_watchesToken ? !m_token.expired() : !m_object.isNull(); }

private:
    std::weak_ptr<const void> m_token;
    QPointer<const QObject> m_object;
    bool m_watchesToken = false;
};

} // namespace zarv
