#pragma once

#include <QString>

#include <chrono>

namespace zarv {

/// How long a test build holds the step of the hook `variable` (an environment variable giving
/// milliseconds), so that a test can act on the program while it stands there: stop it, or
/// find it hung. 0 when the variable is unset or not a positive number, and always in a
/// build without tests.
std::chrono::milliseconds testHookHold(const char* variable);

/// The environment variable that names the step a test build stops at ("sale written").
inline constexpr const char* kStopAtStepVariable = "ZARV_TEST_STOP_AT_STEP";
/// With it, the step is held that many milliseconds instead.
inline constexpr const char* kStopHoldVariable = "ZARV_TEST_STOP_HOLD_MS";
/// The exit code of a process a test build stopped at its step.
inline constexpr int kStoppedAtStepExit = 86;

/// The program passed the named step `step`. In a test build whose ZARV_TEST_STOP_AT_STEP
/// names it, the process ends here at once, as a kill would end it: no clean-up, no flush of
/// anything but the line "test hook: stopped at <step>" on the standard error, exit code
/// kStoppedAtStepExit. With ZARV_TEST_STOP_HOLD_MS set as well it does not end: the answer is
/// that hold, for the caller to wait out. 0 otherwise, and always in a build without tests.
std::chrono::milliseconds testHookStep(const QString& step);

} // namespace zarv
