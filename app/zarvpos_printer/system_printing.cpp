/*
 * Creates the platform's printing object on the first call, then shares that one instance.
 */
#include "zarvpos_printer/system_printing.h"

namespace zarv::zarvpos_printer {

std::shared_ptr<SystemPrinting> SystemPrinting::platform()
{
    static const std::shared_ptr<SystemPrinting> printing = createPlatformSystemPrinting();
    return printing;
}

} // namespace zarv::zarvpos_printer
