/*
 * Has Windows itself compare the running system with a wanted version.
 */
#include "is_windows_at_least.h"

#include <windows.h>

namespace zarvpos_printer {

static_assert(sizeof(OSVERSIONINFOEXW) == 284, "the extended version record");

bool IsWindowsAtLeast(unsigned major, unsigned minor, unsigned servicePackMajor)
{
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    version.dwMajorVersion = major;
    version.dwMinorVersion = minor;
    version.wServicePackMajor = static_cast<WORD>(servicePackMajor);
    DWORDLONG conditions = 0;
    // Each call adds one field's operator to the mask. A lower field counts only when the higher
    // ones are equal, so 10.0 passes 6.2 despite its smaller minor.
    conditions = VerSetConditionMask(conditions, VER_MAJORVERSION, VER_GREATER_EQUAL);
    conditions = VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
    conditions = VerSetConditionMask(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    // A failed call also gives FALSE, so errors read as "older".
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, conditions) !=
        FALSE;
}

} // namespace zarvpos_printer
