#pragma once

#include <QLoggingCategory>
#include <QString>

namespace zarv {

/// The console category of the kit's debug lines ("zarv.kit"). They never reach the log
/// file; tests read them through a Qt message handler.
Q_DECLARE_LOGGING_CATEGORY(lcKit)

/// Writes one debug line of the kit to the console.
void kitDebug(const QString& line);

} // namespace zarv
