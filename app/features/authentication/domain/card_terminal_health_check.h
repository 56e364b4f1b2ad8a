#pragma once

#include "foundation/notifiers/notifier.h"
#include "foundation/notifiers/provider_scope.h"
#include "foundation/records/system/epos_health_check_response.h"
#include "foundation/records/system/payment_config_model.h"

#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zarv {

class ApiService;
class StorageService;

/// Whether a built-in card terminal's companion e-POS program is present, and its last
/// health-check answer. Replaced whole on every change.
struct EPosSdkState {
    /// The last accepted answer (one that named a terminal); never cleared.
    std::optional<EposHealthCheckResponse> healthCheckResponse{};
    /// The companion program is installed.
    bool hasEpos = false;
    /// A health check is under way.
    bool isProcessing = false;
    /// The text of the most recent failed health check.
    std::optional<QString> lastError{};

    /// A copy with the given fields replaced; a field not given (or given as none) keeps
    /// its value.
    EPosSdkState copyWith(std::optional<EposHealthCheckResponse> nextResponse = std::nullopt,
                          std::optional<bool> nextHasEpos = std::nullopt, std::optional<bool> nextIsProcessing = std::nullopt,
                          std::optional<QString> nextLastError = std::nullopt) const;
};

/// The application's channel to the companion e-POS program ("zarvpos/zarvpos"). The
/// device owns the other side; on the desktop there is none.
struct EposCompanion {
    /// Whether the companion is installed.
    std::function<QCoro::Task<bool>()> isInstalled{};
    /// "android.epos.tasks.healthCheck": the answer as JSON text, or none.
    std::function<QCoro::Task<std::optional<QString>>()> healthCheck{};
};

/// The companion of this platform: the desktop has none (never installed, no answer).
EposCompanion platformEposCompanion();

/// Runs the card-terminal health check at every sign-in and keeps its outcome. An accepted
/// answer (one with a terminal id) is appended to the box "epos_health_check" and becomes
/// `healthCheckResponse`. UI thread only; nothing throws.
class EPosSdkNotifier : public Notifier<EPosSdkState> {
public:
    static QString emptyTerminalMessage(); ///< "Health Check Error: Terminal ID is empty"
    static QString failurePrefix();        ///< "Failed to get info from epos with healthcheck: "

    /// Takes the store from the service locator unless given; the platform companion
    /// unless one is given.
    explicit EPosSdkNotifier(std::optional<EposCompanion> companion = std::nullopt,
                             std::shared_ptr<StorageService> storage = nullptr);

    /// One health check; completes with `healthCheckResponse` afterwards.
    QCoro::Task<std::optional<EposHealthCheckResponse>> startHealthCheck();

    void setProcessing(bool processing);
    void setError(const QString& error);

private:
    /// Reads and keeps the answer; an error text when it is refused or cannot be kept.
    std::optional<QString> accept(const QString& answer);

    EposCompanion m_companion;
    std::shared_ptr<StorageService> m_storage;
};

/// Whether the companion e-POS program is installed (false on the desktop).
QCoro::Task<bool> isEposInstalled(const EposCompanion& companion);

/// The card-terminal link that `state` allows: only when the last answer names a terminal
/// id, a merchant name and a merchant id (empty texts count as given).
std::optional<UlvamarkTerminalLinkDto> terminalLinkFor(const EPosSdkState& state);

/// Sends the link of `state`, when it allows one, without waiting for the request; its
/// reply is not examined. True when a request was started.
bool insertUlvamarkTerminalLink(const EPosSdkState& state, std::shared_ptr<ApiService> api);

/// The card-terminal state of the session scope.
extern const NotifierProvider<EPosSdkNotifier> eposSdkNotifierProvider;

} // namespace zarv
