#pragma once

#include "fake_backoffice.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace zarv::fake {

/// How the fake IPPOS bridge answers a sale (operation "1").
enum class IpposOutcome {
    /// "00" with the terminal's data.
    approve,
    /// A refusal: its own code and description, with data.
    refuse,
    /// "00" without any data.
    noData,
};

/// The IPPOS bridge on loopback: GET "/requestToPos/message?data=<Base64 of the JSON
/// message>". It checks the message (the 13 keys in their order, all texts), answers
/// {"PosResult": "<JSON text>"} whose "data" is Base64 JSON, and records every request.
/// The connection check (operation "26") answers "00".
class FakeIppos : public FakeBackoffice {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    static constexpr const char* refusalCode = "05";
    static constexpr const char* refusalDescription = "Do not honour";
    /// The code of a message that breaks the format.
    static constexpr const char* formatErrorCode = "30";

    explicit FakeIppos(QObject* parent = nullptr);

    void setOutcome(IpposOutcome outcome) { m_outcome = outcome; }

    /// The decoded messages received, in order (null for one that could not be decoded).
    QList<Json> messages() const;
    /// Why the last refused message broke the format; empty when none did.
    QString lastFormatError() const { return m_formatError; }

    /// The message of `request`, decoded from its query.
    static Json messageOf(const RecordedRequest& request);
    /// Why `message` is not a valid bridge message; empty when it is one.
    static QString formatErrorOf(const Json& message);

private:
    Reply answer(const RecordedRequest& request);

    IpposOutcome m_outcome = IpposOutcome::approve;
    QString m_formatError;
    int m_trace = 300;
};

} // namespace zarv::fake
