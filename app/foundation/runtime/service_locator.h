#pragma once

#include "foundation/runtime/programmer_error.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace zarv {

/// A lookup of a type that nobody registered: a programmer error, raised by the locator.
class ServiceNotRegistered : public std::logic_error {
public:
    explicit ServiceNotRegistered(const char* typeName)
        : std::logic_error(std::string("Service not registered: ") + typeName) {}
};

/// The process-wide registry of singleton services, keyed by type. Every registration is
/// an eager singleton: the instance exists when it is registered, and a type maps to exactly
/// one instance. Used from the UI thread only.
///
///     getIt.registerSingleton<LogService>(std::make_shared<LogService>());
///     getIt.get<LogService>().e(...);
class ServiceLocator {
public:
    template<typename T>
    T& registerSingleton(std::shared_ptr<T> instance)
    {
        T& ref = *instance;
        m_services[std::type_index(typeid(T))] = std::shared_ptr<void>(std::move(instance));
        return ref;
    }

    /// The registered instance; throws ServiceNotRegistered when there is none.
    template<typename T>
    T& get() const
    {
        auto it = m_services.find(std::type_index(typeid(T)));
        if (it == m_services.end())
            throw ServiceNotRegistered(typeid(T).name());
        return *static_cast<T*>(it->second.get());
    }

    /// The shared handle of the registered instance, null when there is none.
    template<typename T>
    std::shared_ptr<T> find() const
    {
        auto it = m_services.find(std::type_index(typeid(T)));
        return it == m_services.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

    /// `given` when it is set, else the registered instance: the one way a service or
    /// notifier gets what it depends on (tests pass their own, the program passes nothing).
    /// Neither is a programmer error, logged with the type's name; the result is then null.
    template<typename T>
    std::shared_ptr<T> require(std::shared_ptr<T> given = nullptr) const
    {
        if (given)
            return given;
        std::shared_ptr<T> located = find<T>();
        if (!located)
            reportProgrammerError(__FILE__, __LINE__,
                                  QStringLiteral("service not registered: %1").arg(QString::fromUtf8(typeid(T).name())));
        return located;
    }

    template<typename T>
    bool isRegistered() const
    {
        return m_services.contains(std::type_index(typeid(T)));
    }

    /// Removes the registration; the instance lives on while others hold it.
    template<typename T>
    std::shared_ptr<T> unregister()
    {
        auto it = m_services.find(std::type_index(typeid(T)));
        if (it == m_services.end())
            return nullptr;
        auto instance = std::static_pointer_cast<T>(it->second);
        m_services.erase(it);
        return instance;
    }

    /// Releases every service. The program's last step once its event loop has ended, so
    /// that services go while the clock and the application they use still exist, never
    /// in the destruction of statics.
    void releaseAll() { m_services.clear(); }

    /// Forgets every registration between tests.
    void resetForTests() { releaseAll(); }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_services;
};

/// The one locator of the process.
extern ServiceLocator getIt;

} // namespace zarv
