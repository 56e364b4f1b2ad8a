// LogService::shareLogFile: the manual log upload, opened as a dialog of the kit.
#include "core/services/log_service.h"

#include "core/services/service_locator.h"
#include "shared/services/dialog_service.h"
#include "shared/ui/upload_file_dialog.h"

namespace zarv {

// Gives back the dialog's route, or null when no dialog service is registered, so callers have to
// check it.
DialogRoute* LogService::shareLogFile(const QString& brc)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs) {
        logWarning(QStringLiteral("[LogService] no window to show the log upload over"));
        return nullptr;
    }
    // An unset path is filled with the default and kept in the member for later calls.
    if (m_logFilePath.isEmpty())
        m_logFilePath = LogWriter::defaultLogFilePath();
    UploadFileDialogSettings settings;
    settings.filePath = m_logFilePath;
    settings.brc = brc;
    // The callback captures this service by raw pointer, so the service has to outlive the dialog.
    settings.clearLog = [this] { return clearLogFile(); };
    DialogOptions options;
    options.dismissible = false;
    options.withTitle = false;
    return dialogs->showCustomDialogBox(new UploadFileDialog(std::move(settings)), QStringLiteral("Лог файл илгээж байна"),
                                        options);
}

} // namespace zarv
