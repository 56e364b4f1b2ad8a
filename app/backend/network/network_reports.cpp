/*
 * Answers which kind of connection is in effect and announces changes. Callers go through
 * instance, which prefers an installed source over the platform's. The platform source listens to
 * Qt's network information and, on a change, reads the whole state again through current and emits
 * it.
 */
#include "backend/network/network_reports.h"

#include <QNetworkInformation>

#include <atomic>

namespace zarv {

namespace {
// Not owned: a source must be uninstalled before it is destroyed, or instance would hand out a
// dangling reference.
std::atomic<NetworkReports*> g_installed{nullptr};
} // namespace

QString toString(ConnectionKind kind)
{
    switch (kind) {
    case ConnectionKind::none: return QStringLiteral("none");
    case ConnectionKind::wifi: return QStringLiteral("wifi");
    case ConnectionKind::ethernet: return QStringLiteral("ethernet");
    case ConnectionKind::mobile: return QStringLiteral("mobile");
    case ConnectionKind::bluetooth: return QStringLiteral("bluetooth");
    case ConnectionKind::vpn: return QStringLiteral("vpn");
    case ConnectionKind::other: return QStringLiteral("other");
    }
    return QString();
}

NetworkReports& NetworkReports::instance()
{
    if (NetworkReports* installed = g_installed.load())
        return *installed;
    // Built on the first call that finds nothing installed, so a process that installs its own
    // source beforehand does not load Qt's backend here.
    static PlatformNetworkReports platform;
    return platform;
}

void NetworkReports::setInstance(NetworkReports* reports)
{
    g_installed.store(reports);
}

PlatformNetworkReports::PlatformNetworkReports(QObject* parent) : NetworkReports(parent)
{
    // The backend is shared by the whole process, so it is loaded only if none is yet. If loading
    // fails, instance stays null, nothing is connected and current keeps answering ethernet.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (QNetworkInformation* info = QNetworkInformation::instance()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this, &PlatformNetworkReports::publish);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &PlatformNetworkReports::publish);
    }
}

QList<ConnectionKind> PlatformNetworkReports::current() const
{
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return {ConnectionKind::ethernet};
    // Only Disconnected counts as no connection; Unknown, Local and Site reachability go on to the
    // medium.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {ConnectionKind::none};
    // Only reachability was requested at loading, so the backend may not know the medium.
    if (!info->supports(QNetworkInformation::Feature::TransportMedium))
        return {ConnectionKind::ethernet};
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet: return {ConnectionKind::ethernet};
    case QNetworkInformation::TransportMedium::WiFi: return {ConnectionKind::wifi};
    case QNetworkInformation::TransportMedium::Cellular: return {ConnectionKind::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth: return {ConnectionKind::bluetooth};
    case QNetworkInformation::TransportMedium::Unknown: return {ConnectionKind::ethernet};
    }
    return {ConnectionKind::ethernet};
}

void PlatformNetworkReports::publish()
{
    // Both signals lead here, so one switch of network can send two reports, possibly equal ones.
    Q_EMIT changed(current());
}

} // namespace zarv
