// POS customers and notes, ERP partners, the citizen registry, the taxpayer lookup, sign-up,
// POS users and the company's legal documents.
#include "api_routes.h"
#include "pos_info_changes.h"
#include "route_support.h"

#include <QCryptographicHash>
#include <QMap>
#include <QRegularExpression>

#include <QSet>

#include <memory>

namespace zarv::fake {

namespace {

// Three customers chosen for the list filter: a person, a company that is both customer and
// supplier, and a supplier that is no customer. Optional fields such as the phone are left out of
// the last one.
QList<Json> seededCustomers()
{
    return QList<Json>({
        Json{{"pk", seed::customerPk.toStdString()}, {"name", "Мөнх-Эрдэнэ"}, {"last_name", "Бат"}, {"code", "CUS000001"},
             {"register_no", "УБ88010155"}, {"phone", "99001122"}, {"email", "munkh@example.mn"}, {"discount", 5.0},
             {"is_customer", true}, {"is_person", true}, {"is_active", true}, {"is_supplier", false}, {"is_foreign", false}},
        Json{{"pk", "2002"}, {"name", "Говь Трейд ХХК"}, {"code", "CUS000002"}, {"register_no", "2754321"},
             {"phone", "70112233"}, {"is_customer", true}, {"is_person", false}, {"is_active", true}, {"is_supplier", true},
             {"is_foreign", false}},
        Json{{"pk", "2003"}, {"name", "Эрдэнэт Хүнс ХК"}, {"code", "SUP000001"}, {"register_no", "2011223"},
             {"is_customer", false}, {"is_person", false}, {"is_active", true}, {"is_supplier", true}, {"is_foreign", false}},
    });
}

// The digest as 40 lower-case hex digits of the UTF-8 text. Seeded, inserted and edited PINs all
// go through here, so they are stored in one form and stay comparable.
QString sha1(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

/// Twenty-five ERP partners of varied kinds: persons and companies, genders, places, ranks and
/// popularity; the first three are the partners other tests name.
QMap<qint64, Json> seededPartners()
{
    // A QMap is walked in the order of its keys, so the partner list comes sorted by id and its
    // pages are stable. Partner 8802 carries almost no fields, which gives readers a record where
    // the optional ones are absent.
    QMap<qint64, Json> partners{
        {seed::partnerId, Json{{"id", seed::partnerId}, {"name", "Болд"}, {"last_name", "Сүхээ"}, {"ref", "УБ91020233"},
                               {"is_company", false}, {"email", "bold@example.mn"}, {"mobile", "88112244"}, {"phone", "88112244"},
                               {"active", true}, {"gender", "male"}, {"date_of_birth", "1991-02-02"}, {"city", "Улаанбаатар"},
                               {"street", "Энхтайваны өргөн чөлөө 12"}, {"state_id", Json::array({11, "Улаанбаатар"})},
                               {"state_name", "Улаанбаатар"}, {"country_id", 146}, {"country_name", "Монгол"},
                               {"customer_rank", 3}, {"popularity", 12}, {"tezo_admin_id", "OP-1001"},
                               {"create_date", "2025-01-05 09:30:00"}}},
        {8802, Json{{"id", 8802}, {"name", "Tezo000"}, {"ref", "Tezo000"}, {"is_company", true}, {"active", true}}},
        {8803, Json{{"id", 8803}, {"name", "Алтан Говь ХХК"}, {"ref", "6011224"}, {"company_registry", "6011224"},
                    {"is_company", true}, {"active", true}, {"phone", "70115566"}, {"customer_rank", 1}, {"supplier_rank", 2},
                    {"popularity", 4}, {"city", "Даланзадгад"}, {"state_name", "Өмнөговь"}, {"country_name", "Монгол"}}},
    };
    // One row of the table below. All fields are plain strings, so the compiler does not notice
    // two swapped columns; the rows must follow this field order.
    struct Person {
        const char* name;
        const char* lastName;
        const char* ref;
        const char* gender;
        const char* birth;
        const char* city;
        const char* state;
    };
    // Sixteen persons, which get the ids 8804 to 8819. Among them are one gender of "other" and
    // one empty gender, so a filter or a form meets those cases too.
    const Person people[] = {
        {"Сарнай", "Дорж", "УП95031144", "female", "1995-03-11", "Улаанбаатар", "Улаанбаатар"},
        {"Тэмүүлэн", "Бат", "ЧБ88120355", "male", "1988-12-03", "Дархан", "Дархан-Уул"},
        {"Номин", "Ганбаатар", "УБ99071266", "female", "1999-07-12", "Улаанбаатар", "Улаанбаатар"},
        {"Ариунаа", "Мөнх", "ДА01220477", "female", "2001-02-24", "Сайншанд", "Дорноговь"},
        {"Билгүүн", "Энх", "УЕ93100588", "male", "1993-10-05", "Улаанбаатар", "Улаанбаатар"},
        {"Ану", "Пүрэв", "ОР97050699", "other", "1997-05-06", "Арвайхээр", "Өвөрхангай"},
        {"Ганзориг", "Сүх", "УБ85111211", "male", "1985-11-12", "Улаанбаатар", "Улаанбаатар"},
        {"Мишээл", "Цэрэн", "ЧА02042322", "female", "2002-04-23", "Дархан", "Дархан-Уул"},
        {"Хонгор", "Лхагва", "УЗ90080933", "male", "1990-08-09", "Улаанбаатар", "Улаанбаатар"},
        {"Одгэрэл", "Батсүх", "ДБ96012844", "female", "1996-01-28", "Сайншанд", "Дорноговь"},
        {"Эрдэнэ", "Нямаа", "УБ87060155", "male", "1987-06-01", "Улаанбаатар", "Улаанбаатар"},
        {"Уянга", "Отгон", "ОА98091766", "female", "1998-09-17", "Арвайхээр", "Өвөрхангай"},
        {"Батхүү", "Алтан", "УБ89032777", "male", "1989-03-27", "Улаанбаатар", "Улаанбаатар"},
        {"Солонго", "Даваа", "ЧБ00110888", "female", "2000-11-08", "Дархан", "Дархан-Уул"},
        {"Жаргал", "Баяр", "УБ84021999", "", "1984-02-19", "Улаанбаатар", "Улаанбаатар"},
        {"Мөнхзул", "Ганзул", "УЕ03030111", "female", "2003-03-01", "Улаанбаатар", "Улаанбаатар"},
    };
    // The columns are name, register number and city. The register number is used twice below, as
    // "ref" and as "company_registry".
    const char* companies[][3] = {
        {"Говийн Зам ХХК", "5012345", "Сайншанд"},   {"Наран Трейд ХХК", "6123450", "Улаанбаатар"},
        {"Хангай Хүнс ХК", "2098765", "Арвайхээр"},  {"Цэнхэр Ус ХХК", "5550123", "Улаанбаатар"},
        {"Дархан Төмөр ХХК", "2233445", "Дархан"},    {"Мөнх Тэнгэр ХХК", "6789012", "Улаанбаатар"},
    };
    // Continues after the three partners written out above. The six companies end at 8825, which
    // has to stay below the first id given to a new partner.
    qint64 id = 8804;
    // Counts the generated partners and goes on from the persons into the companies. The varied
    // values are computed from it, so the data is the same in every run.
    int n = 0;
    for (const Person& p : people) {
        // The remainders spread the values over small ranges. For n = 3 the phone is 88003333, the
        // customer rank 0, the popularity 21 % 20 = 1 and the category 4; for n = 12 the month
        // wraps back to 01. Inserting a row in the middle of the table shifts these values for all
        // rows after it.
        Json partner{{"id", id}, {"name", p.name}, {"last_name", p.lastName}, {"display_name", p.name}, {"ref", p.ref},
                     {"is_company", false}, {"active", true}, {"phone", QString::number(88000000 + n * 1111).toStdString()},
                     {"email", QStringLiteral("person%1@example.mn").arg(n + 1).toStdString()}, {"gender", p.gender},
                     {"date_of_birth", p.birth}, {"city", p.city}, {"state_name", p.state}, {"country_id", 146},
                     {"country_name", "Монгол"}, {"street", QStringLiteral("%1-р хороо, %2-р байр").arg(n % 9 + 1).arg(n + 10).toStdString()},
                     {"customer_rank", n % 3}, {"popularity", (n * 7) % 20}, {"category_ids", Json::array({n % 4 + 1})},
                     {"create_date", QStringLiteral("2025-%1-10 10:00:00").arg(n % 12 + 1, 2, 10, QLatin1Char('0')).toStdString()}};
        // Every fourth person gets an operator id, with n = 0, 4, 8 and 12 giving OP-2000,
        // OP-2004, OP-2008 and OP-2012. The others lack the key altogether.
        if (n % 4 == 0)
            partner["tezo_admin_id"] = QStringLiteral("OP-%1").arg(2000 + n).toStdString();
        // The partner was built with the present id, so the key and the "id" field agree even
        // though the counter moves on here.
        partners.insert(id++, partner);
        ++n;
    }
    for (const auto& c : companies) {
        // The id appears twice in this call, as the key and inside the partner, so it is raised in
        // a separate statement: with id++ among the arguments the order of evaluation would not be
        // fixed. The first company has n = 16, hence phone 70019744, supplier rank 0 and
        // popularity 1.
        partners.insert(id, Json{{"id", id}, {"name", c[0]}, {"ref", c[1]}, {"company_registry", c[1]}, {"is_company", true},
                                 {"active", true}, {"phone", QString::number(70000000 + n * 1234).toStdString()},
                                 {"city", c[2]}, {"country_id", 146}, {"country_name", "Монгол"},
                                 {"customer_rank", 1}, {"supplier_rank", n % 2}, {"popularity", n % 5}});
        ++id;
        ++n;
    }
    return partners;
}

// What the customer, partner and POS user routes remember. The counters hold the next free id and
// only go up, so the id of a deleted record is not given out again.
struct PeopleState {
    QMap<qint64, Json> partners = seededPartners();
    // Has to stay above the highest seeded id, 8825, because inserting under an existing key would
    // replace that partner.
    qint64 nextPartnerId = 8830;
    /// The POS customers in the order of the list, and the notes of each (oldest first).
    QList<Json> customers = seededCustomers();
    // Keyed by the customer's pk as text. The key is removed together with the customer.
    QMap<QString, QList<Json>> notes;
    // The next number after the last seeded customer, 2003.
    int nextCustomerId = 2004;
    /// The POS users in the order of the list: the seeded ones, then those the insert added.
    QList<Json> posUsers = seededPosUsers();
    // The next number after the last seeded user, 303.
    int nextPosUserId = 304;
    // One counter for the notes of all customers, so a note's pk is unique across them and not
    // just within one customer.
    int nextNoteId = 1;
};

/// The citizen registry's answer for the seeded citizen: the ID card under the registry
/// operation, the ERP's partner suggestion and the resolved address.
Json citizenLookupAnswer(bool withImage)
{
    // The card alone depends on the argument; the rest of the answer is fixed. The address shows
    // two shapes of a place: the country is a pair of id and name, the state a bare id.
    Json card{{"regnum", seed::citizenRegisterNo.toStdString()}, {"firstname", "Тэмүүжин"}, {"lastname", "Батбаяр"},
              {"gender", "M"}, {"birthDateAsText", "05/03/1990"}, {"nationality", "Монгол"},
              {"listAddress", Json::array({Json{{"aimagCityName", "Улаанбаатар"}, {"soumDistrictName", "Баянзүрх дүүрэг"},
                                                {"bagKhorooName", "5-р хороо"}}})}};
    // The key is there in both cases. Without the image it holds a marker text, so a reader has to
    // tell that text from a data URL before decoding it.
    card["image"] = withImage ? "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="
                              : "[omitted]";
    return Json{{"success", true},
                {"xyp", Json{{"WS100101_getCitizenIDCardInfo", Json{{"resultCode", 0}, {"response", card}}}}},
                {"partner_suggestion", Json{{"name", "Тэмүүжин"}, {"last_name", "Батбаяр"},
                                            {"company_registry", seed::citizenRegisterNo.toStdString()}}},
                {"address_resolve", Json{{"resolved", Json{{"country_id", Json::array({146, "Монгол"})}, {"state_id", 11},
                                                           {"city", "Улаанбаатар"}, {"street", ""}}},
                                         {"parsed", Json{{"aimagCityName", "Улаанбаатар"}, {"soumDistrictName", "Сүхбаатар дүүрэг"},
                                                         {"bagKhorooName", "1-р хороо"}}}}}};
}

// Checks the form only and looks nothing up. Two forms pass: two capital Cyrillic letters with
// eight digits, such as УБ88010155, and seven digits, such as 2754321.
bool isRegisterNo(const QString& text)
{
    // Ё, Ө and Ү are named one by one because they lie outside the range from А to Я. Small
    // letters do not match. Being static, both patterns are built once, at the first call.
    static const QRegularExpression citizen(QStringLiteral(R"(^[А-ЯЁӨҮ]{2}\d{8}$)"));
    static const QRegularExpression company(QStringLiteral(R"(^\d{7}$)"));
    return citizen.match(text).hasMatch() || company.match(text).hasMatch();
}

/// An ERP reply: the back-office envelope around {"success": …}.
Reply rpcReply(Json ret)
{
    return okReply(ret);
}

// A refusal still goes out through okReply, so the envelope reports success and only "success":
// false inside tells the caller. The error code is repeated as "message"; the Mongolian text is
// the one meant for reading.
Reply rpcRefusal(const char* error, const char* messageMn)
{
    return okReply(Json{{"success", false}, {"error", error}, {"error_message_mn", messageMn}, {"message", error}});
}

/// The POS customer with `pk`, or null.
Json* customerOf(PeopleState& state, const QString& pk)
{
    // Goes through the list from the start and returns a pointer into it. The pointer is lost once
    // a customer is added or removed, so callers use it within the same request.
    for (Json& customer : state.customers)
        if (textOf(customer, "pk") == pk)
            return &customer;
    return nullptr;
}

// The customer list, the customer with its notes, and the notes themselves. All of them work on
// the one list in the state, so an added, edited or deleted customer shows at once in the list and
// in the detail.
void registerCustomers(FakeBackoffice& server, const std::shared_ptr<PeopleState>& state)
{
    routeUser(server, "POST", QStringLiteral("/b10/pos/customer_list/"), [state](const RecordedRequest& request) {
        const Json body = jsonBody(request);
        if (!body.is_object())
            return errorReply(QStringLiteral("a JSON object is required"), 400);
        // The filter is nested: {"cnd": {"is_customer": {"exact": true}}} asks for customers only.
        // When any of these keys is missing the default is false and the whole list is returned.
        const bool customersOnly = body.contains("cnd") && body["cnd"].value("is_customer", Json::object()).value("exact", false);
        Json data = Json::array();
        // With the filter on, a record without "is_customer" is treated as no customer. One
        // created without that flag therefore shows only in the unfiltered list.
        for (const Json& customer : state->customers)
            if (!customersOnly || customer.value("is_customer", false) == true)
                data.push_back(customer);
        return okReply(Json{{"data", data}});
    });
    const QString detail = QStringLiteral("/b10/pos/customer/");
    // The detail with its notes, newest first.
    routeUserPrefix(server, "GET", detail, [state, detail](const RecordedRequest& request) {
        const std::optional<QString> pk = pathId(request, detail);
        // A missing id in the path and an unknown id both end as null here. Past the check below,
        // pk is known to hold a value and may be dereferenced.
        const Json* customer = pk ? customerOf(*state, *pk) : nullptr;
        if (!customer)
            return notFound();
        // Works on a copy, so the notes go into the reply and not into the stored customer.
        Json answer = *customer;
        Json notes = Json::array();
        // value() gives an empty list for a customer without notes and, unlike [], leaves no empty
        // entry behind.
        const QList<Json> held = state->notes.value(*pk);
        // Notes are appended as they arrive, so walking backwards puts the newest first.
        for (auto it = held.crbegin(); it != held.crend(); ++it)
            notes.push_back(*it);
        answer["customer_notes"] = notes;
        return okReply(answer);
    });
    // A new customer; a blank name is refused with a message.
    routeUser(server, "POST", detail, [state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!hdr.is_object())
            return errorReply(QStringLiteral("hdr is required"), 400);
        if (textOf(hdr, "name").trimmed().isEmpty())
            return errorReply(QStringLiteral("Нэр оруулна уу"), 200, "400");
        // The header is stored as it was sent, with whatever fields the caller chose, and nothing
        // is filled in.
        Json customer = hdr;
        // Set after the copy, so a pk sent by the caller does not count. It is written as text
        // like the seeded ones; the first new customer becomes "2004".
        customer["pk"] = std::to_string(state->nextCustomerId++);
        state->customers.append(customer);
        return okReply(Json{{"pk", customer["pk"]}}, "Харилцагч амжилттай бүртгэгдлээ");
    });
    routeUserPrefix(server, "POST", detail, [state, detail](const RecordedRequest& request) {
        const std::optional<QString> pk = pathId(request, detail);
        Json* customer = pk ? customerOf(*state, *pk) : nullptr;
        if (!customer)
            return notFound();
        const Json hdr = hdrOf(request);
        if (!hdr.is_object())
            return errorReply(QStringLiteral("hdr is required"), 400);
        // The name is checked only if it was sent, since an edit may carry just the changed
        // fields. The check stands before the update, so a refused edit leaves the customer as it
        // was.
        if (hdr.contains("name") && textOf(hdr, "name").trimmed().isEmpty())
            return errorReply(QStringLiteral("Нэр оруулна уу"), 200, "400");
        // Overwrites the fields that were sent and keeps the others. A nested object is replaced
        // as a whole, not merged.
        customer->update(hdr);
        return okReply(*customer, "Харилцагчийн мэдээлэл амжилттай засагдлаа");
    });
    routeUserPrefix(server, "DELETE", detail, [state, detail](const RecordedRequest& request) {
        const std::optional<QString> pk = pathId(request, detail);
        // The customer is looked up first so that a second delete of the same pk is refused
        // instead of silently succeeding.
        if (!pk || !customerOf(*state, *pk))
            return errorReply(QStringLiteral("Харилцагч олдсонгүй"), 404, "404");
        state->customers.removeIf([&](const Json& customer) { return textOf(customer, "pk") == *pk; });
        // Drops the notes as well; they are stored apart from the customer and would otherwise
        // stay behind with no owner.
        state->notes.remove(*pk);
        return okReply(Json::object(), "Deleted");
    });
    routeUser(server, "POST", QStringLiteral("/b10/customer_note/"), [state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!hdr.is_object() || hdr.empty())
            return errorReply(QStringLiteral("hdr is required"), 400);
        Json note = hdr;
        note["pk"] = state->nextNoteId++;
        // The [] operator creates the list at the first note of a customer. The key has to be the
        // same text as the customer's pk, or the detail would not find the note. Whether such a
        // customer exists is not checked.
        state->notes[idOf(hdr, "customer")].append(note);
        return okReply(note, "Saved");
    });
}

// The partner list and upsert share the partner map, so a created partner can be found by the next
// search. The two registry routes keep no state: a lookup does not depend on an earlier request
// for a code.
void registerPartners(FakeBackoffice& server, const std::shared_ptr<PeopleState>& state)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/odoo/partner/list/"), [state](const RecordedRequest& request) {
        const Json params = rpcParams(request);
        // The company id has to be there and be an integer, but it does not narrow the list: every
        // company sees the same partners.
        if (!params.is_object() || !params.value("company_id", Json()).is_number_integer())
            return errorReply(QStringLiteral("company_id is required"), 400);
        // Both the search text and the compared fields are turned to lower case, so the search
        // ignores case.
        const QString search = textOf(params, "search").toLower();
        // One hit in any of the four fields is enough, and a part of the value will do: "8811"
        // finds the phone 88112244. Last name and e-mail are not searched.
        const auto matches = [&search](const Json& partner) {
            for (const char* key : {"name", "ref", "phone", "mobile"})
                if (textOf(partner, key).toLower().contains(search))
                    return true;
            return false;
        };
        // All matches are gathered before the page is cut, because the reply also gives their
        // total number.
        QList<Json> matching;
        for (const Json& partner : state->partners) {
            if (params.contains("is_company") && partner["is_company"] != params["is_company"])
                continue;
            if (!search.isEmpty() && !matches(partner))
                continue;
            matching.append(partner);
        }
        const qint64 offset = params.value("offset", 0);
        const qint64 limit = params.value("limit", 80);
        Json partners = Json::array();
        // Both ends are checked, so an offset past the end gives an empty page and no error. With
        // the 25 seeded partners, offset 20 and limit 80, the loop takes positions 20 to 24 and
        // returns five.
        for (qint64 i = offset; i < matching.size() && i < offset + limit; ++i)
            partners.push_back(matching[i]);
        // "total" counts the matches before paging, so a caller can tell whether more pages
        // follow.
        return rpcReply(Json{{"success", true}, {"partners", partners}, {"total", matching.size()}, {"limit", limit}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/odoo/partner/upsert/"), [state](const RecordedRequest& request) {
        Json params = rpcParams(request);
        if (!params.is_object() || !params.value("company_id", Json()).is_number_integer())
            return errorReply(QStringLiteral("company_id is required"), 400);
        // The presence of "id" alone decides between changing and creating. An unknown id is
        // refused and does not create a partner under it.
        if (params.contains("id")) {
            const qint64 id = params.value("id", qint64(0));
            if (!state->partners.contains(id))
                return rpcRefusal("partner_not_found", "Харилцагч олдсонгүй");
            // The stored partner is replaced by what was sent, not merged with it, so fields the
            // caller leaves out are gone afterwards. The id is already among the parameters.
            state->partners.insert(id, params);
            return rpcReply(Json{{"success", true}, {"partner_id", id}, {"created", false}});
        }
        // Only a new partner is compared with the others, in the order of their ids. For each one
        // the ref is tested before the e-mail, and the first clash decides which refusal is sent.
        for (const Json& partner : state->partners) {
            // The test for an empty ref is needed because a partner without one reads as "" here;
            // two partners that both lack a ref would otherwise count as duplicates. The e-mail
            // below is treated the same way.
            if (!textOf(params, "ref").isEmpty() && partner.value("ref", "") == params.value("ref", ""))
                return rpcRefusal("partner_already_exists_by_ref", "Харилцагч бүртгэлтэй байна.");
            if (!textOf(params, "email").isEmpty() && partner.value("email", "") == params.value("email", ""))
                return rpcRefusal("duplicate_email", "Энэ и-мэйл хаяг аль хэдийн бүртгэлтэй байна.");
        }
        // Taken only after the duplicate checks, so a refused request uses up no id. The first
        // created partner gets 8830.
        const qint64 id = state->nextPartnerId++;
        // Written into the record too, since the list returns the records as stored and a caller
        // needs the id for a later change.
        params["id"] = id;
        state->partners.insert(id, params);
        return rpcReply(Json{{"success", true}, {"partner_id", id}, {"created", true}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/xyp_citizen_otp_request/"), [](const RecordedRequest& request) {
        const Json params = rpcParams(request);
        // Only the form of the number is checked, so a well-formed number of an unknown citizen
        // gets "otp_sent" here and is refused at the lookup. A seven-digit company number passes
        // as well.
        if (!params.is_object() || !isRegisterNo(textOf(params, "regnum")))
            return rpcRefusal("invalid_regnum", "Регистрийн дугаар буруу байна");
        return rpcReply(Json{{"success", true}, {"message", "otp_sent"}});
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/xyp_citizen_lookup_otp/"), [](const RecordedRequest& request) {
        const Json params = rpcParams(request);
        // The number is checked before the code, so a wrong number answers "citizen_not_found"
        // whatever code came with it.
        if (!params.is_object() || textOf(params, "regnum") != seed::citizenRegisterNo)
            return rpcRefusal("citizen_not_found", "Иргэн олдсонгүй");
        // A reserved code plays a failure of the registry itself. It has to be tested before the
        // general comparison below, which would otherwise refuse it as a wrong code.
        if (textOf(params, "otp_code") == seed::xypUpstreamErrorOtpCode) {
            const std::string operation = "WS100101_getCitizenIDCardInfo";
            // Does not use rpcRefusal, because "message" is an object here and not a text. It
            // names the failed operation in a list and holds its error under the same name, so a
            // caller has to dig the text out.
            return okReply(Json{{"success", false},
                                {"error", "xyp_upstream_error"},
                                {"message", Json{{"operations", Json::array({operation})},
                                                 {operation, Json{{"errorMessage", seed::xypUpstreamErrorMessage.toStdString()}}}}}});
        }
        if (textOf(params, "otp_code") != seed::otpCode)
            return rpcRefusal("invalid_otp", "Нэг удаагийн код буруу байна");
        // The image is left out unless the caller asks for it.
        return rpcReply(citizenLookupAnswer(params.value("include_image", false)));
    });
}

// The taxpayer lookup, the check for a free e-mail address and the registration. The last two
// share a set of used addresses that belongs to these routes alone and not to the people state.
void registerSignUp(FakeBackoffice& server)
{
    server.route("GET", QStringLiteral("/m25_new/vatps_register_info/"), [](const RecordedRequest& request) {
        const std::optional<QString> number = formValue(request, QStringLiteral("register_no"));
        if (!number || number->isEmpty())
            return errorReply(QStringLiteral("register_no is required"), 400);
        // An unknown number is a normal answer with "found" false, not an error; only a missing or
        // empty number is refused.
        if (*number != seed::companyRegisterNo)
            return okReply(Json{{"found", false}});
        return okReply(Json{{"found", true}, {"name", "Номин Трейд ХХК"}, {"vat_payer", true}, {"city_payer", true}});
    });
    // The e-mail addresses a registration used: taken from then on. A repeat registration is
    // accepted all the same, so that a test sees what the till sends.
    auto registered = std::make_shared<QSet<QString>>();
    server.route("POST", QStringLiteral("/b01/check_phone_email_regno/"), [registered](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!hdr.is_object())
            return errorReply(QStringLiteral("hdr is required"), 400);
        // Lower case here and in the registration below, so that the same address in another
        // spelling of case is still recognised.
        const QString email = textOf(hdr, "email").toLower();
        // True means that the address is free: it is neither the seeded taken one nor one that an
        // earlier registration used.
        return okReply(Json{{"flug", email != seed::takenEmail.toLower() && !registered->contains(email)}});
    });
    server.route("POST", QStringLiteral("/b01/v2/company_pos/"), [registered](const RecordedRequest& request) {
        const Json body = jsonBody(request);
        // Both headers are required. A missing one reads as null, which is no object, so it is
        // refused together with one of the wrong type.
        if (!body.is_object() || !body.value("hdr", Json()).is_object() || !body.value("hdr1", Json()).is_object())
            return errorReply(QStringLiteral("hdr and hdr1 are required"), 400);
        // Only the seeded address is refused here, in any case of its letters; one that was
        // registered during the run is let through.
        if (textOf(body["hdr"], "email").compare(seed::takenEmail, Qt::CaseInsensitive) == 0)
            return errorReply(QStringLiteral("И-мэйл бүртгэлтэй байна"), 200, "400");
        // From now on the check route answers false for this address.
        registered->insert(textOf(body["hdr"], "email").toLower());
        return okReply(Json{{"initial_seq_token", seed::connectionKey.toStdString()}}, "Registered");
    });
}

/// The POS user with `id`, or null.
Json* posUser(PeopleState& state, const QString& id)
{
    // Like customerOf, returns a pointer into the list, which must not be kept past an insert or a
    // removal.
    for (Json& user : state.posUsers)
        if (textOf(user, "pk") == id)
            return &user;
    return nullptr;
}

// Lists, adds, edits and deletes POS users in the state. Insert and edit turn the form's fields
// into the stored ones in the same way, so a listed user looks alike whichever route wrote it.
void registerPosUsers(FakeBackoffice& server, const std::shared_ptr<PeopleState>& state)
{
    // The list, all users or those of {"hdr": {"user_level": …}}.
    routeUser(server, "POST", QStringLiteral("/m25_new/inventory_pos_user_list/"), [state](const RecordedRequest& request) {
        const QString level = textOf(hdrOf(request), "user_level");
        Json data = Json::array();
        // Without a level all users are returned; with "cashier", for example, only seeded user
        // 302. A user stored without a level appears only in the unfiltered list.
        for (const Json& user : state->posUsers)
            if (level.isEmpty() || user.value("user_level", "") == level.toStdString())
                data.push_back(user);
        return okReply(Json{{"data", data}});
    });
    // The form sends the first name as "employee_name"; the user is listed with it as "name"
    // and its PIN as the digest the sign-in compares.
    routeUser(server, "POST", QStringLiteral("/m25_new/v2/inventory_pos_user_insert/"), [state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!hdr.is_object())
            return errorReply(QStringLiteral("hdr is required"), 400);
        // "employee_name" wins whenever it was sent, even if it is blank, in which case the
        // request is refused although "name" may be filled.
        const QString name = hdr.contains("employee_name") ? textOf(hdr, "employee_name") : textOf(hdr, "name");
        if (name.trimmed().isEmpty())
            return errorReply(QStringLiteral("Нэр оруулна уу"), 200, "400");
        // Taken after the name check, so a refused insert leaves no gap in the numbers.
        const QString id = QString::number(state->nextPosUserId++);
        // Defaults that come first, so that a status or flag sent in the header can replace them
        // in the loop.
        Json user{{"pk", id.toStdString()}, {"flag", "10"}, {"status", Json{{"key", "active"}, {"value", "Идэвхтэй"}}}};
        // These two keys are skipped because they are stored in another form below. Copying them
        // would leave a second name field and the plain PIN in the list.
        for (const auto& [key, value] : hdr.items())
            if (key != "employee_name" && key != "pin")
                user[key] = value;
        // Set after the loop, so it also replaces a "name" that was sent beside "employee_name".
        user["name"] = name.toStdString();
        // Without a PIN in the request the user has no "pin" key at all, rather than the digest of
        // an empty text.
        if (hdr.contains("pin"))
            user["pin"] = sha1(textOf(hdr, "pin")).toStdString();
        state->posUsers.append(user);
        return okReply(Json{{"pk", id.toStdString()}}, "Хэрэглэгч амжилттай бүртгэгдлээ");
    });
    const QString userView = QStringLiteral("/m25_new/v2/inventory_pos_user/");
    routeUserPrefix(server, "POST", userView, [state, userView](const RecordedRequest& request) {
        const std::optional<QString> id = pathId(request, userView);
        Json* user = id ? posUser(*state, *id) : nullptr;
        if (!user)
            return notFound();
        Json hdr = hdrOf(request);
        if (!hdr.is_object())
            return errorReply(QStringLiteral("hdr is required"), 400);
        // Renamed before the merge. Otherwise the stored "name" would stay as it was and the new
        // one would sit beside it under the form's key.
        if (hdr.contains("employee_name")) {
            hdr["name"] = hdr["employee_name"];
            hdr.erase("employee_name");
        }
        // Digested only when sent, so an edit without a PIN keeps the stored digest. It must
        // happen before the update, which copies the header as it is.
        if (hdr.contains("pin"))
            hdr["pin"] = sha1(textOf(hdr, "pin")).toStdString();
        // Merges the prepared header into the stored user; the reply shows the whole user after
        // the change.
        user->update(hdr);
        return okReply(*user, "Хэрэглэгчийн мэдээлэл амжилттай засагдлаа");
    });
    routeUserPrefix(server, "DELETE", userView, [state, userView](const RecordedRequest& request) {
        const std::optional<QString> id = pathId(request, userView);
        if (!id || !posUser(*state, *id))
            return errorReply(QStringLiteral("Хэрэглэгч олдсонгүй"), 404, "404");
        // Compares the pk as text, as posUser does, so the lookup above and this removal agree on
        // the user.
        state->posUsers.removeIf([&](const Json& user) { return textOf(user, "pk") == *id; });
        return okReply(Json::object(), "Deleted");
    });
}

