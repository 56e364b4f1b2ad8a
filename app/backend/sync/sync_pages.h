#pragma once

#include "backend/network/http_service.h"
#include "utilities/result.h"

#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace zarv {

/// The "next_page" of a sync page reply (the member of its "ret" object) read from the
/// body without reading the reply: its whole number, or nothing when it is absent, null,
/// not a plain whole number, or the body does not scan as a JSON object. A hint only: the
/// reply read whole decides which page comes next.
std::optional<qint64> peekNextPage(QByteArrayView body);

/// The requests for the pages of one sync key. The pages follow one another (each reply
/// names the next), so the page a reply names is asked for as soon as that reply's body is
/// in, from a peek at it (peekNextPage), while the reply is still being read; `ask` for that
/// page then takes the request already out. A request is still only sent once the reply
/// before it came in, and at most kAskedAhead requests are out ahead of those taken.
///
/// A request asked ahead that no `ask` takes (the reply read whole named another page, or
/// the caller stopped) is waited for by `settle` and dropped. UI thread only.
class SyncPageRequests {
public:
    /// Page addresses as syncPageRequestPath makes them of `syncUrl` and `lastDownload`;
    /// every request with `options`.
    SyncPageRequests(HttpService& http, QString syncUrl, QString lastDownload, ReqOptions options);
    ~SyncPageRequests();
    SyncPageRequests(const SyncPageRequests&) = delete;
    SyncPageRequests& operator=(const SyncPageRequests&) = delete;

    /// The reply of page `page`: the request asked ahead for it, else a new one (the requests
    /// asked ahead for other pages are no longer wanted). Nothing when the page's address is
    /// not a relative path on the base address.
    std::optional<QCoro::Task<GenericResponse>> ask(int page);
    /// Asks nothing more ahead and waits for the requests asked ahead that no `ask` took.
    QCoro::Task<> settle();

    /// How many requests may be out ahead of those taken.
    static constexpr std::size_t kAskedAhead = 2;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

/// Every record of the pages of one sync key, collected in order: page 1 of `syncUrl` (the
/// page address of the sync start, "ldd" replaced by `lastDownload`), then each page that a
/// reply's "next_page" names, until a reply names none (asked for as SyncPageRequests asks).
/// `options` are those of each page request. Nothing is stored.
///
/// Fails with a readable text (naming neither key nor caller) when a page is refused or
/// cannot be read, its address leaves the base address, a reply has no "results" list, or
/// its "next_page" is not a whole number above the page's own: a listing that did not come
/// whole is never taken for the whole one.
QCoro::Task<Result<nlohmann::ordered_json, QString>> readAllSyncPages(HttpService& http, QString syncUrl, QString lastDownload,
                                                                      ReqOptions options);

} // namespace zarv
