#include "features/cart/domain/cart_hooks.h"

namespace zarv {

CartHooks& cartHooks()
{
    static CartHooks hooks;
    return hooks;
}

} // namespace zarv
