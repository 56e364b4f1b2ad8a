#pragma once

#include <chrono>

namespace zarv {

/// How long a test build holds the step of the hook `variable` (an environment variable giving
/// milliseconds), so that a test can act on the program while it stands there: stop it, or
/// find it hung. 0 when the variable is unset or not a positive number, and always in a
/// build without tests.
std::chrono::milliseconds testHookHold(const char* variable);

} // namespace zarv
