#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv::fl_droid_connection {

/// The argument of an Android terminal bridge call. Its JSON form holds only the fields
/// that are present, in the order "amount", "trace_no", "payment_token".
struct FlDroidConnectionRequest {
    std::optional<QString> amount{};
    std::optional<QString> traceNo{};
    std::optional<QString> paymentToken{};

    ZARV_RECORD(FlDroidConnectionRequest)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(amount, notStored, "amount").omitWhenEmpty(),
            ZARV_FIELD(traceNo, notStored, "trace_no").omitWhenEmpty(),
            ZARV_FIELD(paymentToken, notStored, "payment_token").omitWhenEmpty().masked(),
        };
    }

    /// The JSON form as text.
    QString toRawJson() const;
};

} // namespace zarv::fl_droid_connection
