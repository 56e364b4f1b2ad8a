#pragma once

#include <QString>

namespace zarv {

/// Logs a broken assumption of the code (never of user or network input) with where it was
/// found. The till goes on; the caller takes its safe fallback.
void reportProgrammerError(const char* file, int line, const QString& what);

} // namespace zarv

/// Checks an assumption of the code without stopping the till: when `condition` does not
/// hold, logs file, line and the condition as an error and runs `fallback` (a statement such
/// as `return {}`, or nothing). Never for user or network input: that is a normal error path.
///
///     ZARV_ASSERT_OR(m_storage, co_return StoreStatus{});
#define ZARV_ASSERT_OR(condition, fallback)                                                               \
    do {                                                                                                  \
        if (!(condition)) [[unlikely]] {                                                                  \
            ::zarv::reportProgrammerError(__FILE__, __LINE__, QStringLiteral(#condition));                \
            fallback;                                                                                     \
        }                                                                                                 \
    } while (false)
