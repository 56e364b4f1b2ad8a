/*
 * Turns a broken assumption into one error log entry with its file and line, then returns.
 */
#include "foundation/runtime/programmer_error.h"

#include "foundation/log/log_service.h"

namespace zarv {

void reportProgrammerError(const char* file, int line, const QString& what)
{
    logError(QStringLiteral("Programmer error at %1:%2: %3").arg(QString::fromUtf8(file)).arg(line).arg(what));
}

} // namespace zarv
