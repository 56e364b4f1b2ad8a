/*
 * Provides the one shared table of hooks behind transactionScreenHooks().
 */
#include "features/transactions/domain/transaction_screen_hooks.h"

#include "foundation/runtime/hook_tables.h"

namespace zarv {

ZARV_HOOK_TABLE(TransactionScreenHooks, transactionScreenHooks)

} // namespace zarv
