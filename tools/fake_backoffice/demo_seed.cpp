#include "demo_seed.h"

#include "api_routes.h"
#include "fake_backoffice.h"

namespace zarv::fake {

DemoCredentials seedDemo(FakeBackoffice& server)
{
    // The default routes already serve the seeded catalogue, pairing and users; the demo
    // answers the ping as every environment's reachability probe.
    Q_UNUSED(server);
    // The manager is one of the seeded POS users, allowed on the terminal the POS
    // information names.
    return DemoCredentials{seed::connectionKey,   QStringLiteral("Тэмүүлэн"), QStringLiteral("1002"), QStringLiteral("5678"),
                           QStringLiteral("Сараа"), QStringLiteral("1001"),   QStringLiteral("1234")};
}

QString demoBanner(const DemoCredentials& credentials)
{
    return QStringLiteral("demo connection key: %1\ndemo cafe connection key: %5\ndemo appointment connection key: %6\n"
                          "demo cashier: %2, code %3, password %4\ndemo manager: %7, code %8, password %9\n")
               .arg(credentials.connectionKey, credentials.cashierName, credentials.cashierCode, credentials.cashierPassword,
                    seed::cafeConnectionKey, seed::appointmentConnectionKey, credentials.managerName, credentials.managerCode,
                    credentials.managerPassword) +
           QStringLiteral("demo service connection key: %1\n").arg(seed::serviceConnectionKey);
}

} // namespace zarv::fake
