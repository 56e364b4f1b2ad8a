#pragma once

// The sales that the single-sale upload holds: the upload is idempotent by "unique_bill_no".
// A second upload of a bill number it holds answers the first reply again, without a
// second sale.

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

namespace zarv::fake {

class FakeBackoffice;

struct SyncedSales {
    /// The first reply ("ret") of each unique bill number held.
    QHash<QString, nlohmann::ordered_json> replies;
    /// How many sales were stored (one per unique bill number; uploads without one count each).
    int stored = 0;
    /// The bill number of each sale stored, by its "return_code": a sale uploaded here can be
    /// returned here.
    QHash<QString, QString> billByReturnCode;
    /// The next this many uploads are stored but their reply is lost (the connection is
    /// closed without an answer).
    int dropRepliesAfterStore = 0;
};

/// The upload state of `server` (made on first use, lives as long as the server).
SyncedSales& syncedSales(FakeBackoffice& server);

} // namespace zarv::fake
