// Pairing, POS information, sync start and end, banks, categories, shifts,
// returns, discounts and promotions.
#include "api_routes.h"
#include "pos_info_changes.h"
#include "route_support.h"
#include "routes_sync.h"
#include "synced_sales.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>

namespace zarv::fake {

namespace {

// Built anew on each call, so the handler of inventory_pos_info can overwrite keys for one reply
// without the change reaching the next. The values here describe the plain shop terminal; the
// other terminals are overlays on them.
Json posInfo()
{
    // The JSON types are part of the answer: "pk" and "inventory_location_id" are texts, the rates
    // are floating-point numbers, "shift_index" is an integer and the switches are booleans. Keep
    // the type when changing a value.
    return Json{{"pk", "17"},
                {"serial", "ZP-2024-00017"},
                {"flag", "10"},
                {"is_contract_confirmed", true},
                {"is_term_confirmed", true},
                {"company_flag", "10"},
                {"company_brc", seed::branchCode.toStdString()},
                {"company_name", "Номин Трейд ХХК"},
                {"company_is_vat_payer", true},
                {"company_taxpayer_no", seed::companyRegisterNo.toStdString()},
                {"vat_rate", 10.0},
                {"capital_tax_rate", 2.0},
                {"unit_price_has_vat", true},
                {"prc", seed::registrationCode.toStdString()},
                {"is_capital_tax_payer", true},
                {"address", "Улаанбаатар, Сүхбаатар дүүрэг, 1-р хороо"},
                {"is_vatps_connected", true},
                {"is_loan_enabled", true},
                {"last_uploaded_date", "2025-03-06"},
                {"last_downloaded_date", "2025-03-06"},
                {"pos_activity", "SALE"},
                {"shop_name", "Номин 3-р салбар"},
                {"shift_index", 1},
                {"shift_date", "2025-03-07"},
                {"inventory_location_id", "12"},
                {"inventory_location_name", "Төв агуулах"},
                {"phone", "77112233"},
                {"email", seed::takenEmail.toStdString()},
                {"company_owner_first_name", "Батболд"},
                {"company_owner_last_name", "Дорж"},
                {"is_odoo_enabled", false},
                {"company_id", seed::companyId}};
}

/// A key of the sync start for the default catalogue: its page address and how many
/// records its pages answer (the changed ones only in an incremental run).
Json syncKey(const char* name, bool full)
{
    const SyncCatalogueOptions catalogue;
    const QString key = QString::fromLatin1(name);
    const int count = recordCount(catalogue, key);
    // An incremental run never promises more than the catalogue holds: with 5 records and
    // changedRecords 3 it answers 3, with only 2 records it answers 2. A full run answers the
    // whole count.
    return Json{{"sync_url", syncPageUrl(key).toStdString()},
                {"sync_item_count", full ? count : std::min(count, catalogue.changedRecords)}};
}

/// A last download time as the back-office hands it out (seconds since the epoch) or as a
/// local date-time ("2025-03-07 10:00:00").
bool isDownloadTime(QString text)
{
    // The whole text has to match: "1741341600" and "1741341600.512" pass, while "-5", "12." and
    // an empty text do not. The expression is static, so it is compiled once.
    static const QRegularExpression seconds(QStringLiteral(R"(^\d+(\.\d+)?$)"));
    if (seconds.match(text).hasMatch())
        return true;
    // The text was taken by value, so the replacement changes only this copy: "2025-03-07
    // 10:00:00" is parsed as "2025-03-07T10:00:00". An empty text fails both forms, which is why
    // the sync end tests for it separately.
    return QDateTime::fromString(text.replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODate).isValid();
}

// Used both whole and filtered by "vat_type": has_vat gives four entries, vat_free and vat_zero
// one each, so every filter has something to answer.
Json categories()
{
    Json list = Json::array();
    // The position in this table decides "pk" and "code". Add new entries at the end, or the
    // numbers of the entries after them shift.
    const std::pair<const char*, const char*> seeded[] = {
        {"Сүүн бүтээгдэхүүн", "has_vat"}, {"Талх, нарийн боов", "has_vat"}, {"Ундаа", "has_vat"},
        {"Жимс, ногоо", "vat_free"},      {"Эм", "vat_zero"},              {"Гэр ахуй", "has_vat"},
    };
    int pk = 10;
    // The code is worked out before pk is incremented in the record below, so both come from the
    // same value: pk 10 gives "1011", and the sixth entry has pk 15 and code "1016".
    for (const auto& [name, vatType] : seeded) {
        // The classification code of the tax authority's list ("1011", "1012", ...).
        const std::string code = std::to_string(1001 + pk);
        list.push_back(Json{{"pk", std::to_string(pk++)}, {"name", name}, {"code", code}, {"vat_type", vatType}, {"flag", "10"},
                            {"parent_id", nullptr}, {"last_updated_date", "2025-03-01 09:00:00"}});
    }
    return list;
}

// The common record for the return and its check. "bill_no" and "status" are starting values:
// saleOf puts in the number of an uploaded bill, and the check sets its own status. "total_amount"
// stays as written here.
Json returnedSale(const QString& code)
{
    return Json{{"return_code", code.toStdString()}, {"bill_no", "B01-0307-0042"},
                {"total_amount", 15400.0}, {"status", "returned"}};
}

void registerPairing(FakeBackoffice& server)
{
    // Registered with route, unlike the other paths here, which use routeUser: this reply is where
    // a terminal receives its user name and password.
    server.route("POST", QStringLiteral("/b01/pos/initial_sequence/"), [](const RecordedRequest& request) {
        const QString key = textOf(hdrOf(request), "initial_seq_token");
        QString prc;
        // The connection key selects the registration code alone; user, password and branch code
        // are the same for all four keys. The info route below later tells the terminals apart by
        // that code, sent in the "prc" header.
        if (key == seed::connectionKey)
            prc = seed::registrationCode;
        else if (key == seed::cafeConnectionKey)
            prc = seed::cafeRegistrationCode;
        else if (key == seed::appointmentConnectionKey)
            prc = seed::appointmentRegistrationCode;
        else if (key == seed::serviceConnectionKey)
            prc = seed::serviceRegistrationCode;
        else
            return errorReply(QStringLiteral("Connection key not found"), 200, "404");
        return okReply(Json{{"auth_user", seed::pairedUser.toStdString()},
                            {"auth_pass", seed::pairedPassword.toStdString()},
                            {"brc", seed::branchCode.toStdString()},
                            {"prc", prc.toStdString()}});
    });
    // The handler runs long after this function has returned, so it keeps a pointer to the changes
    // object and not a local copy. It is read on each request, and a change made between two
    // requests shows in the second.
    PosInfoChanges* changes = &posInfoChanges(server);
    routeUser(server, "GET", QStringLiteral("/m25_new/inventory_pos_info/"), [changes](const RecordedRequest& request) {
        Json info = posInfo();
        // Without a merchant the three qpay keys are missing from the reply, not false or empty.
        // The user name goes out as base64 of its UTF-8 bytes ("shop" becomes "c2hvcA=="), the
        // invoice code as plain text.
        if (const auto& merchant = changes->qpayMerchant) {
            info["qpay_configured"] = true;
            info["company_qpay_username"] = merchant->username.toUtf8().toBase64().toStdString();
            info["company_qpay_invoice_code"] = merchant->invoiceCode.toStdString();
        }
        // This tests whether a value was set, not whether it is true, so a stored false does
        // replace the true of posInfo(). The same holds for the term below.
        if (changes->contractConfirmed)
            info["is_contract_confirmed"] = *changes->contractConfirmed;
        if (changes->termConfirmed)
            info["is_term_confirmed"] = *changes->termConfirmed;
        // The café terminal of the branch: the same company, its own activity and code.
        if (request.header("prc") == seed::cafeRegistrationCode.toUtf8()) {
            // Applied after the merchant and confirmation changes, so those remain in force for
            // this terminal too. A header with none of the three codes keeps the "SALE" identity.
            info["pos_activity"] = "CAFE";
            info["prc"] = seed::cafeRegistrationCode.toStdString();
            info["shop_name"] = "Номин кафе";
        }
        // The service terminal: tables served as in a hotel or a company canteen.
        if (request.header("prc") == seed::serviceRegistrationCode.toUtf8()) {
            info["pos_activity"] = "SERVICE";
            info["prc"] = seed::serviceRegistrationCode.toStdString();
            info["shop_name"] = "Номин үйлчилгээ";
        }
        // The appointment terminal: its bookings, customers and gift cards live in the ERP.
        if (request.header("prc") == seed::appointmentRegistrationCode.toUtf8()) {
            info["pos_activity"] = "APPOINTMENT";
            info["prc"] = seed::appointmentRegistrationCode.toStdString();
            info["shop_name"] = "Номин гоо сайхны салон";
            // The other terminals keep the false from posInfo().
            info["is_odoo_enabled"] = true;
        }
        return okReply(info);
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/pos_ulvamark_terminal_id_insert/"), [](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (textOf(hdr, "terminal_id").isEmpty())
            return errorReply(QStringLiteral("terminal_id is required"));
        // Echoes the header object as it came; the handler stores nothing, so the terminal id does
        // not appear in later replies.
        return okReply(hdr, "Saved");
    });
}

void registerSync(FakeBackoffice& server)
{
    routeUser(server, "GET", QStringLiteral("/m25_new/v2/inventory_pos_sync_start/"), [](const RecordedRequest& request) {
        // Absent and empty differ here: no "ldd" asks for a full run, while an empty one is
        // present, fails the time check and gets 400.
        const std::optional<QString> ldd = formValue(request, QStringLiteral("ldd"));
        if (ldd && !isDownloadTime(*ldd))
            return errorReply(QStringLiteral("ldd is not a download time"), 400);
        const bool full = !ldd;
        Json ret = Json::object();
        // The sync end answers this same value as "last_downloaded_date". It passes
        // isDownloadTime, so a terminal can send it back as "ldd" and get an incremental run.
        ret["server_timestamp"] = "1741341600.512";
        // The name serves twice, as the key of the reply and as the catalogue key from which
        // syncKey takes the page address and the count, so the two have to stay equal.
        ret["item"] = syncKey("item", full);
        ret["category"] = syncKey("category", full);
        ret["user"] = syncKey("user", full);
        ret["customer"] = syncKey("customer", full);
        ret["item_uom"] = syncKey("item_uom", full);
        ret["item_tag"] = syncKey("item_tag", full);
        ret["tab"] = syncKey("tab", full);
        ret["sector"] = syncKey("sector", full);
        ret["stock_quant"] = syncKey("stock_quant", full);
        return okReply(ret);
    });
    routeUser(server, "GET", QStringLiteral("/m25_new/v2/inventory_pos_sync_end/"), [](const RecordedRequest& request) {
        const std::optional<QString> ldd = formValue(request, QStringLiteral("ldd"));
        // The reverse of the sync start: here a missing "ldd" is refused, while an empty one is
        // accepted, as the next check lets it through.
        if (!ldd)
            return errorReply(QStringLiteral("ldd is required"), 400);
        if (!ldd->isEmpty() && !isDownloadTime(*ldd))
            return errorReply(QStringLiteral("ldd is not a download time"), 400);
        return okReply(Json{{"last_downloaded_date", "1741341600.512"}});
    });
    routeUser(server, "GET", QStringLiteral("/b01/bank_list/"), [](const RecordedRequest&) {
        // "mb_bank_no" is a text because a number would lose the leading zero of "05" and "04".
        // One bank has "has_pos" false, so both cases occur in the list.
        return okReply(Json::array({
            Json{{"pk", "1"}, {"name", "Хаан банк"}, {"mb_bank_no", "05"}, {"has_pos", true}},
            Json{{"pk", "2"}, {"name", "Голомт банк"}, {"mb_bank_no", "15"}, {"has_pos", true}},
            Json{{"pk", "3"}, {"name", "Худалдаа хөгжлийн банк"}, {"mb_bank_no", "04"}, {"has_pos", true}},
            Json{{"pk", "4"}, {"name", "Төрийн банк"}, {"mb_bank_no", "34"}, {"has_pos", false}},
        }));
    });
    routeUser(server, "POST", QStringLiteral("/m20/public_inventory_item_category_list_new/"), [](const RecordedRequest& request) {
        const Json body = jsonBody(request);
        // Two request forms share this path. "all" in the body itself answers the whole list under
        // "categories"; otherwise "vat_type" is read from the header object and the matches come
        // under "data".
        if (textOf(body, "vat_type") == QLatin1String("all"))
            return okReply(Json{{"categories", categories()}});
        const QString vatType = textOf(hdrOf(request), "vat_type");
        // An unknown or missing type is refused and not answered with an empty list, so a misspelt
        // filter shows up as an error.
        if (vatType != QLatin1String("has_vat") && vatType != QLatin1String("vat_free") && vatType != QLatin1String("vat_zero"))
            return errorReply(QStringLiteral("unknown vat_type"), 400);
        Json data = Json::array();
        // Each category must carry "vat_type": reading a missing key of a const Json with [] is
        // undefined behaviour.
        for (const Json& category : categories())
            if (category["vat_type"] == vatType.toStdString())
                data.push_back(category);
        return okReply(Json{{"data", data}});
    });
}

void registerShifts(FakeBackoffice& server)
{
    // A fixed answer that neither reads nor changes the shift memory below. Its index 2 agrees
    // with the last shift that memory assumes for a day without a close.
    routeUser(server, "POST", QStringLiteral("/m25_new/inventory_pos_shift_start/"), [](const RecordedRequest&) {
        return okReply(Json{{"shift_index", 2}, {"shift_date", "2025-03-07"}, {"session_active", true}}, "Shift started");
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/inventory_pos_shift_session_status/"), [](const RecordedRequest&) {
        return okReply(Json{{"session_active", true}, {"config_id", 3}, {"session_id", 41}});
    });
    // The last shift of each day: shifts 1 and 2 of any day, and the next one each close opens
    // (a close of a shift already closed is taken again, so that tests see what was sent).
    auto lastShift = std::make_shared<QHash<QString, qint64>>();
    // This handler and the list below hold the same map through the shared pointer, which keeps it
    // alive after registerShifts returns. Each registration makes its own map, so two servers do
    // not see each other's closes.
    routeUser(server, "POST", QStringLiteral("/m25_new/inventory_pos_shift_change_sync/"), [lastShift](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        // The object test must come first, since value() throws on anything but an object. The
        // index has to be a JSON integer: "2" and 2.0 are both refused.
        if (!hdr.is_object() || !hdr.value("shift_index", Json()).is_number_integer()
            || !QDate::fromString(textOf(hdr, "shift_date"), Qt::ISODate).isValid())
            return errorReply(QStringLiteral("shift_index (integer) and shift_date are required"), 400);
        const QString date = textOf(hdr, "shift_date");
        // Closing shift 2 of a fresh day gives next 3, and the map moves from the assumed 2 to 3.
        // Closing shift 1 again gives next 2, and the maximum keeps the day at 3, so a repeated
        // close never shortens the list.
        const qint64 next = hdr["shift_index"].get<qint64>() + 1;
        (*lastShift)[date] = std::max(lastShift->value(date, 2), next);
        // The reply follows the shift sent, not the map: a repeated close of shift 1 answers 2
        // even when the day has already reached 3.
        return okReply(Json{{"shift_index", next}, {"shift_date", hdr["shift_date"]}}, "Shift changed");
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/inventory_pos_shift_list/"), [lastShift](const RecordedRequest& request) {
        // The text itself is the key of the map, so a day must be written here exactly as in its
        // close to find the shifts that close opened.
        const QString date = textOf(hdrOf(request), "shift_date");
        if (date.isEmpty())
            return errorReply(QStringLiteral("shift_date is required"), 400);
        Json data = Json::array();
        // value() with a default does not add the day to the map. An untouched day lists shifts 1
        // and 2; after a close of shift 2 it lists 1, 2 and 3.
        for (qint64 index = 1; index <= lastShift->value(date, 2); ++index)
            data.push_back(Json{{"shift_index", index}, {"shift_date", date.toStdString()}});
        return okReply(Json{{"data", data}});
    });
}

void registerReturns(FakeBackoffice& server)
{
    // The upload of one completed sale: answers the e-receipt of the sale.
    // Idempotent by "unique_bill_no": a bill number it holds gets its first reply again.
    SyncedSales* sales = &syncedSales(server);
    // The server's SyncedSales ties the handlers together: an upload files its bill under its
    // return code, and the return and the check look it up there through saleOf.
    routeUser(server, "POST", QStringLiteral("/m25_new/v2/inventory_pos_transaction_single_sync/"), [sales](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        // "lines" must be an array but may be empty. The object test guards the value() call,
        // which throws on other types.
        if (!hdr.is_object() || textOf(hdr, "bill_no").isEmpty() || !hdr.value("lines", Json()).is_array())
            return errorReply(QStringLiteral("bill_no and lines are required"), 400);
        const QString unique = textOf(hdr, "unique_bill_no");
        // Both successful paths go through here, the first upload and the repeat. With
        // dropRepliesAfterStore at 1, the first upload is stored but its reply is marked to be
        // dropped; the resend then gets the stored reply. A repeat uses up a drop as well.
        auto answered = [sales](Reply reply) {
            if (sales->dropRepliesAfterStore > 0) {
                --sales->dropRepliesAfterStore;
                reply.dropConnection = true;
            }
            return reply;
        };
        // Returns before anything is counted or filed, so sending one bill twice leaves "stored"
        // at 1. Without a unique number each upload counts as a new sale.
        if (!unique.isEmpty() && sales->replies.contains(unique))
            return answered(okReply(sales->replies.value(unique), "Synced"));
        const std::string bill = textOf(hdr, "bill_no").toStdString();
        // Bill "B01-0307-0042" gets the qrcode "QR-B01-0307-0042". A total of 15400 becomes
        // "15400.00", and a missing or non-numeric one "0.00". The tax amounts are passed on as
        // sent, with "total_capital_tax" renamed to "total_city_tax".
        const Json ret{{"vatps_success", true},
                            {"qrcode", "QR-" + bill},
                            {"lottery", "AB 12345678"},
                            {"billId", "0000" + bill},
                            {"bill_date", textOf(hdr, "date").toStdString()},
                            {"tin", seed::companyRegisterNo.toStdString()},
                            // The registered amount is a text, as the e-receipt service gives it.
                            {"total", QString::number(hdr.contains("total") && hdr["total"].is_number() ? hdr["total"].get<double>() : 0.0, 'f', 2)
                                          .toStdString()},
                            {"total_vat", hdr.value("total_vat", Json(0.0))},
                            {"total_no_tax", hdr.value("total_no_tax", Json(0.0))},
                            {"total_city_tax", hdr.value("total_capital_tax", Json(0.0))}};
        // Storing comes before the reply is built and possibly dropped, so a sale whose reply was
        // lost is still known to the resend and to the return routes.
        ++sales->stored;
        if (!unique.isEmpty())
            sales->replies.insert(unique, ret);
        // The return code is optional, and a sale without one cannot be found by the return
        // routes. If two bills carry the same code, the later one replaces the earlier.
        if (const QString code = textOf(hdr, "return_code"); !code.isEmpty())
            sales->billByReturnCode.insert(code, textOf(hdr, "bill_no"));
        return answered(okReply(ret, "Synced"));
    });
    // The sales returned: their check answers "can_refund" false; a return of one again is
    // taken again, so that tests see what was sent.
    auto returned = std::make_shared<QSet<QString>>();
    // The seeded sale and every sale uploaded here, by its return code.
    const auto saleOf = [sales](const RecordedRequest& request) -> std::optional<Json> {
        const std::optional<QString> code = formValue(request, QStringLiteral("return_code"));
        if (!code)
            return std::nullopt;
        // The seeded code is tested first, so it keeps its seeded bill number even if an upload
        // used the same code.
        if (*code == seed::returnCode)
            return returnedSale(*code);
        // Tested explicitly because value() would give an empty bill number for an unknown code,
        // and the sale would seem to exist.
        if (!sales->billByReturnCode.contains(*code))
            return std::nullopt;
        Json sale = returnedSale(*code);
        sale["bill_no"] = sales->billByReturnCode.value(*code).toStdString();
        return sale;
    };
    // Both handlers copy the shared set and saleOf. This one writes the set and the check below
    // reads it, so a return shows in the very next check.
    routeUser(server, "GET", QStringLiteral("/m25_new/inventory_pos_transaction_return/"), [returned, saleOf](const RecordedRequest& request) {
        const std::optional<Json> sale = saleOf(request);
        if (!sale)
            return errorReply(QStringLiteral("Transaction not found"), 200, "404");
        // The code comes from the record, where saleOf put it, and the check reads it the same
        // way, so both compare the same text. Inserting a code already in the set changes nothing.
        returned->insert(textOf(*sale, "return_code"));
        Json ret = *sale;
        if (const std::optional<QString> invoice = formValue(request, QStringLiteral("invoice_id")))
            ret["invoice_id"] = jsonText(*invoice);
        return okReply(ret, "Returned");
    });
    routeUser(server, "GET", QStringLiteral("/m25_new/inventory_pos_transaction_return_check/"), [returned, saleOf](const RecordedRequest& request) {
        const std::optional<Json> sale = saleOf(request);
        if (!sale)
            return errorReply(QStringLiteral("Transaction not found"), 200, "404");
        Json ret = *sale;
        // Overwrites the "returned" that returnedSale() starts with, as a sale counts as paid
        // until its code is in the set. "can_refund" is absent before the return, and
        // "is_returnable" stays true after it.
        ret["status"] = "paid";
        ret["is_returnable"] = true;
        if (returned->contains(textOf(ret, "return_code"))) {
            ret["status"] = "returned";
            ret["can_refund"] = false;
        }
        return okReply(ret);
    });
}

/// The list price behind each discounted unit price answered, by item id: a terminal sends
/// a line an earlier reply discounted with that discounted price, and the promotion is
/// priced from the list price again rather than a second time off.
using AnsweredPrices = QHash<QString, QHash<qint64, double>>;

// A computed double is a poor hash key, as the last bits may differ after a trip through JSON.
// Rounded to hundredths, 900.0 and 899.9999999 both give 90000.
qint64 priceKey(double price)
{
    return qRound64(price * 100.0);
}

/// The spring promotion priced for the lines sent: a tenth off every line, the taxes of the
/// discounted amount (VAT 10 % and city tax 2 %, both included in the price), no free product.
Json springDiscount(const Json& orderLines, AnsweredPrices& answered)
{
    Json lines = Json::array();
    double totalDiscount = 0.0;
    // Each line must be a JSON object, since value() throws on other types. A missing price counts
    // as 0 and a missing quantity as 1.
    for (const Json& sent : orderLines) {
        const QString itemId = textOf(sent, "item_id");
        const double sentPrice = sent.value("price_unit", 0.0);
        // An item sent at 1000 is not known yet and keeps 1000. Sent again at 900, it finds key
        // 90000 and gets 1000 back, so the reply is 900 once more and not 810.
        const double price = answered.value(itemId).value(priceKey(sentPrice), sentPrice);
        // The key must come from the same formula as the "price_unit" answered below, or the
        // discounted price would not be recognised when it returns. It is filed per item, so equal
        // prices of different items do not mix.
        answered[itemId].insert(priceKey(price - price / 10.0), price);
        const double quantity = sent.value("qty", 1.0);
        // For a price of 1000 and quantity 2 the discount is 200 and the amount 1800. With both
        // taxes included, 1800 is 112 parts: VAT is 1800 * 10 / 112 = 160.71, city tax 32.14 and
        // "tax" their sum, 192.86.
        const double discount = price * quantity / 10.0;
        const double amount = price * quantity - discount;
        totalDiscount += discount;
        lines.push_back(Json{{"item_id", sent.value("item_id", Json())},
                             {"qty", quantity},
                             {"price_unit", price - price / 10.0},
                             {"list_price", price},
                             {"discount", 10.0},
                             {"discount_amount", discount},
                             {"amount", amount},
                             {"vat_amount", amount * 10.0 / 112.0},
                             {"city_tax_amount", amount * 2.0 / 112.0},
                             {"other_tax_amount", 0.0},
                             {"tax", amount * 12.0 / 112.0}});
    }
    // "free_product" is sent as an empty array, so a reader finds a list there even though this
    // promotion gives nothing away.
    return Json{{"total_discount_amount", totalDiscount}, {"order_line", lines}, {"free_product", Json::array()}};
}

void registerDiscounts(FakeBackoffice& server)
{
    // Lives across requests, because the list price learned in one reply is needed when the
    // discounted line comes back in a later one.
    auto answered = std::make_shared<AnsweredPrices>();
    routeUser(server, "POST", QStringLiteral("/m25_new/compute_discount_promotion/"), [answered](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        // "available_on_pos" must be the boolean true: a missing key reads as null and is refused,
        // as are 1 and "true". The date must be in the yyyy-MM-dd form without a time.
        if (!hdr.is_object() || !QDate::fromString(textOf(hdr, "date_order"), QStringLiteral("yyyy-MM-dd")).isValid()
            || !hdr.value("order_lines", Json()).is_array() || hdr.value("available_on_pos", Json()) != true)
            return errorReply(QStringLiteral("date_order, available_on_pos and order_lines are required"), 400);
        return okReply(Json{{"data", springDiscount(hdr["order_lines"], *answered)}});
    });
    // The promotions of the branch in the shape the sale screen lists them ("status" →
    // "key" "confirmed" for the rules in force; a draft rule is listed too).
    const Json spring{{"id", 7}, {"pk", "7"}, {"name", "Хаврын хямдрал"}, {"discount_type", "percent"}, {"value", 10.0},
                      {"date_start", "2025-03-01"}, {"date_end", "2025-03-31"}, {"start_date", "2025-03-01"},
                      {"end_date", "2025-03-31"}, {"priority", 1}, {"available_on_pos", true},
                      {"reward_type", {{"key", "discount"}, {"value", "Хөнгөлөлт"}}}, {"discount_percent", 10.0},
                      {"status", {{"key", "confirmed"}, {"value", "Батлагдсан"}}}};
    const Json freeItem{{"id", 8}, {"pk", "8"}, {"name", "2 авбал 1 үнэгүй"}, {"discount_type", "buy_x_get_y"},
                        {"value", 1.0}, {"date_start", "2025-01-01"}, {"date_end", "2025-12-31"},
                        {"start_date", "2025-01-01"}, {"end_date", "2025-12-31"}, {"priority", 2},
                        {"reward_type", {{"key", "free_product"}, {"value", "Үнэгүй бараа"}}},
                        {"status", {{"key", "confirmed"}, {"value", "Батлагдсан"}}}};
    // Carries fewer keys than the two rules above: no "reward_type", "value" or "priority". A
    // reader of the list cannot count on those being present.
    const Json draft{{"id", 9}, {"pk", "9"}, {"name", "Ноорог хямдрал"}, {"start_date", "2025-05-01"},
                     {"end_date", "2025-05-31"}, {"status", {{"key", "draft"}, {"value", "Ноорог"}}}};
    // The three records are captured by value, since they are locals that end with this function
    // while the handler stays registered.
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_discount_promotion_list/"), [spring, freeItem, draft](const RecordedRequest&) {
        return okReply(Json{{"data", Json::array({spring, freeItem, draft})}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/sale_discount_promotion_get_by_id/"), [spring](const RecordedRequest& request) {
        // Just one id has a detail record, so asking for the other promotions of the list ends in
        // "404".
        if (textOf(hdrOf(request), "discount_id") != seed::discountId)
            return errorReply(QStringLiteral("Discount not found"), 200, "404");
        // A copy, so the keys added below stay out of the shorter record that the list route
        // answers.
        Json detail = spring;
        detail["item_ids"] = Json::array({1001, 1002, 1003});
        detail["description"] = "Хаврын улиралд бүх сүүн бүтээгдэхүүн 10%";
        detail["available_on_sales"] = true;
        detail["locations"] = Json::array({Json{{"location_name", "Төв салбар"}}});
        // Only the allowed days are written; the other weekdays are absent, so a reader has to
        // take a missing day as not allowed.
        detail["is_limit_weekday"] = true;
        detail["monday"] = true;
        detail["wednesday"] = true;
        detail["friday"] = true;
        detail["is_limit_time"] = true;
        detail["start_time"] = "09:00";
        detail["end_time"] = "18:00";
        // Choices are objects of "key" and "value", like "status" in the list: the key is a fixed
        // word, the value a Mongolian label.
        detail["condition_type"] = Json{{"key", "category"}, {"value", "Ангилал"}};
        detail["condition_and_or_type"] = Json{{"key", "and"}, {"value", "Бүгд"}};
        detail["condition_qty_type"] = Json{{"key", "qty"}, {"value", "Тоогоор"}};
        detail["category_ids"] = Json::array({Json{{"value", "Сүүн бүтээгдэхүүн"}}});
        detail["condition_amount_qty"] = 2;
        // One quantity is whole and one fractional (1.5), so a reader must not take these as
        // integers.
        detail["condition_item_line"] = Json::array({Json{{"item_name", "Сүү 1л"}, {"qty", 2}}, Json{{"item_name", "Тараг"}, {"qty", 1.5}}});
        detail["reward_item_line"] = Json::array({Json{{"item_name", "Ааруул"}, {"qty", 1}}});
        return okReply(Json{{"data", detail}});
    });
}

} // namespace

// The five groups use different paths and share no state with each other, so a group can be
// changed alone. A call creates new shift, return and price memories, while the pairing changes
// and synced sales are looked up by server.
void registerMainRoutes(FakeBackoffice& server)
{
    registerPairing(server);
    registerSync(server);
    registerShifts(server);
    registerReturns(server);
    registerDiscounts(server);
}

} // namespace zarv::fake
