/*
 * Adapts HttpService::logFile to the upload function of the upload dialog, holding the service
 * weakly between uploads.
 */
#include "kit/dialogs/http_log_upload.h"

#include "backend/network/http_service.h"

namespace zarv {

namespace {

QCoro::Task<bool> sendLogFile(std::weak_ptr<HttpService> http, QVariantMap request, std::function<void(double)> onProgress)
{
    // The strong reference stays in the coroutine frame, so the service outlives the await even
    // when its other owners let go.
    const std::shared_ptr<HttpService> service = http.lock();
    if (!service)
        co_return false;
    auto sending = service->logFile(std::move(request), std::move(onProgress));
    const bool accepted = co_await sending;
    co_return accepted;
}

} // namespace

LogFileUpload httpLogFileUpload(std::weak_ptr<HttpService> http)
{
    return [http = std::move(http)](QVariantMap request, std::function<void(double)> onProgress) {
        // The weak pointer is copied, so the returned function can be called repeatedly.
        return sendLogFile(http, std::move(request), std::move(onProgress));
    };
}

void installHttpLogFileUpload(const std::shared_ptr<HttpService>& http)
{
    installLogFileUpload(httpLogFileUpload(http));
}

} // namespace zarv
