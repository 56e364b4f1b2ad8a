/*
 * Supplies customerDisplayHooks(), the accessor of the hook table, through the ZARV_HOOK_TABLE
 * macro.
 */
#include "backend/customer_display/customer_display_hooks.h"

#include "foundation/runtime/hook_tables.h"

namespace zarv {

ZARV_HOOK_TABLE(CustomerDisplayHooks, customerDisplayHooks)

} // namespace zarv
