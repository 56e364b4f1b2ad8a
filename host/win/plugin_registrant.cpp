#include "plugin_registrant.h"

#include "zarvpos_printer/zarvpos_printer_plugin_c_api.h"

namespace {

struct PluginEntry {
    const char* registrarName;
    /// The library's registration function; none where the application serves the plugin's
    /// part itself (it is a Qt application and needs no native library for it).
    ZarvPluginRegisterFunction registerWithRegistrar;
};

/// Every native plugin of the program, in the order they are registered.
constexpr PluginEntry kPlugins[] = {
    {"AutoUpdaterPlugin", nullptr},
    {"ZarvposPrinterPlugin", &ZarvposPrinterPluginRegister},
    {"CharsetConverterPlugin", nullptr},
    {"ConnectivityPlugin", nullptr},
    {"MultiWindowPlugin", nullptr},
    {"PermissionHandlerPlugin", nullptr},
    {"BluetoothThermalPrinterPlugin", nullptr},
    {"PrintingPlugin", nullptr},
    {"ScreenInfoPlugin", nullptr},
    {"SharePlugin", nullptr},
    {"PaymentPlugin", nullptr},
    {"UrlLauncherPlugin", nullptr},
    {"WindowManagerPlugin", nullptr},
    {"SingleInstancePlugin", nullptr},
};
static_assert(std::size(kPlugins) == 14);

} // namespace

void RegisterAllPlugins(zarv::engine::Engine& engine)
{
    for (const PluginEntry& plugin : kPlugins) {
        if (plugin.registerWithRegistrar)
            plugin.registerWithRegistrar(engine.registrar(plugin.registrarName));
    }
}
