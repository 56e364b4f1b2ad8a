#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace zarv::qir_connect {

/// The console logger of the terminal-link client. Lines are masked (see maskSecrets).
namespace LogUtils {
/// Prints "[ERROR] " followed by `message`.
void e(const QString& message);
/// Prints "[DEBUG] " followed by `message`.
void d(const QString& message);

/// What a log line may tell of a terminal's or bridge's reply: its status, its codes,
/// trace_no, rrn and terminal_id, wherever they stand in the reply or its "response" /
/// "ret" object; never the reply itself (it may carry card data).
/// "{status: true, response_code: 000, trace_no: 000123, rrn: 5061…, terminal_id: 1300…}".
QString replySummary(const nlohmann::ordered_json& reply);
} // namespace LogUtils

} // namespace zarv::qir_connect
