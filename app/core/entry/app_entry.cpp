#include "core/entry/app_entry.h"

#include "core/services/log_service.h"

#include <QApplication>

namespace zarv {

int runApplication(int& argc, char** argv, const std::vector<std::string>& arguments)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarvposv2"));
    QApplication::setOrganizationName(QStringLiteral("ZARV"));

    QStringList args;
    for (const auto& a : arguments)
        args << QString::fromStdString(a);
    logInfo(QStringLiteral("[Main] 🚀 Starting with arguments: %1").arg(args.join(QLatin1Char(' '))));

    // The screens arrive with the start-up shell; until then the host starts and stops cleanly.
    logWarning(QStringLiteral("[Main] No screen is available in this build yet."));
    LogWriter::instance().drain();
    return 0;
}

} // namespace zarv