// Serves the two legal documents and takes their acceptance. Accepting sets a flag in the changes
// kept for the server, where the code that shares them can read it.
void registerLegalDocuments(FakeBackoffice& server)
{
    routeUser(server, "POST", QStringLiteral("/b01/company/document_html/"), [](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        const QString type = textOf(hdr, "document_type");
        // Only the two known types pass, so below anything that is not "terms" is the contract.
        if (type != QLatin1String("terms") && type != QLatin1String("contract"))
            return errorReply(QStringLiteral("unknown document_type"), 400);
        const QString name = textOf(hdr, "name");
        // The texts come from the request and are escaped before they enter the HTML. The contract
        // passes both values to one arg() call, which fills them in a single pass, so a "%2"
        // inside the contract number is not taken for a placeholder.
        const QString html = type == QLatin1String("terms")
            ? QStringLiteral("<html><body><h1>Үйлчилгээний нөхцөл</h1><p>%1</p></body></html>").arg(name.toHtmlEscaped())
            : QStringLiteral("<html><body><h1>Гэрээ № %1</h1><p>%2</p></body></html>")
                  .arg(textOf(hdr, "contract_no").toHtmlEscaped(), name.toHtmlEscaped());
        // Both kinds of document travel under "terms_html"; the id tells them apart, "11" for the
        // terms and "12" for the contract.
        return okReply(Json{{"terms_html", html.toStdString()}, {"document_id", type == QLatin1String("terms") ? "11" : "12"}});
    });
    // The acceptance names the document it accepts: {"hdr": {..., "document": id, ...}} (a flat
    // "document_id" is taken too).
    PosInfoChanges* changes = &posInfoChanges(server);
    routeUser(server, "POST", QStringLiteral("/b01/company/accept_contract/"), [changes](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        // The id has to be a string, the form in which the document route hands it out. A number
        // here falls through to the flat form below.
        if (hdr.is_object() && hdr.contains("document") && hdr["document"].is_string()) {
            // The acceptance is the company's flag of that document: accepted again, it stays so.
            if (textOf(hdr, "document_type") == QLatin1String("contract"))
                changes->contractConfirmed = true;
            else if (textOf(hdr, "document_type") == QLatin1String("terms"))
                changes->termConfirmed = true;
            return okReply(Json{{"accepted", true}, {"document", hdr["document"]}}, "Accepted");
        }
        const Json body = jsonBody(request);
        // Reads the whole body and not the header, since this form has no "hdr". It carries no
        // document type to go by, so it answers the acceptance without setting a flag.
        if (body.is_object() && body.contains("document_id") && !body["document_id"].is_null())
            return okReply(Json{{"accepted", true}, {"document", body["document_id"]}}, "Accepted");
        return errorReply(QStringLiteral("document is required"), 400);
    });
}

} // namespace

