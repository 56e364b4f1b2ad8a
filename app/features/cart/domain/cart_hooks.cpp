/*
 * Provides the single process-wide table of hooks that cartHooks() hands out.
 */
#include "features/cart/domain/cart_hooks.h"

#include "foundation/runtime/hook_tables.h"

namespace zarv {

ZARV_HOOK_TABLE(CartHooks, cartHooks)

} // namespace zarv
