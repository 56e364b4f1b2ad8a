/*
 * Provides the home's hook table and the text of the payment amount warning.
 */
#include "features/home/domain/home_hooks.h"

#include "foundation/runtime/hook_tables.h"

namespace zarv {

ZARV_HOOK_TABLE(HomeHooks, homeHooks)

QString paymentAmountNotAllowedMessage()
{
    return QStringLiteral("Үнийн дүн зөвшөөрөгдөөгүй байна");
}

} // namespace zarv
