#pragma once

#include "foundation/responses/generic_response.h"

#include <QString>

#include <span>

namespace zarv {

/// What became of a request that changes something at the back-office, as far as its reply
/// tells.
enum class WriteOutcome {
    /// The back-office answered that it made the change.
    done,
    /// The back-office answered and did not make the change (a refusal, a 4xx with a body).
    refused,
    /// No usable answer came (a lost or cut reply, the till's time-out, a 5xx of a gateway):
    /// the back-office may have made the change all the same.
    unknown,
};

/// The outcome of `reply`. A failure without an HTTP status, one with the pipeline's codes
/// "timeout", "000" or "505" (a reply that could not be read) and a status of 500 or above
/// are unknown; any other failure is a refusal. `refusedInside`: the back-office answered a refusal inside an accepted
/// envelope (the ERP relay's {"success": false}).
WriteOutcome writeOutcome(const GenericResponse& reply, bool refusedInside = false);
/// As writeOutcome, with the ERP relay's refusal read from `reply.ret` ("result" unwrapped).
WriteOutcome erpWriteOutcome(const GenericResponse& reply);

/// How the till settles a change whose reply was lost, came after its time-out, or was a
/// refusal, before it offers the action again. Never by sending the same request blind.
enum class WriteSettling {
    /// The screen reads the changed record again and shows what the back-office holds:
    /// done (the change is shown as made and its control is not offered again), not done
    /// (the control is offered again), or not known yet (the lookup failed; the next press
    /// reads again before it sends anything).
    readBack,
    /// The request carries a key that the back-office recognises as the same request (the
    /// sale's bill number, the terminal id, the pairing key), so a later resend of the kept
    /// request is answered as the first one, and nothing is recorded twice. An edit that
    /// sends a whole record under its id is one too: a repeat sets the same values.
    recognisedKey,
    /// A payment taken at a card terminal or by QR: the card and QR recovery (the kept
    /// charge, its inquiry and the start-up recovery) settles it.
    cardRecovery,
    /// A repeat leaves the back-office as one request does, whatever the first one did (a
    /// new one-time code replaces the last; a statement fetch imports each bank line once):
    /// the screen shows what it can read, says the request failed, and offers it again.
    harmlessRepeat,
    /// Nothing can be read back and a repeat would be a second change (a message to the
    /// back-office's support): the screen says the outcome is not known and does not offer
    /// the same request again.
    toldNotKnown,
};

/// One request that changes something at the back-office.
struct BackofficeWrite {
    /// The REST facade's operation (ApiService), or, for a request sent around the facade,
    /// the sender's own operation ("Class::operation").
    const char* operation;
    /// The back-office path, without the query.
    const char* path;
    WriteSettling settling;
    /// What is read again, or which key the back-office recognises.
    const char* lookup;
};

/// Every request of the till that changes something at the back-office, in the facade's
/// order, then those sent around it.
std::span<const BackofficeWrite> backofficeWrites();
/// The facade's operations that change nothing at the back-office.
std::span<const char* const> backofficeReads();
/// The row of `operation`; null when it has none.
const BackofficeWrite* backofficeWrite(QLatin1StringView operation);

/// "Хариу ирсэнгүй. Сервер дээр хийгдсэн эсэхийг шалгаж чадсангүй. Дахин дарахад эхлээд
/// шалгана.": a change whose reply was lost and whose lookup failed too.
QString writeOutcomeNotKnownText();
/// "Хариу ирсэнгүй. Шалгахад сервер дээр хийгдсэн байна.": a change whose reply was lost
/// and which the lookup found made.
QString writeFoundDoneText();
/// "Хариу ирсэнгүй. Сервер дээр хийгдсэн эсэхийг шалгах боломжгүй.": a change whose reply was
/// lost and which nothing can look up (toldNotKnown).
QString writeNotKnowableText();

} // namespace zarv
