#include "features/transactions/domain/transaction_screen_hooks.h"

namespace zarv {

TransactionScreenHooks& transactionScreenHooks()
{
    static TransactionScreenHooks hooks;
    return hooks;
}

} // namespace zarv
