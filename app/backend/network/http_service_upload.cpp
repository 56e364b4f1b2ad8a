// The multipart uploads of the HTTP client: product images and log files.
#include "backend/network/http_service.h"
#include "backend/network/http_trace.h"
#include "utilities/clock.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkReply>

#include <nlohmann/json.hpp>
#include <qcoronetworkreply.h>

#include <algorithm>
#include <memory>

namespace zarv {

namespace {

const QString kLogFilePath = QStringLiteral("/upload_file");
const QString kImagesPath = QStringLiteral("/upload_files");

QString uploadErrorLine(const QString& error)
{
    return QStringLiteral("File upload error occurred: ") + error;
}

/// A value of a Content-Disposition parameter, quoted; the quote, CR and LF are escaped the
/// way browsers escape them in form data.
QByteArray quotedParameter(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

/// A part's body that cannot be rewound. Qt sends a request a second time by itself when
/// the connection closes before the reply, provided it can rewind every part of the form;
/// with these bodies it cannot, so an upload is never repeated behind the caller's back:
/// the exchange fails instead (ContentReSendError) and the caller decides.
template<typename Device>
class ReadOnce final : public Device {
public:
    using Device::Device;
    bool reset() override { return false; }
};

QHttpPart textPart(QHttpMultiPart& form, const QString& name, const QString& value)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=" + quotedParameter(name));
    auto* body = new ReadOnce<QBuffer>(&form);
    body->setData(value.toUtf8());
    body->open(QIODevice::ReadOnly);
    part.setBodyDevice(body);
    return part;
}

/// The paths of a request's list entry: the entries that are not null, as texts; a single
/// text is a list of one; anything else (absent included) none.
QStringList pathsOf(const QVariant& value)
{
    QStringList paths;
    if (!value.isValid() || value.isNull())
        return paths;
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    if (!value.canConvert<QVariantList>())
        return paths;
    const QVariantList entries = value.toList();
    for (const QVariant& entry : entries) {
        if (entry.isValid() && !entry.isNull())
            paths << entry.toString();
    }
    return paths;
}

/// A form of text fields followed by one file part per path under `fileField`, each file
/// opened here and read as the request goes out; no part can be read twice. Null, with
/// `error` set, when a file cannot be opened.
std::unique_ptr<QHttpMultiPart> buildForm(const QList<QPair<QString, QString>>& fields, const QString& fileField,
                                          const QStringList& paths, QString& error)
{
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : fields)
        form->append(textPart(*form, name, value));
    for (const QString& path : paths) {
        auto* file = new ReadOnce<QFile>(path, form.get());
        const QFileInfo info(path);
        if (!info.isFile() || !file->open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the file %1: %2")
                        .arg(path, info.exists() ? file->errorString() : QStringLiteral("it does not exist"));
            return nullptr;
        }
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quotedParameter(fileField)
                                                     + "; filename=" + quotedParameter(info.fileName()));
        part.setRawHeader("Content-Type", "application/octet-stream");
        part.setBodyDevice(file);
        form->append(part);
    }
    return form;
}

struct DeleteUploadLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

/// Posts `form` to `url` with no header of the caller's and waits for the reply. The
/// exchange is aborted after kUploadIdleTimeout without progress either way (on the process
/// clock). `onProgress` gets the share sent, 0 … 100, whenever the total is known. A reply
/// body above ReplyLimit::small is refused.
QCoro::Task<HttpExchange> postForm(QNetworkAccessManager& client, QUrl url, std::unique_ptr<QHttpMultiPart> form,
                                   std::function<void(double)> onProgress)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(0);
    applyRequestPolicy(request);
    std::unique_ptr<QNetworkReply, DeleteUploadLater> reply(client.post(request, form.get()));
    form.release()->setParent(reply.get());

    auto timedOut = std::make_shared<bool>(false);
    ClockTimer* idle = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, reply.get());
    QObject::connect(idle, &ClockTimer::timeout, reply.get(), [timedOut, raw = reply.get()] {
        *timedOut = true;
        raw->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, idle,
                     [idle, onProgress](qint64 sent, qint64 total) {
                         idle->restart();
                         const std::optional<double> percent = HttpService::uploadPercent(sent, total);
                         if (percent && onProgress)
                             onProgress(*percent);
                     });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, idle, [idle] { idle->restart(); });
    idle->start(HttpService::kUploadIdleTimeout);
    const std::shared_ptr<bool> tooLarge = abortWhenLargerThan(*reply, ReplyLimit::small);

    QNetworkReply* waiting = reply.get();
    if (!waiting->isFinished())
        co_await waiting;
    idle->stop();
    const ExchangeCut cut = *timedOut ? ExchangeCut::timedOut : *tooLarge ? ExchangeCut::tooLarge : ExchangeCut::none;
    HttpExchange out = readExchange(*reply, cut);
    co_return out;
}

