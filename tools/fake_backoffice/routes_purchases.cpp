// Purchases from suppliers: the insert of a new purchase and the branch's purchase list. The
// list starts with seeded purchases (dates with "Z", with an offset, without a zone and none
// at all, one without lines, one without a supplier name); every accepted insert is listed
// first.
#include "api_routes.h"
#include "route_support.h"

#include <memory>

namespace zarv::fake {

namespace {

// The key is always "1001", so seeded lines differ only in name and numbers. The numbers are taken
// as Json, which keeps an integer 2 distinct from a 2.5 or 200.0 in the reply. Nothing is
// multiplied here: the caller passes an amount that fits, as 2.5 × 200.0 = 500.0.
Json line(const char* name, const Json& qty, const Json& price, const Json& amount)
{
    return Json{{"item", Json{{"key", "1001"}, {"value", name}}}, {"qty", qty}, {"price_unit", price}, {"amount", amount}};
}

QList<Json> seededPurchases()
{
    // Each total_amount equals the sum of its lines, as 1000 + 500 = 1500 for 9001; 9005, which
    // has no lines, totals 0. Where total_vat is not 0 it is one eleventh of the total: 24000 / 11
    // = 2181.82. The date of 9001 changes day with the zone, since 20:30Z on 7 March is 04:30 on 8
    // March at +08:00. Keep the gaps when editing: 9004 has no date, 9006 no number or supplier.
    return QList<Json>({
        Json{{"pk", "9001"}, {"number", "PO-0001"}, {"date", "2025-03-07T20:30:00Z"},
             {"created_date", "2025-03-07T20:30:00Z"}, {"payment_date", "2025-03-20"}, {"customer_id", "2002"},
             {"customer_name", "Говь Трейд ХХК"}, {"customer_code", "CUS000002"}, {"invoice_number", "INV-77"},
             {"description", "Сарын татан авалт"}, {"total_amount", 1500}, {"total_vat", 136.36},
             {"lines", Json::array({line("Талх", 2, 500, 1000), line("Сүү", 2.5, 200.0, 500.0)})}},
        Json{{"pk", "9002"}, {"number", "PO-0002"}, {"date", "2025-03-07T09:15:00+08:00"}, {"customer_id", "2003"},
             {"customer_name", "Эрдэнэт Хүнс ХК"}, {"customer_code", "SUP000001"}, {"total_amount", 1500.5},
             {"total_vat", 0}, {"lines", Json::array({line("Гурил", 1, 1500.5, 1500.5)})}},
        Json{{"pk", "9003"}, {"number", "PO-0003"}, {"date", "2025-03-05"}, {"customer_id", "2002"},
             {"customer_name", "Говь Трейд ХХК"}, {"total_amount", 24000}, {"total_vat", 2181.82},
             {"lines", Json::array({line("Будаа", 12, 2000, 24000)})}},
        Json{{"pk", "9004"}, {"number", "PO-0004"}, {"customer_id", "2003"}, {"customer_name", "Эрдэнэт Хүнс ХК"},
             {"total_amount", 800}, {"lines", Json::array({line("Давс", 4, 200, 800)})}},
        Json{{"pk", "9005"}, {"number", "PO-0005"}, {"date", "2025-03-06T10:00:00"}, {"customer_id", "2002"},
             {"customer_name", "Говь Трейд ХХК"}, {"total_amount", 0}},
        Json{{"pk", "9006"}, {"date", "2025-03-06T11:00:00"}, {"total_amount", 3200},
             {"lines", Json::array({line("Ус", 8, 400, 3200)})}},
    });
}

/// Why the purchase cannot be recorded, or empty when it can.
QString refusal(const Json& hdr)
{
    // The first failed check decides the message. The object test comes first, so the field
    // lookups below work on a real object.
    if (!hdr.is_object() || textOf(hdr, "brc").isEmpty())
        return QStringLiteral("Салбарын код олдсонгүй");
    if (idOf(hdr, "customer_id").isEmpty())
        return QStringLiteral("Бэлтгэн нийлүүлэгч сонгоно уу");
    const auto found = hdr.find("order_line");
    if (found == hdr.end() || !found->is_array() || found->empty())
        return QStringLiteral("Барааны мөр алга");
    for (const Json& entry : *found) {
        if (!entry.is_object() || idOf(entry, "item_id").isEmpty())
            return QStringLiteral("Барааны мөрд бараа алга");
        const auto qty = entry.find("qty");
        // A quantity sent as text, such as "2", is refused, and so are 0 and negative numbers.
        if (qty == entry.end() || !qty->is_number() || !(qty->get<double>() > 0))
            return QStringLiteral("Барааны мөрийн тоо буруу");
    }
    return QString();
}

/// The list element of an accepted purchase.
Json listed(const Json& hdr, int number)
{
    // Runs only after refusal() returned empty. That is what makes the plain lookups of
    // "order_line", "item_id" and "qty" valid, because the const operator[] must not be used on a
    // missing key. Both totals are summed from the lines, so totals sent in the header have no
    // effect; a line without total_amount or vat adds 0.
    double total = 0;
    double vat = 0;
    Json lines = Json::array();
    for (const Json& entry : hdr["order_line"]) {
        const double amount = entry.value("total_amount", 0.0);
        total += amount;
        vat += entry.value("vat", 0.0);
        // The item id serves as both key and value, so an inserted purchase shows the id where a
        // seeded one shows a name.
        lines.push_back(Json{{"item", Json{{"key", entry["item_id"]}, {"value", entry["item_id"]}}},
                             {"qty", entry["qty"]},
                             {"price_unit", entry.value("price_unit", 0.0)},
                             {"amount", amount}});
    }
    // The first accepted insert has number 1 and becomes pk "9101" and "PO-1001", clear of the
    // seeded 9001 to 9006.
    Json purchase{{"pk", std::to_string(9100 + number)}, {"number", "PO-" + std::to_string(1000 + number)}};
    // Absent fields stay absent instead of turning into null, so a purchase sent without a date is
    // also listed without one.
    for (const char* key : {"date", "payment_date", "customer_id", "customer_name", "customer_code", "description",
                            "location_id", "location_name"})
        if (hdr.contains(key))
            purchase[key] = hdr[key];
    purchase["total_amount"] = total;
    purchase["total_vat"] = vat;
    purchase["lines"] = lines;
    return purchase;
}

} // namespace

void registerPurchaseRoutes(FakeBackoffice& server)
{
    // Both handlers run after this function has returned, so they share ownership of the list and
    // the counter. The data lives in memory only and starts again from the seeds with each
    // registration.
    auto purchases = std::make_shared<QList<Json>>(seededPurchases());
    auto inserted = std::make_shared<int>(0);
    routeUser(server, "POST", QStringLiteral("/m25_new/purchase_insert/"), [purchases, inserted](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (const QString why = refusal(hdr); !why.isEmpty())
            return errorReply(why);
        // The counter moves only for accepted purchases, so refusals leave no gaps in the numbers.
        // Prepending must come before the reply, which reads the new pk from the first element.
        purchases->prepend(listed(hdr, ++*inserted));
        return okReply(Json{{"pk", purchases->first()["pk"]}}, "Худалдан авалт амжилттай бүртгэгдлээ");
    });
    routeUser(server, "POST", QStringLiteral("/m20/purchase_list/"), [purchases](const RecordedRequest& request) {
        // The branch code only has to be present. It selects nothing: each branch gets the whole
        // list, and no other request field is looked at.
        if (textOf(hdrOf(request), "brc").isEmpty())
            return errorReply(QStringLiteral("Салбарын код олдсонгүй"));
        Json data = Json::array();
        for (const Json& purchase : *purchases)
            data.push_back(purchase);
        return okReply(Json{{"data", data}});
    });
}

} // namespace zarv::fake
