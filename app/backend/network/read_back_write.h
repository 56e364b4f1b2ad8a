#pragma once

#include "backend/network/backoffice_writes.h"
#include "foundation/responses/generic_response.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace zarv {

/// What a change at the back-office came to once its reply, and after a lost one the
/// back-office's state read again, are in.
struct SettledWrite {
    /// done: the back-office holds the change (it answered so, or the read found it made);
    /// refused: it does not (it refused, or the read found nothing), so the change may be
    /// offered again; unknown: no usable answer and the read failed too.
    WriteOutcome outcome = WriteOutcome::unknown;
    /// The read found the change made: there is no reply of the back-office to show, the
    /// screen says writeFoundDoneText().
    bool foundDone = false;
    /// The change's own reply (a refusal's text), empty when nothing was sent.
    GenericResponse reply{};
};

/// writeOutcome of a reply without a refusal inside its envelope.
inline WriteOutcome plainWriteOutcome(const GenericResponse& reply)
{
    return writeOutcome(reply);
}

/// Sends a change whose lost reply is settled by reading the back-office again, never by
/// sending it again blind.
///
/// `key` names the change and the record it makes or changes, unique in the program
/// ("editPosUser 301", "addTab Ширээ 5 in 41"). `send` sends it; `lookup` reads the
/// back-office and answers whether it holds the change (nothing when the read failed). A
/// reply that `outcomeOf` finds unknown is settled by `lookup`. When the read fails too,
/// the change stays unsettled under `key` for the program's life, whichever screen or
/// notifier sent it: its next settleWrite reads first and sends only when the back-office
/// does not hold it. UI thread only.
QCoro::Task<SettledWrite> settleWrite(QString key, std::function<QCoro::Task<GenericResponse>()> send,
                                      std::function<QCoro::Task<std::optional<bool>>()> lookup,
                                      WriteOutcome (*outcomeOf)(const GenericResponse&) = &plainWriteOutcome);

/// As settleWrite, for a change whose caller keeps its own mark of a send that ended not
/// known (on disk, beside the change that waits to be sent): `readFirst` says whether the
/// last send of it ended so, and the mark is to be kept again exactly when the outcome is
/// unknown. `key` names the change in the log.
QCoro::Task<SettledWrite> settleKeptWrite(QString key, bool readFirst, std::function<QCoro::Task<GenericResponse>()> send,
                                          std::function<QCoro::Task<std::optional<bool>>()> lookup,
                                          WriteOutcome (*outcomeOf)(const GenericResponse&) = &plainWriteOutcome);

/// Whether the change `key` ended not known and is read before it is sent again.
bool writeUnsettled(const QString& key);

} // namespace zarv
