#pragma once

#include <QString>

namespace zarv::fake {

class FakeBackoffice;

/// What the demo run pairs and signs in with: the seeded connection key and a seeded
/// cashier with his code and password, and the manager the appointment terminal signs in
/// with.
struct DemoCredentials {
    QString connectionKey;
    QString cashierName;
    QString cashierCode;
    QString cashierPassword;
    QString managerName;
    QString managerCode;
    QString managerPassword;
};

/// The demo's data on `server`: the seeded catalogue (categories, units, stock and a few
/// thousand items), the connection key and the cashiers of the default routes. Returns the
/// credentials the demo prints.
DemoCredentials seedDemo(FakeBackoffice& server);

/// The text the program prints for the demo: the keys of the shop, café and appointment
/// terminals, the cashier's and the manager's code and password.
QString demoBanner(const DemoCredentials& credentials);

} // namespace zarv::fake
