#pragma once

#include "utilities/date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {

/// The request path of page `page` of a sync key: `syncUrl` (as the sync start handed it
/// out) with the decimal page number appended, in which the first "ldd" is then replaced by
/// `lastDownload`, percent-encoded. Nothing when `syncUrl` is not a relative path on the
/// configured base address (see isRelativeSyncPath): a reply never sends a request elsewhere.
std::optional<QString> syncPageRequestPath(const QString& syncUrl, int page, const QString& lastDownload);

/// Whether `path` stays on the base address: it starts with "/" but not "//" (so it names
/// no scheme and no host), and holds no "\", no control character and no "." or ".."
/// segment.
bool isRelativeSyncPath(const QString& path);

/// What the sync end's "last_downloaded_date" makes of "LAST_DATE_TIME".
struct LastDownloadDecision {
    /// The text to store.
    QString stored;
    enum class Kind {
        /// The value as received (a number in its decimal form, a text unchanged).
        received,
        /// The value lay more than 300 s after `now`: the local time is stored instead.
        futureReplaced,
        /// The value is no number: the local time is stored instead.
        unreadable,
    };
    Kind kind = Kind::received;
    /// The value as a local time, when it could be read.
    std::optional<DateTime> serverTime;
};

/// The decision for the value `received` at `now`. The value counts in seconds since the
/// epoch (a text is read as a decimal number), taken to the millisecond with the rest
/// dropped. A value at most 300 s ahead is stored as received: an integer as its digits
/// ("1700000000"), a real in its shortest decimal form ("1741341600.512", "1700000000.0"),
/// a text as it is. The local time is stored as seconds with a millisecond fraction.
LastDownloadDecision decideLastDownload(const nlohmann::ordered_json& received, const DateTime& now);

/// `time` as seconds since the epoch with a millisecond fraction ("1741341600.512").
QString secondsWithMilliseconds(const DateTime& time);

} // namespace zarv
