/*
 * Reads environment variables that let a test hold or end the process at a named step; a build
 * with the hooks compiled out returns zero without looking at the environment.
 */
#include "utilities/test_hooks.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace zarv {

namespace {

constexpr bool kHonoured = ZARV_STARTUP_TEST_HOOKS;

} // namespace

std::chrono::milliseconds testHookHold(const char* variable)
{
    if (!kHonoured)
        return std::chrono::milliseconds(0);
    bool ok = false;
    const qint64 ms = qEnvironmentVariable(variable).toLongLong(&ok);
    return std::chrono::milliseconds(ok && ms > 0 ? ms : 0);
}

std::chrono::milliseconds testHookStep(const QString& step)
{
    if (!kHonoured || qEnvironmentVariable(kStopAtStepVariable) != step)
        return std::chrono::milliseconds(0);
    // A positive hold wins over ending the process, so the exit below needs the hold variable
    // unset, unparsable or not above zero.
    if (const std::chrono::milliseconds hold = testHookHold(kStopHoldVariable); hold.count() > 0)
        return hold;
    const QByteArray line = "test hook: stopped at " + step.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    std::_Exit(kStoppedAtStepExit);
}

} // namespace zarv
