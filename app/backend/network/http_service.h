#pragma once

#include "backend/network/api_target.h"
#include "backend/network/http_exchange.h"
#include "backend/network/http_types.h"
#include "backend/settings/deployment_settings.h"
#include "backend/storage/storage_service.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/records/system/oauth_resp_model.h"
#include "foundation/responses/generic_response.h"
#include "utilities/async_mutex.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class LogService;

/// The named arguments of HttpService::req.
struct ReqOptions {
    /// The body, already JSON-encoded by the caller; sent as UTF-8. A GET or DELETE with a
    /// body is sent as POST.
    std::optional<QString> body{};
    HeaderType headerType = HeaderType::user;
    /// The caller's headers: the whole set for customHeader, extra entries for
    /// additionalHeader; ignored otherwise.
    std::optional<HeaderMap> headers{};
    ReqMethod method = ReqMethod::get;
    /// Only switches the developer trace of the reply.
    bool printResp = true;
    /// `foreign` (another host) gets the content type and the device identity of the
    /// chosen set, never "brc", "prc" or "Authorization", and its 401 renews no token.
    ApiTarget target = ApiTarget::zarvRootApi;
    /// Replaces the method's default time-out (30 s GET/DELETE, 45 s POST/PUT). It bounds
    /// the whole exchange, not only silences.
    std::optional<std::chrono::milliseconds> timeout{};
    /// The largest reply body the caller takes (see ReplyLimit); a larger one is cut off as
    /// it arrives and comes back as a failure (msg.code "505", msg.body
    /// replyTooLargeText()). Nothing: any size, for a caller that reads replies page by
    /// page (the master-data sync); every operation of the REST facade sets one.
    std::optional<qint64> maxReplyBytes{};
    /// A GET that changes something at the back-office (a return by its code): sent with an
    /// empty read-once body, as every POST is, so that the transport never sends it again by
    /// itself after a connection closed without an answer.
    bool sendOnce = false;
    /// Shown the body of a 200 reply on this thread as soon as it is in, before it is read
    /// (on a worker, for a large one), for a caller that acts on a part of it early (asks for
    /// the next page of a listing). Not called for any other status, nor for a transport
    /// failure; the reply is read and handed back all the same.
    std::function<void(const QByteArray& body)> onBodyArrived{};
};

/// The one HTTP client of the back-office. Every backend operation calls `req`, which
/// never throws: offline, time-out, transport error, unreadable reply and HTTP errors all
/// come back as a GenericResponse whose `msg` is set. The pipeline picks the base address
/// from the stored environment and target, builds the header set from the store at every
/// attempt, renews the token and resends after a 401 (at most four sends), gives the
/// support text for a 417, logs failures, and signs the cashier out when the back-office no
/// longer resolves the terminal.
///
/// It also holds the OAuth2 token grants and the stored token ("oauth" box, one record).
/// A process-wide singleton of the service locator; UI thread only.
class HttpService {
public:
    /// Takes the store and the log from the service locator unless given.
    explicit HttpService(std::shared_ptr<StorageService> storage = nullptr, std::shared_ptr<LogService> log = nullptr);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // ---- The pipeline ------------------------------------------------------------------

    /// Sends `path` (a path under the base address, query included, or a whole URL for
    /// `foreign`) and hands back the envelope. Any number may run at once.
    QCoro::Task<GenericResponse> req(QString path, ReqOptions options = {});

    /// The address of `path` on `target`: the stored "tunnel" target overrides any other;
    /// `foreign` takes the path as a complete URL. The environment is read at every call.
    /// `queryParams`, when given, are appended percent-encoded ("?" alone for an empty map).
    QUrl fullUri(ApiTarget target, const QString& path, const std::optional<TextMap<QString>>& queryParams = std::nullopt) const;

    /// "Интернет холболтоо шалгана уу.": the message of a request made without a network.
    static QString offlineMessage();
    /// "ЗАРВ туслахтай холбогдоно уу. " followed by the deployment's support phone: the
    /// message of a 417 reply.
    static QString supportMessage();
    /// The offline envelope: success false, body "{}", msg.body offlineMessage().
    static GenericResponse offlineResponse();
    /// Whether the platform reports a usable network now: the first reported kind is
    /// Wi-Fi, mobile or Ethernet.
    static bool hasUsableNetwork();

    // ---- Header sets -------------------------------------------------------------------

    /// The header set of `type`, built from the store now: nothing for none, noHeader and
    /// customHeader; the token set for token; the user set for user and additionalHeader;
    /// the initial set for initial. An expired stored token is renewed first. Never fails:
    /// what cannot be read is left out.
    QCoro::Task<std::optional<HeaderMap>> fillHeaders(HeaderType type);

    // ---- OAuth2 tokens -----------------------------------------------------------------

