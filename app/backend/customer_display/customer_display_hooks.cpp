#include "backend/customer_display/customer_display_hooks.h"

namespace zarv {

CustomerDisplayHooks& customerDisplayHooks()
{
    static CustomerDisplayHooks hooks;
    return hooks;
}

} // namespace zarv
