#pragma once

#include "foundation/notifiers/provider_scope.h"

#include <functional>
#include <memory>

namespace zarv {

/// The definition of a notifier that lives only while someone holds it: `watch` hands out
/// the scope's current instance, building one when nobody holds it any more, and the last
/// holder that lets go disposes of it. `invalidate` forgets the current instance, so that
/// the next `watch` builds a fresh one (holders of the old one keep it until they let go).
/// Define each one once, like a NotifierProvider:
///
///     extern const AutoDisposeProvider<ProductsNotifier> productsNotifierProvider;      // .h
///     const AutoDisposeProvider<ProductsNotifier> productsNotifierProvider(             // .cpp
///         [](ProviderScope&) { return std::make_shared<ProductsNotifier>(); });
///
/// UI thread only, like the scope.
template<typename N>
class AutoDisposeProvider {
public:
    using Factory = std::function<std::shared_ptr<N>(ProviderScope&)>;

    explicit AutoDisposeProvider(Factory factory)
        : m_factory(std::move(factory)), m_slot([](ProviderScope&) { return std::make_shared<Slot>(); })
    {
    }
    AutoDisposeProvider(const AutoDisposeProvider&) = delete;
    AutoDisposeProvider& operator=(const AutoDisposeProvider&) = delete;

    /// The instance of `scope` that is held now, or a new one.
    std::shared_ptr<N> watch(ProviderScope& scope) const
    {
        Slot& slot = scope.read(m_slot);
        if (std::shared_ptr<N> held = slot.current.lock())
            return held;
        std::shared_ptr<N> made = m_factory(scope);
        slot.current = made;
        return made;
    }

    /// Whether `scope` has an instance that somebody holds.
    bool isAlive(ProviderScope& scope) const { return !scope.read(m_slot).current.expired(); }

    /// The next `watch` of `scope` builds a new instance.
    void invalidate(ProviderScope& scope) const { scope.read(m_slot).current.reset(); }

private:
    struct Slot {
        std::weak_ptr<N> current;
    };

    Factory m_factory;
    NotifierProvider<Slot> m_slot;
};

} // namespace zarv
