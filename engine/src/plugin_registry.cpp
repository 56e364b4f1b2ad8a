/*
 * Hands C++ plugins over through the C registrar table and keeps one PluginRegistry for each table
 * pointer.
 */
#include "engine/plugin_registry.h"

namespace zarv::engine {

void PluginRegistry::addPlugin(std::unique_ptr<Plugin> plugin) const
{
    // The deleter travels with the bare pointer, so the plugin is freed by the module that holds
    // this code.
    m_registrar->add_plugin(m_registrar->handle, plugin.release(),
                            [](void* p) { delete static_cast<Plugin*>(p); });
}

PluginRegistryManager& PluginRegistryManager::instance()
{
    static PluginRegistryManager manager;
    return manager;
}

PluginRegistry& PluginRegistryManager::registryFor(const ZarvPluginRegistrar* registrar)
{
    auto& entry = m_registries[registrar];
    if (!entry)
        entry = std::make_unique<PluginRegistry>(registrar);
    return *entry;
}

} // namespace zarv::engine
