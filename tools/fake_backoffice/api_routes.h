#pragma once

#include <QString>

namespace zarv::fake {

class FakeBackoffice;

/// The REST paths of the back-office that the terminal's facade calls, with seeded data:
/// pairing, POS information, sync start and end, banks, categories, users and shifts,
/// returns, discounts, catalogue and floor-plan writes, customers, ERP partners, the
/// citizen registry, sign-up, legal documents, resources, content, feedback and the public
/// geography lists. Paths of the user header set answer 401 without a live bearer token.
/// Replies use the back-office envelope ({"status_code", "msg", "ret"}).
void registerApiRoutes(FakeBackoffice& server);

void registerMainRoutes(FakeBackoffice& server);
void registerCatalogueRoutes(FakeBackoffice& server);
void registerPeopleRoutes(FakeBackoffice& server);
void registerResourceRoutes(FakeBackoffice& server);
/// The purchase insert and the purchase list (routes_purchases.cpp).
void registerPurchaseRoutes(FakeBackoffice& server);

/// Seeded values that tests and the demo can rely on.
namespace seed {

/// The connection key that pairs a terminal (and the one a sign-up hands out).
inline const QString connectionKey = QStringLiteral("ZRV-7Q4M-2K9D-B01");
/// What the pairing answers.
inline const QString pairedUser = QStringLiteral("pos_b01_t1");
inline const QString pairedPassword = QStringLiteral("Xk8#pq2 Lm&9");
inline const QString branchCode = QStringLiteral("B01");
inline const QString registrationCode = QStringLiteral("P-77");
/// A second terminal of the branch that works as a café (POS activity "CAFE"): its
/// connection key and the registration code it is paired with.
inline const QString cafeConnectionKey = QStringLiteral("ZRV-CAFE-5T8W-B01");
inline const QString cafeRegistrationCode = QStringLiteral("P-78");
/// A terminal of the branch that serves tables in the company service mode (POS activity
/// "SERVICE": its table orders are held in the store, moved and merged).
inline const QString serviceConnectionKey = QStringLiteral("ZRV-SERV-8J2R-B01");
inline const QString serviceRegistrationCode = QStringLiteral("P-80");
/// A third terminal of the branch that books appointments (POS activity "APPOINTMENT", the
/// ERP relay on): its connection key and the registration code it is paired with.
inline const QString appointmentConnectionKey = QStringLiteral("ZRV-APPT-3H6N-B01");
inline const QString appointmentRegistrationCode = QStringLiteral("P-79");
/// A sale that can be returned; the code holds a blank, "&" and "+".
inline const QString returnCode = QStringLiteral("B01 0307&A+0042");
inline const QString returnInvoiceId = QStringLiteral("INV/2025/0311");
/// Products, categories and units that exist (for edits).
inline const QString productId = QStringLiteral("1001");
inline const QString categoryId = QStringLiteral("12");
inline const QString unitId = QStringLiteral("3");
inline const QString discountId = QStringLiteral("7");
/// A table and a hall of the floor plan.
inline const QString tableId = QStringLiteral("501");
inline const QString hallId = QStringLiteral("41");
/// An excise stock QR code, of the generated sync item with this index (barcode
/// "865" followed by 10000000 + the index), in this packaging.
inline const QString stockQr = QStringLiteral("TANK-92-0001");
inline constexpr int stockQrItemIndex = 17;
inline const QString stockQrPackaging = QStringLiteral("1 л шил");
/// A POS customer, a POS user and an ERP partner.
inline const QString customerPk = QStringLiteral("2001");
inline const QString posUserId = QStringLiteral("301");
inline constexpr qint64 partnerId = 8801;
inline constexpr qint64 companyId = 2;
/// A register number known to the tax authority, a citizen and the one-time code sent to it.
inline const QString companyRegisterNo = QStringLiteral("5123456");
inline const QString citizenRegisterNo = QStringLiteral("УБ90010112");
inline const QString otpCode = QStringLiteral("482913");
/// A one-time code that the state registry itself refuses ("xyp_upstream_error").
inline const QString xypUpstreamErrorOtpCode = QStringLiteral("111111");
/// The registry's own text of that refusal.
inline const QString xypUpstreamErrorMessage = QStringLiteral("Улсын бүртгэлийн системээс хариу ирсэнгүй");
/// How many ERP partners the partner list holds at start.
inline constexpr int seededPartnerCount = 25;
/// An e-mail address that is already signed up.
inline const QString takenEmail = QStringLiteral("info@nomin-trade.mn");
/// A city with districts.
inline const QString cityCode = QStringLiteral("11");

} // namespace seed

} // namespace zarv::fake
