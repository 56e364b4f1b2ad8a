#pragma once

#include "backend/network/connector_exchange.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv::qir_connect {

using Json = nlohmann::ordered_json;

/// The answer of every terminal-link and Android bridge operation. Failures are values:
/// status "ng" (the Android bridge client also uses "001") and a message.
struct ConnectResponse {
    /// "ok" on success; JSON key "status_code".
    QString status{};
    /// On success the whole reply of the program or bridge; for the status query whether
    /// the program reported "ok".
    std::optional<Json> ret{};
    /// The failure message.
    std::optional<QString> msg{};
    /// Whether the request reached the program and its answer was read; outcomeUnknown
    /// means the terminal may have carried the operation out (a card charged) although the
    /// answer is "ng".
    Delivery delivery = Delivery::answered;

    /// The status, lower-cased, is "ok".
    bool isSuccess() const;
    bool outcomeUnknown() const { return delivery == Delivery::outcomeUnknown; }
    /// {"status_code", "ret", "msg"}; absent values are null.
    Json toJson() const;

    static ConnectResponse success(std::optional<Json> data);
    static ConnectResponse error(std::optional<QString> message, QString code = QStringLiteral("ng"),
                                 std::optional<Json> data = std::nullopt, Delivery delivery = Delivery::answered);

    bool operator==(const ConnectResponse&) const = default;
};

/// "Карт уншигч төхөөрөмжтэй холбогдоход алдаа гарлаа\nТа төхөөрөмжийн холболтоо шалгана уу":
/// the answer to an operation that the card terminal did not answer in time.
QString deviceTimeoutMessage();

} // namespace zarv::qir_connect