/// The texts of the reply's "path" list; none, with `error` set, when the body is not a
/// JSON object holding such a list.
std::optional<QStringList> storedNames(const QByteArray& body, QString& error)
{
    const auto json = nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error = QStringLiteral("the reply is not a JSON object: ") + QString::fromUtf8(body.left(200));
        return std::nullopt;
    }
    const auto path = json.find("path");
    if (path == json.end() || !path->is_array()) {
        error = QStringLiteral("the reply has no \"path\" list: ") + QString::fromUtf8(body.left(200));
        return std::nullopt;
    }
    QStringList names;
    for (const auto& entry : *path)
        names << QString::fromStdString(entry.is_string() ? entry.get<std::string>() : entry.dump());
    return names;
}

} // namespace

std::optional<double> HttpService::uploadPercent(qint64 sent, qint64 total)
{
    if (total <= 0)
        return std::nullopt;
    return std::clamp(double(sent) / double(total), 0.0, 1.0) * 100.0;
}

QCoro::Task<QStringList> HttpService::uploadFile(QVariantMap request)
{
    QString brc = request.value(QStringLiteral("brc")).toString();
    if (brc.isEmpty())
        brc = QStringLiteral("public");
    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("brc"), brc},
        {QStringLiteral("filenames"), request.value(QStringLiteral("filenames")).toString()},
    };
    QString error;
    std::unique_ptr<QHttpMultiPart> form =
        buildForm(fields, QStringLiteral("datas"), pathsOf(request.value(QStringLiteral("datas"))), error);
    if (!form) {
        logError(uploadErrorLine(error));
        co_return QStringList{};
    }
    const QUrl url = fullUri(ApiTarget::zarvRootApi, kImagesPath);
    auto sending = postForm(m_client, url, std::move(form), {});
    const HttpExchange exchange = co_await sending;
    if (!exchange.isResponse()) {
        logError(uploadErrorLine(exchange.errorText));
        co_return QStringList{};
    }
    const std::optional<QStringList> names = storedNames(exchange.body, error);
    if (!names) {
        logError(uploadErrorLine(error));
        co_return QStringList{};
    }
    co_return *names;
}

QCoro::Task<bool> HttpService::logFile(QVariantMap request, std::function<void(double)> onProgress)
{
    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("brc"), request.value(QStringLiteral("brc")).toString()},
        {QStringLiteral("filename"), request.value(QStringLiteral("filename")).toString()},
    };
    QString error;
    std::unique_ptr<QHttpMultiPart> form =
        buildForm(fields, QStringLiteral("data"), pathsOf(request.value(QStringLiteral("data"))), error);
    if (!form) {
        qCDebug(lcHttpTrace).noquote() << uploadErrorLine(error);
        co_return false;
    }
    const QUrl url = fullUri(ApiTarget::zarvRootApi, kLogFilePath);
    auto sending = postForm(m_logClient, url, std::move(form), std::move(onProgress));
    const HttpExchange exchange = co_await sending;
    if (!exchange.isResponse()) {
        qCDebug(lcHttpTrace).noquote() << uploadErrorLine(exchange.errorText);
        co_return false;
    }
    qCDebug(lcHttpTrace).noquote() << QStringLiteral("[upload_file] status %1: %2")
                                          .arg(*exchange.status)
                                          .arg(QString::fromUtf8(exchange.body.left(500)));
    co_return *exchange.status == 200;
}

} // namespace zarv
