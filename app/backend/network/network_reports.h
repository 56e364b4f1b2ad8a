#pragma once

#include <QList>
#include <QObject>

namespace zarv {

/// The kinds of connection the platform reports.
enum class ConnectionKind { none, wifi, ethernet, mobile, bluetooth, vpn, other };
QString toString(ConnectionKind kind);

/// The platform's connectivity: the kinds in effect now, and a report on every change.
/// Each report is a list whose first element is the connection that decides.
class NetworkReports : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<ConnectionKind> current() const = 0;

    /// The reports of this process: the platform's unless another source was installed.
    static NetworkReports& instance();
    /// Installs `reports` (tests; null restores the platform's). The caller keeps ownership.
    static void setInstance(NetworkReports* reports);

Q_SIGNALS:
    void changed(const QList<zarv::ConnectionKind>& kinds);
};

/// Reports from Qt's network information backend. Where the platform has no backend, or
/// it cannot tell the medium of a working connection, the connection counts as Ethernet:
/// a till is usually wired, and refusing every request for want of a medium would stop
/// the shop.
class PlatformNetworkReports final : public NetworkReports {
    Q_OBJECT
public:
    explicit PlatformNetworkReports(QObject* parent = nullptr);
    QList<ConnectionKind> current() const override;

private:
    void publish();
};

/// A report source that says what it is told: for tests, and for feeding reports by hand.
class FixedNetworkReports final : public NetworkReports {
    Q_OBJECT
public:
    explicit FixedNetworkReports(QList<ConnectionKind> kinds = {ConnectionKind::ethernet}, QObject* parent = nullptr)
        : NetworkReports(parent), m_kinds(std::move(kinds))
    {
    }
    QList<ConnectionKind> current() const override { return m_kinds; }
    /// Changes the kinds and sends them as a report.
    void report(QList<ConnectionKind> kinds)
    {
        m_kinds = std::move(kinds);
        Q_EMIT changed(m_kinds);
    }

private:
    QList<ConnectionKind> m_kinds;
};

} // namespace zarv
