#include "backend/network/network_reports.h"

#include <gtest/gtest.h>

using namespace zarv;

TEST(NetworkReports, ThePlatformReportsAUsableConnectionOnAWiredMachine)
{
    // This machine reaches its loopback back-office; its report must not read as offline,
    // or every request of the till would be refused.
    const QList<ConnectionKind> kinds = NetworkReports::instance().current();
    ASSERT_FALSE(kinds.isEmpty());
    EXPECT_NE(kinds.first(), ConnectionKind::none) << toString(kinds.first()).toStdString();
}

TEST(NetworkReports, AnInstalledSourceReplacesThePlatformUntilRemoved)
{
    FixedNetworkReports fixed({ConnectionKind::mobile});
    NetworkReports::setInstance(&fixed);
    EXPECT_EQ(NetworkReports::instance().current(), QList<ConnectionKind>{ConnectionKind::mobile});
    QList<ConnectionKind> seen;
    QObject::connect(&fixed, &NetworkReports::changed, [&](const QList<ConnectionKind>& k) { seen = k; });
    fixed.report({ConnectionKind::wifi, ConnectionKind::vpn});
    EXPECT_EQ(seen, (QList<ConnectionKind>{ConnectionKind::wifi, ConnectionKind::vpn}));
    NetworkReports::setInstance(nullptr);
    EXPECT_NE(&NetworkReports::instance(), &fixed);
}
