#pragma once

#include "foundation/notifiers/lifetime.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zarv {

class ProviderScope;

/// The definition of an app-wide notifier: how to build it the first time a scope is asked
/// for it. Define each one once, as a namespace-scope constant declared `extern` in a header
/// and defined in its .cpp (its address is its identity):
///
///     extern const NotifierProvider<ThemeNotifier> themeNotifierProvider;          // .h
///     const NotifierProvider<ThemeNotifier> themeNotifierProvider(                 // .cpp
///         [](ProviderScope&) { return std::make_shared<ThemeNotifier>(...); });
template<typename N>
class NotifierProvider {
public:
    using Factory = std::function<std::shared_ptr<N>(ProviderScope&)>;
    explicit NotifierProvider(Factory factory) : m_factory(std::move(factory)) {}
    NotifierProvider(const NotifierProvider&) = delete;
    NotifierProvider& operator=(const NotifierProvider&) = delete;

    std::shared_ptr<N> create(ProviderScope& scope) const { return m_factory(scope); }

private:
    Factory m_factory;
};

/// Owns the app-wide notifiers. Each provider's notifier is built on the first read and
/// lives as long as the scope; notifiers are destroyed in the reverse order of their
/// creation (a notifier may read others in its factory). The shell owns one scope for the
/// whole session and hands it to every screen's constructor; tests make their own.
/// UI thread only.
class ProviderScope {
public:
    ProviderScope() = default;
    ~ProviderScope();
    ProviderScope(const ProviderScope&) = delete;
    ProviderScope& operator=(const ProviderScope&) = delete;

    /// The provider's notifier, built now when this scope has none yet.
    template<typename N>
    N& read(const NotifierProvider<N>& provider)
    {
        if (auto it = m_instances.find(&provider); it != m_instances.end())
            return *static_cast<N*>(it->second.get());
        std::shared_ptr<N> instance = provider.create(*this);
        N& ref = *instance;
        store(&provider, std::shared_ptr<void>(std::move(instance)));
        return ref;
    }

    /// Uses `instance` for the provider from now on (tests, and notifiers built by the shell).
    /// Replacing a notifier that screens already listen to cuts them off: override first.
    template<typename N>
    void overrideWith(const NotifierProvider<N>& provider, std::shared_ptr<N> instance)
    {
        store(&provider, std::shared_ptr<void>(std::move(instance)));
    }

    /// Whether the provider's notifier has been built (or overridden) in this scope.
    template<typename N>
    bool contains(const NotifierProvider<N>& provider) const
    {
        return m_instances.contains(&provider);
    }

    /// Expires when the scope goes: a coroutine that reads the scope again after a wait takes
    /// an `Alive(&scope)` before it and checks it first (the scope may end while a request is
    /// out, at the program's or a test's end).
    std::weak_ptr<const void> lifetime() const { return m_lifetime.token(); }

private:
    void store(const void* key, std::shared_ptr<void> instance);

    Lifetime m_lifetime;

    std::map<const void*, std::shared_ptr<void>> m_instances;
    std::vector<const void*> m_creationOrder;
};

} // namespace zarv
