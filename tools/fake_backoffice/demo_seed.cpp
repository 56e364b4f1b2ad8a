#include "demo_seed.h"

#include "api_routes.h"
#include "fake_backoffice.h"

namespace zarv::fake {

DemoCredentials seedDemo(FakeBackoffice& server)
{
    // The default routes already serve the seeded catalogue, pairing and users; the demo
    // answers the ping as every environment's reachability probe.
    Q_UNUSED(server);
    return DemoCredentials{seed::connectionKey, QStringLiteral("Тэмүүлэн"), QStringLiteral("1002"), QStringLiteral("5678")};
}

QString demoBanner(const DemoCredentials& credentials)
{
    return QStringLiteral("demo connection key: %1\ndemo cafe connection key: %5\ndemo cashier: %2, code %3, password %4\n")
        .arg(credentials.connectionKey, credentials.cashierName, credentials.cashierCode, credentials.cashierPassword,
             seed::cafeConnectionKey);
}

} // namespace zarv::fake
