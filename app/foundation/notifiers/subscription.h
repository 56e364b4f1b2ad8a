#pragma once

#include <QtGlobal>

#include <memory>

namespace zarv {

namespace detail {

/// What a subscription needs from the list it is registered in.
class ListenerRegistry {
public:
    virtual ~ListenerRegistry() = default;
    virtual void remove(quint64 id) = 0;
};

} // namespace detail

/// A listener's registration. Destroying it (or calling cancel) removes the listener; it may
/// outlive the notifier it came from. Keep it as a member of the widget that listens, so the
/// listener goes away with the widget. Move-only.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::ListenerRegistry> registry, quint64 id)
        : m_registry(std::move(registry)), m_id(id) {}
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    /// Removes the listener; safe to call twice and after the notifier is gone.
    void cancel();
    /// Whether the listener is still registered with a living notifier.
    bool isActive() const { return !m_registry.expired(); }

private:
    std::weak_ptr<detail::ListenerRegistry> m_registry;
    quint64 m_id = 0;
};

} // namespace zarv
