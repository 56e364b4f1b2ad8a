#pragma once

// A log upload over HTTP for tests of the upload dialog: the multipart form the back-office's
// "/upload_file" takes ("brc", "filename", one "data" part per file), sent to a base address
// on loopback, true exactly for a 200 reply. It stands where HttpService::logFile is installed
// in the running program.

#include "shared/ui/upload_file_dialog.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <qcoronetworkreply.h>

#include <memory>

namespace zarv::test {

namespace detail {

inline QHttpPart textPart(const QByteArray& name, const QString& value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArray("form-data; name=\"") + name + '"');
    part.setBody(value.toUtf8());
    return part;
}

inline QCoro::Task<bool> postLogForm(QUrl url, QVariantMap request, std::function<void(double)> onProgress)
{
    auto client = std::make_unique<QNetworkAccessManager>();
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    form->append(textPart("brc", request.value(QStringLiteral("brc")).toString()));
    form->append(textPart("filename", request.value(QStringLiteral("filename")).toString()));
    for (const QString& path : request.value(QStringLiteral("data")).toStringList()) {
        auto* file = new QFile(path, form);
        if (!file->open(QIODevice::ReadOnly))
            continue;
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"data\"; filename=\"%1\"").arg(QFileInfo(path).fileName()).toUtf8());
        part.setBodyDevice(file);
        form->append(part);
    }
    QNetworkReply* reply = client->post(QNetworkRequest(url), form);
    form->setParent(reply);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [onProgress](qint64 sent, qint64 total) {
        if (total > 0 && onProgress)
            onProgress(std::clamp(double(sent) / double(total), 0.0, 1.0) * 100.0);
    });
    if (!reply->isFinished())
        co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    co_return status == 200;
}

} // namespace detail

/// The upload to `base` + "/upload_file".
inline LogFileUpload multipartLogUpload(const QUrl& base)
{
    const QUrl url = base.resolved(QUrl(QStringLiteral("/upload_file")));
    return [url](QVariantMap request, std::function<void(double)> onProgress) {
        return detail::postLogForm(url, std::move(request), std::move(onProgress));
    };
}

} // namespace zarv::test
