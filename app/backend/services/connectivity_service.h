#pragma once

#include "backend/network/network_reports.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <qcorotask.h>

#include <memory>
#include <optional>

namespace zarv {

class StorageService;

/// Follows the platform's connectivity reports and decides after each one whether the
/// back-office is reached through its ordinary address or through the tunnel, storing the
/// decision under "api_target" ("tunnel" or "zarvApi"), which the HTTP client reads for
/// every request. The tunnel is chosen only on a mobile network whose ordinary ping fails
/// while the tunnel ping answers. When reports follow each other while a handler still
/// waits for its pings, the decision of the latest report stands: a handler whose report
/// was superseded stores nothing. UI thread only.
class ConnectivityService : public QObject {
    Q_OBJECT
public:
    /// Takes the store from the service locator unless given; the reports are the process's
    /// (NetworkReports::instance()) unless given.
    explicit ConnectivityService(std::shared_ptr<StorageService> storage = nullptr, NetworkReports* reports = nullptr);
    ~ConnectivityService() override;

    /// Subscribes to the connectivity reports for the life of the service and returns at
    /// once; each report runs onListen. A second call does nothing.
    void init();

    /// The handler of one report (the kinds in effect, the deciding one first). Completes
    /// once the decision is stored, or dropped because a later report arrived meanwhile.
    /// Takes the ApiService from the service locator for its pings. Never fails.
    QCoro::Task<> onListen(QList<ConnectionKind> kinds);

    /// The first kind of the latest report; nothing before the first report.
    std::optional<ConnectionKind> lastResult() const { return m_lastResult; }

Q_SIGNALS:
    /// A report's handler has finished (stored its decision or dropped it).
    void reportHandled();

private:
    bool isLatest(quint64 report) const { return report == m_latestReport; }

    std::shared_ptr<StorageService> m_storage;
    QPointer<NetworkReports> m_reports;
    std::optional<ConnectionKind> m_lastResult;
    quint64 m_latestReport = 0;
    bool m_subscribed = false;
};

} // namespace zarv
