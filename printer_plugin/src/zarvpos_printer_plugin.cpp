/*
 * Answers version requests that arrive over a method channel. AttachToRegistrar wires the
 * channel's handler to a new plugin; each call then reaches OnMethodCall, which has
 * PlatformVersionText run the stored probe again for every version request.
 */
#include "zarvpos_printer/zarvpos_printer_plugin.h"

#include <cstring>

namespace zarvpos_printer {

using zarv::engine::MethodCall;
using zarv::engine::MethodChannel;
using zarv::engine::MethodResult;
using zarv::engine::PluginRegistry;

std::string PlatformVersionText(const VersionProbe& isAtLeast)
{
    std::string text = "Windows ";
    // The probe means "at least", so the highest version goes first: a 10.0 system also passes 6.2
    // and would otherwise read "Windows 8".
    if (isAtLeast(10, 0, 0))
        text += "10+";
    else if (isAtLeast(6, 2, 0))
        text += "8";
    else if (isAtLeast(6, 1, 0))
        text += "7";
    return text;
}

void ZarvposPrinterPlugin::AttachToRegistrar(PluginRegistry& registry, VersionProbe isAtLeast)
{
    const MethodChannel channel(registry.messenger(), kChannelName);
    auto plugin = std::make_unique<ZarvposPrinterPlugin>(std::move(isAtLeast));
    // The handler holds the plugin's address only: the registry keeps the plugin for the
    // engine's life, longer than any call.
    channel.setMethodCallHandler(
        [self = plugin.get()](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            self->OnMethodCall(call, std::move(result));
        });
    registry.addPlugin(std::move(plugin));
}

void ZarvposPrinterPlugin::OnMethodCall(const MethodCall& call, std::unique_ptr<MethodResult> result) const
{
    static constexpr char kGetPlatformVersion[] = "getPlatformVersion";
    // sizeof counts the terminating zero, so 19 becomes 18; comparing sizes first keeps memcmp
    // inside the method name.
    constexpr std::size_t kLength = sizeof(kGetPlatformVersion) - 1;
    if (call.method.size() != kLength || std::memcmp(call.method.data(), kGetPlatformVersion, kLength) != 0) {
        result->notImplemented();
        return;
    }
    result->success(PlatformVersionText(m_isAtLeast));
}

} // namespace zarvpos_printer
