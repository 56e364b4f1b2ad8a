#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

namespace zarv {

/// What the sales report shows, read from the `ret` of a POS sale report or of the ERP
/// product sales. Numbers may come as integers or reals; a missing one counts as 0. Money
/// texts are QirUtils::currency; differences are not rounded before they are shown.
namespace SalesReportRows {

/// One row of the sales or the returns table.
struct SalesLine {
    QString name{};
    /// "item_count" as text, "0" when missing.
    QString count{};
    double unitPrice = 0.0; ///< "unit_price_undiscounted"
    double untaxed = 0.0;   ///< "total_price"
    double vat = 0.0;       ///< "vats"
    double cityTax = 0.0;   ///< "capital_tax_total"
    double discount = 0.0;  ///< "discount_amount"
    /// "total_price_undiscounted" less "discount_amount".
    double total = 0.0;
};
/// The map entries of `report`[`key`] ("data" or "return_data"); none when it is not a list.
QList<SalesLine> salesLines(const nlohmann::ordered_json& report, const char* key);

/// A summary card: its label and its value as shown.
struct Card {
    QString title{};
    QString value{};
};
/// "Борлуулалт", "Гүйлгээний тоо", "Буцаалт", "Зардал" (always 0), "Цэвэр ашиг" (sales less
/// returns) of a POS sale report.
QList<Card> salesCards(const nlohmann::ordered_json& report);
/// "Нийт дүн", "НӨАТ-гүй дүн", "Нийт тоо", "Барааны төрөл" over the ERP reply's "totals".
QList<Card> erpCards(const nlohmann::ordered_json& report);
/// "Нийт борлуулалт", "НӨАТ-гүй дүн", "Нийт тоо", "Бараа" of the appointment layout.
QList<Card> appointmentCards(const nlohmann::ordered_json& report);

/// One product of the ERP or the appointment table.
struct ProductLine {
    QString name{};
    /// "product_default_code", "–" when missing.
    QString code{};
    QString quantity{};
    double untaxed = 0.0;
    double total = 0.0;
};
/// The map entries of "products"; the quantity in its plain number form ("0" when missing)
/// or, with `quantityForm`, in the quantity form of the kit (no decimals when whole, else two).
QList<ProductLine> productLines(const nlohmann::ordered_json& report, bool quantityForm);

/// The reply is the ERP's product sales: it has "products".
bool isErpReport(const nlohmann::ordered_json& report);

/// A number as its plain text: an integer without decimals, a real with its fraction
/// ("140.0", "2.5"), a text unchanged; `missing` for anything else.
QString plainNumber(const nlohmann::ordered_json& value, const QString& missing = QStringLiteral("0"));

} // namespace SalesReportRows

} // namespace zarv
