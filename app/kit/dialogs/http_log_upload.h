#pragma once

#include "kit/dialogs/upload_file_dialog.h"

#include <memory>

namespace zarv {

class HttpService;

/// The log upload of the upload dialog over HttpService::logFile. It holds the service
/// weakly: once the service is gone, an upload answers false without sending.
LogFileUpload httpLogFileUpload(std::weak_ptr<HttpService> http);

/// Installs httpLogFileUpload(http) as the upload every UploadFileDialog uses by default
/// (installLogFileUpload). Called once the HTTP client exists.
void installHttpLogFileUpload(const std::shared_ptr<HttpService>& http);

} // namespace zarv
