// The ERP relay: sale orders (appointments among them), pricing, discounts, gift cards,
// invoices, refunds, e-receipts and the ERP country and state lists. Every path takes a
// JSON-RPC body and answers {"success": …} inside the back-office envelope.
#include "api_routes.h"
#include "erp_routes.h"
#include "route_support.h"

#include <algorithm>

#include <QMap>

#include <functional>
#include <memory>

namespace zarv::fake {

namespace {

struct ErpState {
    QMap<qint64, Json> orders;
    qint64 nextOrderId = seed::saleOrderId + 1;
    qint64 nextInvoiceId = seed::invoiceId + 1;
};

/// {"success": true} followed by `fields`.
Reply erpReply(const Json& fields)
{
    Json ret = Json::object();
    ret["success"] = true;
    for (const auto& [key, value] : fields.items())
        ret[key] = value;
    return okReply(ret);
}

Reply erpRefusal(const char* error, const char* messageMn)
{
    return okReply(Json{{"success", false}, {"error", error}, {"error_message_mn", messageMn}, {"message", error}});
}

/// The parameters of a well-formed request with an integer "company_id"; null otherwise.
Json companyParams(const RecordedRequest& request)
{
    const Json params = rpcParams(request);
    if (!params.is_object() || !params.value("company_id", Json()).is_number_integer())
        return nullptr;
    return params;
}

bool hasInteger(const Json& params, const char* key)
{
    return params.contains(key) && params[key].is_number_integer();
}

/// The gift-card programmes: three with cards, the last one without.
Json seededGiftCardPrograms()
{
    return Json::array({Json{{"id", seed::giftCardProgramId}, {"name", "Бэлгийн карт"}},
                        Json{{"id", 4}, {"name", "Зуны карт"}},
                        Json{{"id", 5}, {"name", "Өвлийн карт"}},
                        Json{{"id", 6}, {"name", "Хаврын карт"}}});
}

/// A dozen cards of the first three programmes, expired, inactive and empty ones among them.
const Json& seededGiftCards()
{
    static const Json cards = [] {
        struct Card {
            qint64 id;
            const char* code;
            double points;
            qint64 program;
            const char* programName;
            const char* partner;
            bool active;
            const char* expires;
        };
        static const Card rows[] = {
            {7001, "GC-5000-0001", 50000.0, seed::giftCardProgramId, "Бэлгийн карт", "Бат-Эрдэнэ", true, "2030-12-31"},
            {7002, "GC-5000-0002", 25000.0, seed::giftCardProgramId, "Бэлгийн карт", "Сарангэрэл", true, "2030-06-30"},
            {7003, "GC-5000-0003", 0.0, seed::giftCardProgramId, "Бэлгийн карт", "Дорж", true, "2030-01-31"},
            {7004, "GC-5000-0004", 15000.0, seed::giftCardProgramId, "Бэлгийн карт", "Оюунчимэг", false, ""},
            {7101, "SUM-0001", 120000.0, 4, "Зуны карт", "ABC Trade ХХК", true, "2030-08-31 23:59:59"},
            {7102, "SUM-0002", 80000.0, 4, "Зуны карт", "Болд", true, "2024-08-31"},
            {7103, "SUM-0003", 5000.5, 4, "Зуны карт", "Наран", false, "2030-08-31"},
            {7104, "SUM-0004", 0.0, 4, "Зуны карт", "Гэрэл", false, "2024-09-30"},
            {7201, "WIN-0001", 200000.0, 5, "Өвлийн карт", "Төгс Групп", true, "2031-02-28"},
            {7202, "WIN-0002", 45000.0, 5, "Өвлийн карт", "Энхтуяа", true, "2025-01-15"},
            {7203, "WIN-0003", 30000.0, 5, "Өвлийн карт", "Мөнх", true, ""},
            {7204, "WIN-0004", 1000.0, 5, "Өвлийн карт", "Ганбат", false, "2031-01-01"},
        };
        Json out = Json::array();
        for (const Card& c : rows) {
            Json card{{"id", c.id},     {"code", c.code},         {"points", c.points},          {"program_id", c.program},
                      {"program_name", c.programName}, {"partner_name", c.partner}, {"active", c.active}};
            card["expiration_date"] = *c.expires ? Json(c.expires) : Json(false);
            out.push_back(card);
        }
        return out;
    }();
    return cards;
}

Json seededOrder()
{
    return Json{{"id", seed::saleOrderId},
                {"name", "S00042"},
                {"state", "sale"},
                {"partner_id", seed::partnerId},
                {"amount_total", 85000.0},
                {"amount_residual", 85000.0},
                {"appointment_status", "booked"},
                {"qir_service_appointment_at", "2025-03-07 15:00:00"},
                {"order_line", Json::array({Json{{"product_id", 501}, {"name", "Үс засалт"}, {"product_uom_qty", 1.0},
                                                 {"price_unit", 85000.0}}})},
                {"deliveries", Json::array({Json{{"picking_id", seed::pickingId}, {"state", "assigned"}}})}};
}

double linesTotal(const Json& lines)
{
    double total = 0;
    if (!lines.is_array())
        return total;
    for (const Json& line : lines)
        total += line.value("price_unit", 0.0) * line.value("product_uom_qty", 1.0);
    return total;
}

/// A route whose parameters need "company_id" and the integer `key` of an order that exists.
FakeBackoffice::Handler onOrder(const std::shared_ptr<ErpState>& state, std::function<Reply(Json&, const Json&)> answer)
{
    return [state, answer = std::move(answer)](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "id"))
            return errorReply(QStringLiteral("company_id and id are required"), 400);
        auto order = state->orders.find(params["id"].get<qint64>());
        if (order == state->orders.end())
            return erpRefusal("sale_order_not_found", "Захиалга олдсонгүй");
        return answer(*order, params);
    };
}

