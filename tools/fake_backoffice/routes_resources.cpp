// Server resources, promotion content, feedback and the public city and district lists.
// The ping path is one of the server's default routes.
#include "api_routes.h"
#include "route_support.h"

namespace zarv::fake {

namespace {

// Each method repeats its code under "key" and carries two labels, "name" and "value", which
// differ for some entries (Бэлэн and Бэлнээр for CASH), so both need editing when a label changes.
// LOAN is the one entry with "is_active" false, which gives a client a method that is listed but
// switched off.
Json paymentMethods()
{
    return Json::array({
        Json{{"code", "CASH"}, {"name", "Бэлэн"}, {"is_active", true}, {"key", "CASH"}, {"value", "Бэлнээр"}},
        Json{{"code", "CARD"}, {"name", "Карт"}, {"is_active", true}, {"key", "CARD"}, {"value", "Картаар"}},
        Json{{"code", "QPAY"}, {"name", "QPay"}, {"is_active", true}, {"key", "QPAY"}, {"value", "QPay"}},
        Json{{"code", "TRANSFER"}, {"name", "Дансаар"}, {"is_active", true}, {"key", "TRANSFER"}, {"value", "Дансаар"}},
        Json{{"code", "PASS"}, {"name", "Pass"}, {"is_active", true}, {"key", "PASS"}, {"value", "Pass"}},
        Json{{"code", "DIGIPAY"}, {"name", "DiGi-Pay"}, {"is_active", true}, {"key", "DIGIPAY"}, {"value", "DiGi-Pay"}},
        Json{{"code", "LOAN"}, {"name", "Зээл"}, {"is_active", false}, {"key", "LOAN"}, {"value", "Зээлээр"}},
    });
}

/// The districts of a city, as the sign-up form reads them ("key" and "value").
Json districtsOf(const QString& cityCode)
{
    if (cityCode == seed::cityCode)
        return Json::array({
            Json{{"key", "1101"}, {"value", "Сүхбаатар"}},
            Json{{"key", "1102"}, {"value", "Чингэлтэй"}},
            Json{{"key", "1103"}, {"value", "Баянгол"}},
            Json{{"key", "1104"}, {"value", "Хан-Уул"}},
        });
    if (cityCode == QLatin1String("21"))
        return Json::array({Json{{"key", "2101"}, {"value", "Сайншанд"}}});
    // An unknown code gets an empty list, and the route wraps that in okReply like any other, so a
    // city without districts is not an error.
    return Json::array();
}

} // namespace

void registerResourceRoutes(FakeBackoffice& server)
{
    routeUser(server, "POST", QStringLiteral("/v2/resources/"), [](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        // The object test must come first, because value() throws on a JSON value that is not an
        // object. A missing "keys" becomes null and fails the array test; an empty array passes
        // and is answered with an empty object.
        if (!hdr.is_object() || !hdr.value("keys", Json()).is_array())
            return errorReply(QStringLiteral("keys are required"), 400);
        Json ret = Json::object();
        for (const Json& key : hdr["keys"]) {
            // Only the payment methods have content here. Any other text key is answered with
            // null, so the caller finds every name it asked for; elements that are not text are
            // skipped, since get<std::string>() would throw on them. A repeated key just
            // overwrites its own member.
            if (key == "TRANSACTION_PAYMENT_METHOD")
                ret["TRANSACTION_PAYMENT_METHOD"] = paymentMethods();
            else if (key.is_string())
                ret[key.get<std::string>()] = nullptr;
        }
        return okReply(ret);
    });
    routeUser(server, "GET", QStringLiteral("/m25_new/c3/content_list/"), [](const RecordedRequest&) {
        return okReply(Json::array({
            Json{{"id", 1}, {"title", "Хаврын хямдрал"}, {"image_path", "/media/content/spring_sale.png"}},
            Json{{"id", 2}, {"title", "Шинэ бараа"}, {"image_path", "/media/content/new_arrivals.png"}},
            Json{{"id", 3}, {"title", "QPay-ээр төлөөд 5% буцаан ав"}, {"image_path", "/media/content/qpay_cashback.png"}},
        }));
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/inventory_pos_feedback/"), [](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        // A body of blanks counts as empty. This refusal passes 200 with a separate "400" text,
        // unlike the check for "keys" above, which passes 400 itself.
        if (textOf(hdr, "body").trimmed().isEmpty())
            return errorReply(QStringLiteral("Санал хүсэлтээ бичнэ үү"), 200, "400");
        return okReply(Json{{"pk", 91}}, "Sent");
    });
    server.route("GET", QStringLiteral("/b01/city_list/public/"), [](const RecordedRequest&) {
        return okReply(Json::array({
            Json{{"pk", "11"}, {"class_name", "city"}, {"uuid", "c0a8-0011"}, {"name", "Улаанбаатар"}, {"code", "11"}, {"tax_code", "01"}},
            Json{{"pk", "21"}, {"class_name", "city"}, {"uuid", "c0a8-0021"}, {"name", "Дорноговь"}, {"code", "21"}, {"tax_code", "21"}},
            Json{{"pk", "23"}, {"class_name", "city"}, {"uuid", "c0a8-0023"}, {"name", "Дархан-Уул"}, {"code", "23"}, {"tax_code", "23"}},
        }));
    });
    const QString district = QStringLiteral("/b01/get_district/public/");
    // The handler runs long after this function has returned, so it holds its own copy of the
    // prefix that pathTail cuts off.
    server.routePrefix("GET", district, [district](const RecordedRequest& request) {
        const QString code = pathTail(request, district);
        // The code must be a single path segment: an empty tail or one with a further slash is not
        // found, while an unknown code still reaches districtsOf.
        if (code.isEmpty() || code.contains(QLatin1Char('/')))
            return notFound();
        return okReply(districtsOf(code));
    });
}

} // namespace zarv::fake
