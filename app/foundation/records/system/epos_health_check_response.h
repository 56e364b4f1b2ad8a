#pragma once

#include "foundation/records/record.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace zarv {

/// The answer of a built-in card-terminal (e-POS) program to a health check: merchant and
/// terminal identity, program and SDK versions, and the transaction reference fields, all
/// as text. A check whose `terminalId` is not empty is appended to box
/// "epos_health_check"; the sale upload copies the terminal id and versions of the last one.
/// It compares by identity. The debug text never shows the card number.
struct EposHealthCheckResponse {
    std::optional<QString> merchantName{};
    std::optional<QString> merchantId{};
    std::optional<QString> terminalId{};
    std::optional<QString> sdkVersion{};
    std::optional<QString> eposVersion{};
    std::optional<QString> refNo{};
    std::optional<QString> cardNo{};
    std::optional<QString> traceNo{};
    std::optional<QString> batchNo{};
    std::optional<QString> dbRefNo{};
    /// Text, not a number.
    std::optional<QString> amount{};
    std::optional<QString> authCode{};
    std::optional<QString> jsonRet{};

    ZARV_STORED_RECORD(EposHealthCheckResponse, 58)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(merchantName, 0, "merchant_name"),
            ZARV_FIELD(merchantId, 1, "merchant_id"),
            ZARV_FIELD(terminalId, 2, "terminal_id"),
            ZARV_FIELD(sdkVersion, 3, "sdk_version"),
            ZARV_FIELD(eposVersion, 4, "epos_version"),
            ZARV_FIELD(refNo, 5, "refNo"),
            ZARV_FIELD(cardNo, 6, "card_no").masked(),
            ZARV_FIELD(traceNo, 7, "trace_no"),
            ZARV_FIELD(batchNo, 8, "batch_no"),
            ZARV_FIELD(dbRefNo, 9, "dbRef_no"),
            ZARV_FIELD(amount, 10, "amount"),
            ZARV_FIELD(authCode, 11, "auth_code"),
            ZARV_FIELD(jsonRet, 12, "json_ret"),
        };
    }

    /// Decodes the terminal's answer text, which must be a JSON object, and reads it with
    /// fromJson.
    static Result<EposHealthCheckResponse, JsonReadError> fromRawJson(QByteArrayView text);

    /// The check identified a terminal: `terminalId` is present and not empty.
    bool hasTerminal() const { return terminalId && !terminalId->isEmpty(); }
};

} // namespace zarv
