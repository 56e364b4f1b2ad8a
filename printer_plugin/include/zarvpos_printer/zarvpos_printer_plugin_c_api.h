#ifndef ZARVPOS_PRINTER_PLUGIN_C_API_H
#define ZARVPOS_PRINTER_PLUGIN_C_API_H

#include "engine/zarv_plugin_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(ZARVPOS_PRINTER_PLUGIN_BUILD)
#define ZARVPOS_PRINTER_PLUGIN_API __declspec(dllimport)
#else
#define ZARVPOS_PRINTER_PLUGIN_API ZARV_PLUGIN_EXPORT
#endif

/* The printer plugin library's only export: registers the plugin with `registrar` (the one
 * the host holds for "ZarvposPrinterPlugin"). Called once. */
ZARVPOS_PRINTER_PLUGIN_API void ZarvposPrinterPluginRegister(const ZarvPluginRegistrar* registrar);

#ifdef __cplusplus
}
#endif

#endif /* ZARVPOS_PRINTER_PLUGIN_C_API_H */
