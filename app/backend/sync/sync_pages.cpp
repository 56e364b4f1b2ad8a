#include "backend/sync/sync_pages.h"

#include "backend/sync/sync_page_address.h"

#include <cstring>
#include <deque>
#include <limits>
#include <vector>

namespace zarv {

namespace {

/// A scan over JSON text that finds where its values end without reading them.
class JsonScan {
public:
    explicit JsonScan(QByteArrayView text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    /// Takes `c` after any white space; false (taking nothing) when another byte comes.
    bool take(char c)
    {
        skipSpace();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }
    bool peek(char c)
    {
        skipSpace();
        return m_at != m_end && *m_at == c;
    }
    /// A string's bytes between its quotes, escapes left as they are.
    std::optional<QByteArrayView> string()
    {
        if (!take('"'))
            return std::nullopt;
        const char* from = m_at;
        while (true) {
            const void* quote = std::memchr(m_at, '"', std::size_t(m_end - m_at));
            if (!quote)
                return std::nullopt;
            const char* at = static_cast<const char*>(quote);
            // A quote after an odd number of backslashes is part of the string.
            std::size_t backslashes = 0;
            for (const char* before = at; before > from && before[-1] == '\\'; --before)
                ++backslashes;
            m_at = at + 1;
            if (backslashes % 2 == 0)
                return QByteArrayView(from, at - from);
        }
    }
    /// A number, true, false or null as it stands.
    QByteArrayView literal()
    {
        skipSpace();
        const char* from = m_at;
        while (m_at != m_end && *m_at != ',' && *m_at != '}' && *m_at != ']' && !isSpace(*m_at))
            ++m_at;
        return QByteArrayView(from, m_at - from);
    }
    /// Skips one value of any kind; false when the text breaks off.
    bool skipValue()
    {
        skipSpace();
        if (m_at == m_end)
            return false;
        if (*m_at == '"')
            return string().has_value();
        if (*m_at != '{' && *m_at != '[')
            return !literal().isEmpty();
        int depth = 0;
        while (m_at != m_end) {
            const char c = *m_at;
            if (c == '"') {
                if (!string())
                    return false;
                continue;
            }
            ++m_at;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return true;
            }
        }
        return false;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    void skipSpace()
    {
        while (m_at != m_end && isSpace(*m_at))
            ++m_at;
    }

    const char* m_at;
    const char* m_end;
};

/// A plain whole number ("12", "-3"); nothing for anything else.
std::optional<qint64> wholeNumber(QByteArrayView literal)
{
    qsizetype at = literal.startsWith('-') ? 1 : 0;
    if (at == literal.size() || literal.size() - at > 18)
        return std::nullopt;
    qint64 value = 0;
    for (; at < literal.size(); ++at) {
        const char c = literal[at];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return literal.startsWith('-') ? -value : value;
}

/// The members of the object that comes next, each given to `member` with the scan before
/// its value (which `member` must take); false when the text is no object.
template<typename Member>
bool scanObject(JsonScan& scan, Member&& member)
{
    if (!scan.take('{'))
        return false;
    if (scan.take('}'))
        return true;
    do {
        const std::optional<QByteArrayView> key = scan.string();
        if (!key || !scan.take(':') || !member(*key))
            return false;
    } while (scan.take(','));
    return scan.take('}');
}

} // namespace

std::optional<qint64> peekNextPage(QByteArrayView body)
{
    JsonScan scan(body);
    std::optional<qint64> next;
    // A member given twice counts as its last, as the reply reads it.
    const bool scanned = scanObject(scan, [&](QByteArrayView key) {
        if (key != QByteArrayView("ret") || !scan.peek('{'))
            return scan.skipValue();
        next.reset();
        return scanObject(scan, [&](QByteArrayView inner) {
            if (inner != QByteArrayView("next_page"))
                return scan.skipValue();
            const QByteArrayView value = scan.literal();
            next = wholeNumber(value);
            return !value.isEmpty();
        });
    });
    if (!scanned)
        return std::nullopt;
    return next;
}

struct SyncPageRequests::State : std::enable_shared_from_this<State> {
    State(HttpService& client, QString url, QString since, ReqOptions requestOptions)
        : http(client), syncUrl(std::move(url)), lastDownload(std::move(since)), options(std::move(requestOptions))
    {}

    struct Asked {
        int page = 0;
        QCoro::Task<GenericResponse> reply;
    };

    /// The request of `page`, which asks for the page its body names as soon as it is in.
    std::optional<QCoro::Task<GenericResponse>> request(int page)
    {
        const std::optional<QString> path = syncPageRequestPath(syncUrl, page, lastDownload);
        if (!path)
            return std::nullopt;
        ReqOptions pageOptions = options;
        pageOptions.onBodyArrived = [held = weak_from_this(), page](const QByteArray& body) {
            if (const std::shared_ptr<State> state = held.lock())
                state->askAfter(page, body);
        };
        lastAsked = page;
        return http.req(*path, std::move(pageOptions));
    }

