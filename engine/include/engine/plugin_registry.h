#pragma once

#include "engine/messenger.h"
#include "engine/zarv_plugin_api.h"

#include <map>
#include <memory>

namespace zarv::engine {

/// The base of a plugin object; the host keeps it for the engine's life.
class Plugin {
public:
    virtual ~Plugin() = default;
};

/// A plugin library's view of one registrar the host handed it.
class PluginRegistry {
public:
    explicit PluginRegistry(const ZarvPluginRegistrar* registrar) : m_registrar(registrar) {}

    Messenger messenger() const { return Messenger(m_registrar->messenger); }

    /// Hands the plugin to the host, which destroys it (in this library) when the engine ends.
    void addPlugin(std::unique_ptr<Plugin> plugin) const;

private:
    const ZarvPluginRegistrar* m_registrar;
};

/// Keeps one PluginRegistry for each registrar the host handed this library.
class PluginRegistryManager {
public:
    static PluginRegistryManager& instance();

    PluginRegistry& registryFor(const ZarvPluginRegistrar* registrar);

private:
    std::map<const ZarvPluginRegistrar*, std::unique_ptr<PluginRegistry>> m_registries;
};

} // namespace zarv::engine
