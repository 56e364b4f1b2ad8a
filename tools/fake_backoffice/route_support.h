#pragma once

#include "fake_backoffice.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv::fake {

using Json = nlohmann::ordered_json;

/// The seeded POS users: the manager Сараа (code 1001, PIN 1234) allowed on terminal "17",
/// the cashier Тэмүүлэн (1002, 5678) allowed everywhere and the waiter Номин (2001, 1111).
/// The user list answers them and the master-data sync sends them as its first users.
QList<Json> seededPosUsers();

/// {"status_code":"ok","msg":{…},"ret":ret}; the message only when given.
Reply okReply(const Json& ret, const char* message = nullptr);
/// {"status_code":"error","msg":{"code":code,"level":"error","body":message}} plus the
/// entries of `extra` at the top level.
Reply errorReply(const QString& message, int status = 200, const char* code = "400", const Json& extra = Json::object());
/// {"detail":"Not found."} with 404.
Reply notFound();

/// The request body as JSON; null when it is empty or not JSON.
Json jsonBody(const RecordedRequest& request);
/// The "hdr" object of the body; null when there is none.
Json hdrOf(const RecordedRequest& request);
/// The "params" object of a JSON-RPC body that is well formed (jsonrpc "2.0", method
/// "call", an integer id); null otherwise.
Json rpcParams(const RecordedRequest& request);

/// The value of `key` in the query decoded as an HTML form ("+" is a blank); nothing
/// when the key is absent.
std::optional<QString> formValue(const RecordedRequest& request, const QString& key);
/// What follows `prefix` in the path.
QString pathTail(const RecordedRequest& request, const QString& prefix);
/// The identifier between `prefix` and a closing "/"; nothing when the path does not end
/// in "/" or the identifier is empty.
std::optional<QString> pathId(const RecordedRequest& request, const QString& prefix);

/// The text of `json[key]`, empty when absent or not a text.
QString textOf(const Json& json, const char* key);
/// An identifier under `key`: a text as it is, an integer in decimal; empty otherwise.
QString idOf(const Json& json, const char* key);
Json jsonText(const QString& text);

/// Serves a path of the user header set: 401 without a live bearer token.
void routeUser(FakeBackoffice& server, const QByteArray& method, const QString& path, FakeBackoffice::Handler handler);
void routeUserPrefix(FakeBackoffice& server, const QByteArray& method, const QString& prefix, FakeBackoffice::Handler handler);

} // namespace zarv::fake
