#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zarv {

/// The outcome of one HTTP exchange: a reply of any status, or a transport failure.
struct HttpExchange {
    /// The HTTP status; absent when no reply was read (time-out, refused, dropped).
    std::optional<int> status;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    /// The exchange was cut off by its time-out.
    bool timedOut = false;
    /// The exchange was cut off because the reply's body outgrew its limit; nothing of the
    /// body is kept.
    bool tooLarge = false;
    /// For a transport failure: what went wrong, and the kind of error
    /// ("TimeoutError", "ConnectionRefusedError", …).
    QString errorText;
    QString errorType;

    bool isResponse() const { return status.has_value(); }
    /// The text the cashier is shown for a transport failure: `errorText` for a time-out or
    /// a reply too large (the pipeline's own sentences), else connectionFailedText(); the
    /// network's own `errorText` ("Connection refused", in English) is for the log only.
    QString shownErrorText() const;
    /// The reply headers as "{name: value, …}", for log lines.
    QString headersText() const;
};

/// The largest reply bodies that operations read, by what they answer. A larger body is
/// refused as it arrives, before it is read whole, so that a hostile or broken server
/// cannot fill the memory or hold up the till with it.
namespace ReplyLimit {
/// A token grant, an upload's answer: a few fields.
inline constexpr qint64 small = 256 * 1024;
/// One record, a short list or a status: what most operations answer.
inline constexpr qint64 standard = 4 * 1024 * 1024;
/// Lists and reports that grow with the business (customers, partners, orders, invoices,
/// categories, reports).
inline constexpr qint64 large = 32 * 1024 * 1024;
} // namespace ReplyLimit

/// The text of a transport failure by time-out; the cashier sees it.
QString timeoutErrorText();
/// The text of a reply refused for its size; the cashier sees it.
QString replyTooLargeText();
/// "Сервертэй холбогдоход алдаа гарлаа. Дахин оролдоно уу.": the text of any other transport
/// failure (refused, dropped, reset, …); the cashier sees it.
QString connectionFailedText();

/// Why the caller aborted an exchange, if it did.
enum class ExchangeCut { none, timedOut, tooLarge };

/// The outcome of the finished `reply`: its status, body and headers, or the transport
/// failure (`cut`: why the caller aborted it, if it did). A status whose body broke off
/// counts as a transport failure.
HttpExchange readExchange(QNetworkReply& reply, ExchangeCut cut);

/// Aborts `reply` as soon as its body is known to exceed `maxBytes`: from the announced
/// length before any of the body is read, else from the bytes received so far. The flag
/// turns true when it did.
std::shared_ptr<bool> abortWhenLargerThan(QNetworkReply& reply, qint64 maxBytes);

/// Sets what every request to the back-office carries: redirects are never followed, so a
/// 3xx reaches the caller as its own status and no header or body (credentials included)
/// is sent on to the address a reply names.
void applyRequestPolicy(QNetworkRequest& request);

/// Ends every request of `client` still out as aborted, at once: an owner calls it in its
/// destructor while its client is there, since the client deletes the replies it still holds
/// unanswered and whoever waits for one would wait for ever (its coroutine never ends).
void abortOutstanding(QNetworkAccessManager& client);

/// Sends one request and waits for the whole reply. `timeout` bounds the whole exchange,
/// from the connection to the last byte of the body, on the process clock: a server that
/// keeps sending bytes slowly is cut off all the same. `body` is sent when given (also
/// with GET or DELETE, if a caller asks for that). A reply body larger than `maxBodyBytes`
/// is cut off as it arrives (`tooLarge`); nothing: no limit. The request policy applies.
/// Never throws.
QCoro::Task<HttpExchange> sendExchange(QNetworkAccessManager& client, QByteArray verb, QNetworkRequest request,
                                       std::optional<QByteArray> body, std::chrono::milliseconds timeout,
                                       std::optional<qint64> maxBodyBytes = std::nullopt);

} // namespace zarv
