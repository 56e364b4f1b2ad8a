/*
 * Sends debug lines to one Qt logging category, unquoted and unescaped.
 */
#include "kit/basics/kit_debug.h"

namespace zarv {

Q_LOGGING_CATEGORY(lcKit, "zarv.kit")

void kitDebug(const QString& line)
{
    qCDebug(lcKit).noquote() << line;
}

} // namespace zarv