// Stands outside the unnamed namespace, so other code can start from the same users. Each call
// builds a new list, and the changes made by the routes stay in their own copy.
QList<Json> seededPosUsers()
{
    const Json active{{"key", "active"}, {"value", "Идэвхтэй"}};
    // One user for each of three levels, with different permissions and device types. The cashier
    // has an empty list of terminals, while the others are tied to terminal 17. The PINs are
    // stored as digests, as the insert route stores them.
    return {
        Json{{"pk", "301"}, {"flag", "10"}, {"user_level", "manager"}, {"status", active}, {"name", "Сараа"},
             {"code", "1001"}, {"pin", sha1(QStringLiteral("1234")).toStdString()}, {"permission", "sale,return,report"},
             {"employee_id", "E-01"}, {"pos_type", "desktop"}, {"last_name", "Ганбат"}, {"phone", "99112233"},
             {"assigned_pos_terminal_ids", Json::array({"17"})}},
        Json{{"pk", "302"}, {"flag", "10"}, {"user_level", "cashier"}, {"status", active}, {"name", "Тэмүүлэн"},
             {"code", "1002"}, {"pin", sha1(QStringLiteral("5678")).toStdString()}, {"permission", "sale"},
             {"employee_id", "E-02"}, {"pos_type", "desktop"}, {"last_name", "Бат"}, {"phone", "88112233"},
             {"assigned_pos_terminal_ids", Json::array()}},
        Json{{"pk", "303"}, {"flag", "10"}, {"user_level", "server"}, {"status", active}, {"name", "Номин"},
             {"code", "2001"}, {"pin", sha1(QStringLiteral("1111")).toStdString()}, {"permission", "order"},
             {"employee_id", "E-03"}, {"pos_type", "mobile"}, {"last_name", "Очир"}, {"phone", "95112233"},
             {"assigned_pos_terminal_ids", Json::array({"17"})}},
    };
}

void registerPeopleRoutes(FakeBackoffice& server)
{
    // One state for the three groups that take it, kept alive by the handlers that copy the
    // pointer. It is seeded anew at each call, so every server starts with the same people.
    auto state = std::make_shared<PeopleState>();
    registerCustomers(server, state);
    registerPartners(server, state);
    registerSignUp(server);
    registerPosUsers(server, state);
    registerLegalDocuments(server);
}

} // namespace zarv::fake
