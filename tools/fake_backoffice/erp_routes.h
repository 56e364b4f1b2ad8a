#pragma once

#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

namespace zarv::fake {

class FakeBackoffice;

/// The ERP relay (sale orders, invoices, gift cards, the ERP country and state lists),
/// loans, the bank statement, the QPay merchant, Pass wallet orders, the shift, session,
/// sales and payment reports, the update feeds and the promotion images, with seeded data.
void registerErpApiRoutes(FakeBackoffice& server);

void registerErpRoutes(FakeBackoffice& server);

/// Puts `order` (the ERP's JSON of a sale order, its "id" an integer) among the orders of
/// `server`'s ERP relay, in place of the order with its id: a test's own order that the list,
/// the actions and the e-receipt then work on like a seeded one. False when `server` has no
/// ERP relay or the order has no integer id.
bool putErpOrder(FakeBackoffice& server, const nlohmann::ordered_json& order);
void registerPaymentRoutes(FakeBackoffice& server);
void registerReportRoutes(FakeBackoffice& server);
void registerAppRoutes(FakeBackoffice& server);

namespace seed {

/// The ERP sale orders (appointments) of the seed: ids 1 to saleOrderCount, numbered
/// "S00001" and on, newest first in the list; drafts, sent and confirmed orders, paid,
/// unpaid and paid in advance, orders 7 and 9 on one consolidated invoice.
inline constexpr qint64 saleOrderCount = 130;
/// An ERP sale order (an appointment) that exists, confirmed and not invoiced, with a
/// delivery to validate.
inline constexpr qint64 saleOrderId = 42;
inline constexpr qint64 pickingId = 4201;
/// The last invoice the ERP made (of order 43); new ones follow it.
inline constexpr qint64 invoiceId = 9001;
/// A gift card with 50 000 on it, and its program.
inline const QString giftCardCode = QStringLiteral("GC-5000-0001");
inline constexpr qint64 giftCardProgramId = 3;
/// A loan (credit sale) of the branch and its buyer.
inline const QString loanInvoiceId = QStringLiteral("INV/2025/0042");
inline const QString loanBuyerId = QStringLiteral("2001");
/// A Pass wallet order that exists.
inline const QString passOrderId = QStringLiteral("PASS-20250307-0001");
/// The build that the seeded update feeds name last.
inline constexpr int feedBuild = 170;

} // namespace seed

} // namespace zarv::fake
