#pragma once

#include "engine/method_channel.h"
#include "engine/plugin_registry.h"

#include <functional>
#include <memory>
#include <string>

namespace zarvpos_printer {

/// Whether the running system is at least the given version (major, minor, service-pack
/// major). On Windows this is IsWindowsAtLeast; tests hand in a fake system.
using VersionProbe = std::function<bool(unsigned major, unsigned minor, unsigned servicePackMajor)>;

/// "Windows " followed by "10+", "8" or "7", the first the probe confirms (nothing when it
/// confirms none).
std::string PlatformVersionText(const VersionProbe& isAtLeast);

/// The printer plugin: answers "getPlatformVersion" on the channel "zarvpos_printer" with the
/// running Windows version; every other method is not implemented.
class ZarvposPrinterPlugin : public zarv::engine::Plugin {
public:
    static constexpr const char* kChannelName = "zarvpos_printer";

    explicit ZarvposPrinterPlugin(VersionProbe isAtLeast) : m_isAtLeast(std::move(isAtLeast)) {}

    /// Opens the channel on the registry's messenger and hands the plugin to the registry.
    static void AttachToRegistrar(zarv::engine::PluginRegistry& registry, VersionProbe isAtLeast);

    /// Replies to `call` exactly once through `result`.
    void OnMethodCall(const zarv::engine::MethodCall& call, std::unique_ptr<zarv::engine::MethodResult> result) const;

private:
    VersionProbe m_isAtLeast;
};

} // namespace zarvpos_printer
