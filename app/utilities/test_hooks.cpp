#include "utilities/test_hooks.h"

#include <QtGlobal>

namespace zarv {

std::chrono::milliseconds testHookHold(const char* variable)
{
    constexpr bool honoured = ZARV_STARTUP_TEST_HOOKS;
    if (!honoured)
        return std::chrono::milliseconds(0);
    bool ok = false;
    const qint64 ms = qEnvironmentVariable(variable).toLongLong(&ok);
    return std::chrono::milliseconds(ok && ms > 0 ? ms : 0);
}

} // namespace zarv