    /// The body of `page` came in: the page it names is asked for now, when that page's
    /// request is the last one asked and the requests out ahead leave room.
    void askAfter(int page, const QByteArray& body)
    {
        if (settled || page != lastAsked)
            return;
        const std::optional<qint64> next = peekNextPage(body);
        if (!next || *next <= page || *next > std::numeric_limits<int>::max())
            return;
        deferred = int(*next);
        askDeferred();
    }
    /// Asks for the deferred page when the requests out ahead leave room.
    void askDeferred()
    {
        if (!deferred || settled || ahead.size() >= kAskedAhead)
            return;
        const int page = *deferred;
        deferred.reset();
        std::optional<QCoro::Task<GenericResponse>> asked = request(page);
        if (asked)
            ahead.push_back(Asked{page, std::move(*asked)});
    }

    HttpService& http;
    const QString syncUrl;
    const QString lastDownload;
    const ReqOptions options;
    /// The page of the latest request sent.
    int lastAsked = 0;
    /// The page that the body of the latest request named, while it waits for room ahead.
    std::optional<int> deferred;
    /// The requests asked ahead and not taken, in the order they were sent.
    std::deque<Asked> ahead;
    /// Requests asked ahead for pages that turned out not to be wanted.
    std::vector<QCoro::Task<GenericResponse>> unwanted;
    bool settled = false;
};

SyncPageRequests::SyncPageRequests(HttpService& http, QString syncUrl, QString lastDownload, ReqOptions options)
    : m_state(std::make_shared<State>(http, std::move(syncUrl), std::move(lastDownload), std::move(options)))
{
}

SyncPageRequests::~SyncPageRequests() = default;

std::optional<QCoro::Task<GenericResponse>> SyncPageRequests::ask(int page)
{
    State& state = *m_state;
    if (!state.ahead.empty() && state.ahead.front().page == page) {
        QCoro::Task<GenericResponse> reply = std::move(state.ahead.front().reply);
        state.ahead.pop_front();
        state.askDeferred();
        return reply;
    }
    // Each request asked ahead follows from the one before it: none of them is wanted now.
    for (State::Asked& asked : state.ahead)
        state.unwanted.push_back(std::move(asked.reply));
    state.ahead.clear();
    state.deferred.reset();
    return state.request(page);
}

QCoro::Task<> SyncPageRequests::settle()
{
    // The state stays while the requests are waited for, whatever becomes of this object.
    const std::shared_ptr<State> state = m_state;
    state->settled = true;
    for (State::Asked& asked : state->ahead)
        state->unwanted.push_back(std::move(asked.reply));
    state->ahead.clear();
    std::vector<QCoro::Task<GenericResponse>> waiting = std::move(state->unwanted);
    state->unwanted.clear();
    for (QCoro::Task<GenericResponse>& reply : waiting)
        (void)co_await reply;
}

namespace {

/// readAllSyncPages over `pages`, which the caller settles.
QCoro::Task<Result<nlohmann::ordered_json, QString>> collectPages(SyncPageRequests& pages)
{
    using Json = nlohmann::ordered_json;
    Json collected = Json::array();
    int page = 1;
    while (true) {
        std::optional<QCoro::Task<GenericResponse>> fetching = pages.ask(page);
        if (!fetching)
            co_return failure(QStringLiteral("the page address is not a relative path"));
        GenericResponse reply = co_await *fetching;
        if (!reply.success)
            co_return failure(reply.messageOr(QString()));
        const auto results = reply.ret.find("results");
        if (results == reply.ret.end() || !results->is_array())
            co_return failure(QStringLiteral("page %1 has no results list").arg(page));
        for (Json& record : *results)
            collected.push_back(std::move(record));
        const auto next = reply.ret.find("next_page");
        if (next == reply.ret.end() || next->is_null())
            break;
        if (!next->is_number_integer())
            co_return failure(QStringLiteral("next_page is not a whole number"));
        const int nextPage = int(next->get<qint64>());
        if (nextPage <= page)
            co_return failure(QStringLiteral("next_page %1 does not advance").arg(nextPage));
        page = nextPage;
    }
    co_return collected;
}

} // namespace

QCoro::Task<Result<nlohmann::ordered_json, QString>> readAllSyncPages(HttpService& http, QString syncUrl, QString lastDownload,
                                                                      ReqOptions options)
{
    SyncPageRequests pages(http, std::move(syncUrl), std::move(lastDownload), std::move(options));
    auto collecting = collectPages(pages);
    Result<nlohmann::ordered_json, QString> collected = co_await collecting;
    auto settling = pages.settle();
    co_await settling;
    co_return collected;
}

} // namespace zarv