    /// The password grant (the password comes first). On success the reply becomes the
    /// stored token; a successful reply that is not a valid token keeps the old token and
    /// comes back as a failure (msg.code "505"). Never throws.
    QCoro::Task<GenericResponse> accessToken(QString password, QString username);
    /// The refresh grant with the stored refresh token; without a stored token it fails at
    /// once without a request. Stores the new token as accessToken does.
    QCoro::Task<GenericResponse> refreshToken();
    /// Replaces the stored token with the successful grant reply `grant`, after reading and
    /// checking it whole: it must be a token record with an access token. A reply without
    /// "life_time" gets now + expires_in (36000 s when absent) − 600 s. The old token stays
    /// when the reply is refused or the box is closed; false then.
    QCoro::Task<bool> saveAuth(GenericResponse grant);
    /// True while the record's life time lies after now.
    static bool tokenLife(const std::optional<OAuthRespModel>& record);
    /// The stored token: the record at position 0 of the "oauth" box.
    std::optional<OAuthRespModel> storedToken() const;

    /// "***" for at most two characters, else the first two, "***" and the last one.
    static QString maskUserName(const QString& username);

    /// The status text of the token log lines ("Unauthorized - Authentication failed").
    static QString httpStatusMessage(int status);

    // ---- File upload ------------------------------------------------------------------

    /// An upload is cut off when neither a byte goes out nor one comes back for this long;
    /// a large file that keeps moving is never cut off.
    static constexpr std::chrono::seconds kUploadIdleTimeout{60};

    /// Sends product images to "/upload_files" as a multipart form on the shared client:
    /// the text fields "brc" ("public" when absent or empty) and "filenames" from `request`,
    /// then one "datas" file part per path of its "datas" list, each streamed from disk.
    /// Answers the texts of the reply's "path" list, whatever the status. Any failure (a
    /// file that cannot be read, a transport error, a reply without a "path" list) is
    /// logged as "File upload error occurred: …" and answers an empty list. No header set,
    /// no token. Never throws.
    QCoro::Task<QStringList> uploadFile(QVariantMap request);

    /// Sends log or support files to "/upload_file" as a multipart form on a client of its
    /// own: the text fields "brc" and "filename" (empty when absent), then one "data" file
    /// part per entry of the "data" list that is not null (a single text counts as a list
    /// of one; no list sends no file), each streamed from disk. `onProgress` receives the
    /// share sent, 0 … 100, for every report with a known positive total. True exactly for
    /// a 200 reply, whatever its body; failures go to the developer console only. No header
    /// set, no token. Never throws.
    QCoro::Task<bool> logFile(QVariantMap request, std::function<void(double)> onProgress = {});

    /// The progress report of an upload that has sent `sent` of `total` bytes: the share,
    /// kept within 0 … 1, times 100; none while the total is unknown or 0.
    static std::optional<double> uploadPercent(qint64 sent, qint64 total);

    /// The client of every request of the process.
    QNetworkAccessManager& client() { return m_client; }

private:
    enum class Renewal { expired, rejected };

    QCoro::Task<GenericResponse> enc(QString path, ReqOptions options, int tryCount);
    /// The header set of one attempt to `resolved` (the target after the stored tunnel).
    QCoro::Task<std::optional<HeaderMap>> attemptHeaders(const ReqOptions& options, ApiTarget resolved);
    QCoro::Task<HeaderMap> tokenHeader();
    QCoro::Task<HeaderMap> userHeader();
    QCoro::Task<HeaderMap> initialHeader();
    /// The set of a request to another host: the content type and the device identity,
    /// never a credential ("brc", "prc", "Authorization"); reads no token.
    QCoro::Task<HeaderMap> foreignHeader();
    /// One renewal round: the refresh grant, and the password grant when that fails. The
    /// requests that ask while a round runs wait for it and take its outcome, success or
    /// failure, instead of starting another; so does one that finds the token renewed
    /// meanwhile (still alive, or no longer the token it was refused with).
    /// `rejectedToken`: the bearer of the refused request; nothing when it carried none.
    QCoro::Task<> renewToken(Renewal why, std::optional<QString> rejectedToken);
    /// Stores a successful grant; a reply that is no token turns it into a failure.
    QCoro::Task<GenericResponse> keepGrant(GenericResponse grant);
    /// Posts a grant to the token path: form-encoded, no other header, 10 s.
    QCoro::Task<HttpExchange> postTokenForm(QByteArray form);
    void startForcedLogout(const QString& url, ReqMethod method);
    /// The environment and target stored in this service's store; the defaults without one.
    DevelopmentMode currentApiType() const;
    ApiTarget currentApiTarget() const;
    /// Where `target` goes: the stored "tunnel" target overrides any other.
    ApiTarget resolvedTarget(ApiTarget target) const;
    /// The "oauth" box, null before the store binds it.
    std::shared_ptr<Box<OAuthRespModel>> authBox() const;
    /// The text under `key` of the config box; "null" when absent.
    QString configText(QLatin1StringView key) const;
    void logError(const QString& message) const;

    std::shared_ptr<StorageService> m_storage;
    std::shared_ptr<LogService> m_log;
    QNetworkAccessManager m_client;
    /// The log upload's own client.
    QNetworkAccessManager m_logClient;
    AsyncMutex m_renewal;
    /// How many renewal rounds have ended.
    quint64 m_renewalRounds = 0;
    /// Last, so that it expires first: the clients abort their replies as they go, and a
    /// request resumed then reads nothing of the service.
    Lifetime m_lifetime;
};

} // namespace zarv
