#include "features/home/domain/home_hooks.h"

namespace zarv {

HomeHooks& homeHooks()
{
    static HomeHooks hooks;
    return hooks;
}

QString paymentAmountNotAllowedMessage()
{
    return QStringLiteral("Үнийн дүн зөвшөөрөгдөөгүй байна");
}

} // namespace zarv
