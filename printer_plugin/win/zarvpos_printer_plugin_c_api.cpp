/*
 * C entry point that joins the host's registrar to the real Windows version check.
 */
#include "zarvpos_printer/zarvpos_printer_plugin_c_api.h"

#include "is_windows_at_least.h"
#include "zarvpos_printer/zarvpos_printer_plugin.h"

void ZarvposPrinterPluginRegister(const ZarvPluginRegistrar* registrar)
{
    // A null or too small registrar registers nothing, silently.
    if (!registrar || registrar->struct_size < sizeof(ZarvPluginRegistrar))
        return;
    zarvpos_printer::ZarvposPrinterPlugin::AttachToRegistrar(
        zarv::engine::PluginRegistryManager::instance().registryFor(registrar), &zarvpos_printer::IsWindowsAtLeast);
}
