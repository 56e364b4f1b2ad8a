#pragma once

#include "foundation/log/log_service.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/notifiers/subscription.h"

#include <concepts>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zarv {

/// When a new listener first hears from the notifier.
enum class Fire {
    onChange,       ///< at the next state change
    nowAndOnChange, ///< at once with the current state, then at every change
};

namespace detail {

template<typename State>
class Listeners final : public ListenerRegistry {
public:
    using Listener = std::function<void(const State&)>;

    quint64 add(Listener listener)
    {
        const quint64 id = ++m_lastId;
        m_entries.emplace(id, std::make_shared<Listener>(std::move(listener)));
        return id;
    }
    void remove(quint64 id) override { m_entries.erase(id); }

    /// Calls every listener registered when the call began and still registered when its
    /// turn comes. A listener that throws is logged and the others still run.
    void notify(const State& state)
    {
        std::vector<quint64> ids;
        ids.reserve(m_entries.size());
        for (const auto& entry : m_entries)
            ids.push_back(entry.first);
        for (quint64 id : ids) {
            auto it = m_entries.find(id);
            if (it == m_entries.end())
                continue;
            const std::shared_ptr<Listener> listener = it->second; // survives its own cancel
            try {
                (*listener)(state);
            } catch (const std::exception& e) {
                logError(QStringLiteral("[Notifier] listener failed: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                logError(QStringLiteral("[Notifier] listener failed"));
            }
        }
    }

    std::size_t size() const { return m_entries.size(); }

private:
    std::map<quint64, std::shared_ptr<Listener>> m_entries;
    quint64 m_lastId = 0;
};

} // namespace detail

/// Holds one immutable screen state and tells its listeners when it is replaced. The state
/// is never edited in place: a derived notifier computes the next value and hands it whole
/// to setState. Listeners run synchronously, in subscription order, on the UI thread.
///
///     class CounterNotifier : public Notifier<CounterState> {
///     public:
///         CounterNotifier() : Notifier(CounterState{}) {}
///         void increment() { CounterState next = state(); ++next.count; setState(next); }
///     };
template<typename S>
class Notifier {
public:
    using State = S;
    using Listener = std::function<void(const State&)>;

    explicit Notifier(State initial)
        : m_state(std::move(initial)), m_listeners(std::make_shared<detail::Listeners<State>>()) {}
    virtual ~Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    const State& state() const { return m_state; }

    /// Registers `listener`; it stays registered while the returned subscription lives.
    Subscription listen(Listener listener, Fire fire = Fire::onChange)
    {
        if (fire == Fire::nowAndOnChange)
            listener(m_state);
        const quint64 id = m_listeners->add(std::move(listener));
        return Subscription(std::weak_ptr<detail::ListenerRegistry>(m_listeners), id);
    }

    /// How many listeners are registered (tests: a closed screen leaves none behind).
    std::size_t listenerCount() const { return m_listeners->size(); }

    /// Expires when this notifier is destroyed: a member coroutine takes an `Alive(this)`
    /// before its first wait and returns after a wait that outlasted it (see Alive).
    std::weak_ptr<const void> lifetime() const { return m_lifetime.token(); }

protected:
    /// Replaces the state and notifies every listener. For a state that defines ==, a next
    /// state equal to the current one changes nothing and notifies nobody.
    void setState(State next)
    {
        if constexpr (std::equality_comparable<State>) {
            if (next == m_state)
                return;
        }
        m_state = std::move(next);
        const auto listeners = m_listeners; // a listener may destroy its own subscription
        listeners->notify(m_state);
    }

private:
    State m_state;
    std::shared_ptr<detail::Listeners<State>> m_listeners;
    Lifetime m_lifetime;
};

} // namespace zarv