void registerSaleOrders(FakeBackoffice& server, const std::shared_ptr<ErpState>& state)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_list/"), [state](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !params.value("states", Json()).is_array())
            return errorReply(QStringLiteral("company_id and states are required"), 400);
        const QString search = textOf(params, "search").toLower();
        Json data = Json::array();
        for (const Json& order : state->orders) {
            if (!search.isEmpty() && !QString::fromStdString(order.value("name", "")).toLower().contains(search))
                continue;
            if (params.contains("remaining_balance")
                && (order.value("amount_residual", 0.0) > 0) != params.value("remaining_balance", false))
                continue;
            data.push_back(order);
        }
        return erpReply(Json{{"data", data}, {"total", data.size()}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_upsert/"), [state](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "partner_id"))
            return errorReply(QStringLiteral("company_id and partner_id are required"), 400);
        if (hasInteger(params, "id")) {
            auto order = state->orders.find(params["id"].get<qint64>());
            if (order == state->orders.end())
                return erpRefusal("sale_order_not_found", "Захиалга олдсонгүй");
            for (const char* key : {"qir_service_appointment_at", "appointment_status", "order_line", "partner_id"})
                if (params.contains(key))
                    (*order)[key] = params[key];
            return erpReply(Json{{"sale_order", *order}, {"created", false}});
        }
        if (params.value("order_source", "") != "zarvpos" || !params.value("order_line", Json()).is_array())
            return erpRefusal("invalid_order", "Захиалгын мэдээлэл дутуу байна");
        const qint64 id = state->nextOrderId++;
        Json order = params;
        order["id"] = id;
        order["name"] = QStringLiteral("S%1").arg(id).toStdString();
        order["state"] = "draft";
        order["amount_total"] = linesTotal(params["order_line"]);
        order["amount_residual"] = order["amount_total"];
        state->orders.insert(id, order);
        return erpReply(Json{{"sale_order", order}, {"created", true}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_confirm/"), onOrder(state, [](Json& order, const Json&) {
        order["state"] = "sale";
        return erpReply(Json{{"sale_order", order}});
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_cancel/"), onOrder(state, [](Json& order, const Json&) {
        order["state"] = "cancel";
        return erpReply(Json{{"sale_order", order}});
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_picking_validate/"), onOrder(state, [](Json& order, const Json& params) {
        if (!hasInteger(params, "picking_id"))
            return errorReply(QStringLiteral("picking_id is required"), 400);
        order["deliveries"] = Json::array({Json{{"picking_id", params["picking_id"]}, {"state", "done"}}});
        return erpReply(Json{{"picking_id", params["picking_id"]}, {"state", "done"}});
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_shipping_carrier_validate/"), [](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "partner_shipping_id"))
            return errorReply(QStringLiteral("partner_shipping_id is required"), 400);
        return erpReply(Json{{"carrier_name", params.value("carrier_name", "")}, {"available", true}, {"delivery_price", 5000.0}});
    });
}

void registerPricing(FakeBackoffice& server, const std::shared_ptr<ErpState>& state)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_pricing_compute/"), [](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !params.value("order_line", Json()).is_array())
            return errorReply(QStringLiteral("order_line is required"), 400);
        return erpReply(Json{{"amount_total", linesTotal(params["order_line"])}, {"order_line", params["order_line"]}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_discount_apply/"), onOrder(state, [](Json& order, const Json& params) {
        if (params.value("discount_mode", "") != "fixed_amount" || !params.value("value", Json()).is_number())
            return erpRefusal("invalid_discount", "Хөнгөлөлт буруу байна");
        const double total = order.value("amount_total", 0.0) - params["value"].get<double>();
        if (total < 0)
            return erpRefusal("discount_too_large", "Хөнгөлөлт захиалгын дүнгээс их байна");
        order["amount_total"] = total;
        order["amount_residual"] = total;
        return erpReply(Json{{"sale_order", order}});
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_gift_card_preview/"), [](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null())
            return errorReply(QStringLiteral("company_id is required"), 400);
        if (textOf(params, "gift_card_code") != seed::giftCardCode)
            return erpRefusal("gift_card_not_found", "Бэлгийн карт олдсонгүй");
        const double total = linesTotal(params.value("order_line", Json::array()));
        const double applied = std::min(total, 50000.0);
        return erpReply(Json{{"gift_card_code", seed::giftCardCode.toStdString()}, {"balance", 50000.0},
                             {"applied_amount", applied}, {"amount_total", total - applied}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/loyalty_gift_card_programs_list/"), [](const RecordedRequest& request) {
        if (companyParams(request).is_null())
            return errorReply(QStringLiteral("company_id is required"), 400);
        return erpReply(Json{{"programs", seededGiftCardPrograms()}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/loyalty_gift_cards_list/"), [](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "program_id"))
            return errorReply(QStringLiteral("program_id is required"), 400);
        Json cards = Json::array();
        for (const Json& card : seededGiftCards())
            if (card["program_id"] == params["program_id"])
                cards.push_back(card);
        return erpReply(Json{{"cards", cards}});
    });
}

void registerInvoices(FakeBackoffice& server, const std::shared_ptr<ErpState>& state)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_create_invoice/"), onOrder(state, [state](Json& order, const Json& params) {
        if (params.value("post_invoice", false) != true)
            return errorReply(QStringLiteral("post_invoice must be true"), 400);
        if (order.value("state", "") != "sale")
            return erpRefusal("sale_order_not_confirmed", "Захиалга баталгаажаагүй байна");
        const qint64 invoiceId = state->nextInvoiceId++;
        order["invoice_ids"] = Json::array({invoiceId});
        return erpReply(Json{{"invoice_ids", Json::array({invoiceId})}});
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_invoice_cancel/"), [](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "invoice_id"))
            return errorReply(QStringLiteral("invoice_id is required"), 400);
        return erpReply(Json{{"invoice_id", params["invoice_id"]}, {"state", "cancel"}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/odoo_invoice_register_payment/"), [](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "invoice_id") || !params.value("amount", Json()).is_number())
            return errorReply(QStringLiteral("invoice_id and amount are required"), 400);
        if (params["amount"].get<double>() <= 0)
            return erpRefusal("invalid_amount", "Төлбөрийн дүн буруу байна");
        return erpReply(Json{{"payment_id", 9101}, {"invoice_id", params["invoice_id"]}, {"payment_state", "paid"}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_refund_preview/"), onOrder(state, [](Json& order, const Json&) {
        return erpReply(Json{{"refundable_amount", order.value("amount_total", 0.0)}, {"order_line", order.value("order_line", Json::array())}});
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_order_refund_submit/"), onOrder(state, [](Json& order, const Json& params) {
        if (params.value("confirm", false) != true)
            return erpRefusal("not_confirmed", "Буцаалтыг баталгаажуулна уу");
        order["state"] = "refunded";
        return erpReply(Json{{"credit_note_id", 9201}, {"refunded_amount", order.value("amount_total", 0.0)}});
    }));
    routeUser(server, "POST", QStringLiteral("/m25_new/odoo/vatps/send/"), [](const RecordedRequest& request) {
        const Json body = jsonBody(request);
        if (!body.is_object() || body.empty())
            return errorReply(QStringLiteral("the e-receipt is empty"), 400);
        return okReply(Json{{"success", true}, {"bill_id", "000000000000000000000000000000001"}, {"lottery", "AB 12345678"}});
    });
}

Json countries()
{
    return Json::array({Json{{"id", 146}, {"name", "Монгол"}, {"code", "MN"}},
                        Json{{"id", 48}, {"name", "Хятад"}, {"code", "CN"}},
                        Json{{"id", 182}, {"name", "Өмнөд Солонгос"}, {"code", "KR"}},
                        Json{{"id", 193}, {"name", "Орос"}, {"code", "RU"}},
                        Json{{"id", 113}, {"name", "Япон"}, {"code", "JP"}}});
}

Json statesOf(qint64 countryId)
{
    if (countryId != 146)
        return Json::array();
    return Json::array({Json{{"id", 11}, {"name", "Улаанбаатар"}, {"code", "UB"}},
                        Json{{"id", 21}, {"name", "Дорноговь"}, {"code", "DG"}},
                        Json{{"id", 23}, {"name", "Дархан-Уул"}, {"code", "DU"}},
                        Json{{"id", 6}, {"name", "Өвөрхангай"}, {"code", "OH"}}});
}

void registerGeography(FakeBackoffice& server)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/odoo/geo/country/list/"), [](const RecordedRequest& request) {
        if (companyParams(request).is_null())
            return errorReply(QStringLiteral("company_id is required"), 400);
        return erpReply(Json{{"countries", countries()}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/odoo/geo/state/list/"), [](const RecordedRequest& request) {
        const Json params = companyParams(request);
        if (params.is_null() || !hasInteger(params, "country_id"))
            return errorReply(QStringLiteral("country_id is required"), 400);
        return erpReply(Json{{"states", statesOf(params["country_id"].get<qint64>())}});
    });
}

} // namespace

void registerErpRoutes(FakeBackoffice& server)
{
    auto state = std::make_shared<ErpState>();
    state->orders.insert(seed::saleOrderId, seededOrder());
    registerSaleOrders(server, state);
    registerPricing(server, state);
    registerInvoices(server, state);
    registerGeography(server);
}

} // namespace zarv::fake
