// The ERP partner as the appointment screens see it: the partner mapping, the page reading
// against the fake back-office, the record's equality and text, and the customer functions.
#include "backend/domain/appointment_customer_repository.h"
#include "backend/domain/customer_helpers.h"
#include "backend/network/api_fixture.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using Json = nlohmann::ordered_json;

namespace {

// The last name goes into additionalData, not into a field of Customer, because that is where
// getCustomerDisplayName() finds it. isForeign defaults to false, so the short form yields a
// domestic person.
Customer person(QString name, QString lastName, bool foreign = false)
{
    // The lastName key is written even when the text is empty, so person("Болд", "") exercises an
    // empty last name and not a missing one.
    return Customer{.id = "1", .name = std::move(name),
                    .additionalData = Json{{"isPerson", true}, {"isForeign", foreign}, {"lastName", lastName.toStdString()}}};
}

class AppointmentCustomerRepositoryTest : public ApiFixture {
protected:
    // sharedHttp and m_service come from ApiFixture, which is fully built before this member is
    // initialised. The repository takes a shared_ptr, hence the wrapper.
    AppointmentCustomerRepositoryTest() : shared(std::make_shared<ApiService>(sharedHttp, m_service)) {}
    std::shared_ptr<ApiService> shared;
};

} // namespace

TEST(AppointmentCustomerMapping, APartnerBecomesACustomerWithItsThirtySixKeys)
{
    // The payload mixes kinds on purpose: numbers as text, a phone as a number, a blank display
    // name, padded texts and a list with unusable entries. The expectations below show how each is
    // read.
    const Json partner = Json::parse(R"({"id": "42", "is_company": "true", "display_name": "  ", "name": "Болд",
        "active": null, "category_ids": [1, "2", "x", null], "ref": " УБ99112233 ", "customer_rank": "3",
        "popularity": "x", "city": " Дархан ", "phone": 99112233, "state_id": [11, "Улаанбаатар"]})");
    const Customer c = AppointmentCustomerRepositoryV2Impl::mapPartnerToCustomer(partner);
    EXPECT_EQ(c.id, "42");
    // display_name is two spaces, which counts as absent, so the name comes from "name".
    EXPECT_EQ(c.name, "Болд");
    // A null "active" still means active; the second partner below shows that a plain false gives
    // "inactive".
    EXPECT_EQ(c.status, "active");
    EXPECT_EQ(c.phone, "99112233");
    EXPECT_EQ(c.email, "");
    // The payload has no street, so the address is the trimmed city alone, with no separators left
    // over.
    EXPECT_EQ(c.address, "Дархан");
    EXPECT_TRUE(isCustomerPerson(c)) << "only the boolean true makes a company";
    // Entries are read one by one: 1 stays, "2" becomes the number 2, and "x" and null are dropped
    // without spoiling the rest.
    EXPECT_EQ(c.additionalData["categoryIds"], Json::array({1, 2}));
    // The same id is kept twice: as the text "42" in Customer::id and as an integer here.
    EXPECT_EQ(c.additionalData["odooPartnerId"], 42);
    EXPECT_EQ(c.additionalData["registerNo"], "УБ99112233");
    EXPECT_EQ(c.additionalData["isCustomer"], true);
    EXPECT_EQ(c.additionalData["customerRank"], 3);
    // Text that is no number becomes 0 for this field, whereas odooStateId on the next line
    // becomes null. The two defaults are not interchangeable.
    EXPECT_EQ(c.additionalData["popularity"], 0);
    EXPECT_TRUE(c.additionalData["odooStateId"].is_null()) << "a pair is not an integer here";
    // The source partner is kept unchanged, spaces and odd kinds included. customerDate() relies
    // on it when the mapped dates are empty.
    EXPECT_EQ(c.additionalData["original_partner"], partner);

    // ordered_json iterates in insertion order, so the joined text fixes both the set of keys and
    // their sequence. The sequence matters because Customer equality takes key order into account.
    QStringList keys;
    for (const auto& [key, value] : c.additionalData.items())
        keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys.join(','), "code,registerNo,ref,displayName,createDate,writeDate,odooUserId,odooPartnerId,isPerson,"
                              "isForeign,isCustomer,isSupplier,companyId,parentId,lastName,dateOfBirth,phone2,gender,street,"
                              "street2,city,odooStateId,stateName,countryId,countryName,customerRank,supplierRank,"
                              "popularity,categoryIds,tezoAdminId,companyRegistry,mobile,zip,original_partner");

    // The opposite case: real booleans, no id, an empty name, and false where a list is expected.
    const Customer company = AppointmentCustomerRepositoryV2Impl::mapPartnerToCustomer(
        Json{{"is_company", true}, {"active", false}, {"name", ""}, {"category_ids", false}, {"last_name", "Сүхээ"}});
    EXPECT_EQ(company.id, "");
    EXPECT_EQ(company.name, "");
    EXPECT_EQ(company.status, "inactive");
    EXPECT_FALSE(isCustomerPerson(company));
    // A missing id gives empty text in Customer::id but null here, so that no partner number is
    // invented.
    EXPECT_TRUE(company.additionalData["odooPartnerId"].is_null());
    EXPECT_EQ(company.additionalData["categoryIds"], Json::array());
    EXPECT_EQ(getCustomerDisplayName(company), "") << "a company shows its name alone, even with a last name";
}

TEST(AppointmentCustomerMapping, PageTotalsAndLimits)
{
    // The expected limit is either the payload's own or the 10 passed to readPage() below.
    struct Case {
        const char* name;
        const char* payload;
        qint64 total;
        qint64 limit;
        qsizetype rows;
    };
    // total is taken from the payload and not counted: the first row keeps 2 customers (the entry
    // 7 is no object) but reports 15, and the third has one customer and a total of 0. Without a
    // partners list the page is empty and even the given total of 9 is ignored.
    const Case cases[] = {
        {"total as text, no limit", R"({"partners": [{"id": 1}, 7, {"id": 2}], "total": "15"})", 15, 10, 2},
        {"the backend's limit", R"({"partners": [], "total": 3, "limit": 50})", 3, 50, 0},
        {"no total", R"({"partners": [{"id": 1}]})", 0, 10, 1},
        {"partners not a list", R"({"data": [{"id": 1}], "total": 9})", 0, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CustomerPageResult page = AppointmentCustomerRepositoryV2Impl::readPage(Json::parse(c.payload), 10);
        EXPECT_EQ(page.total, c.total);
        EXPECT_EQ(page.limit, c.limit);
        EXPECT_EQ(page.customers.size(), c.rows);
    }
}

TEST_F(AppointmentCustomerRepositoryTest, PagesComeFromThePartnerListAndRefusalsCarryTheBackendText)
{
    AppointmentCustomerRepositoryV2Impl repository(shared);
    // Offset 20 with limit 10 asks for the third page, which holds only 5 rows, while total covers
    // the whole seeded list. The search text is blank and must not reach the request.
    const auto page = runTask(repository.getCustomers(2, 10, 20, QStringLiteral("  ")));
    ASSERT_TRUE(page.ok()) << page.error().toStdString();
    EXPECT_EQ(page.value().total, fake::seed::seededPartnerCount);
    EXPECT_EQ(page.value().limit, 10);
    EXPECT_EQ(page.value().customers.size(), 5);
    // ordered_json compares objects in key order, so this also fixes the order of the parameters.
    // active_only and brc are no arguments of the call; they are added on the way. The absence of
    // a search key proves the blank text was dropped.
    const Json sent = fake::rpcParams(backend.requests().last());
    EXPECT_EQ(sent, Json::parse(R"({"company_id": 2, "limit": 10, "offset": 20, "active_only": true, "brc": "B01"})"));

    const auto found = runTask(repository.getCustomers(2, 10, 0, QStringLiteral("88112244")));
    ASSERT_TRUE(found.ok());
    // The size is asserted because first() on an empty list is not allowed.
    ASSERT_EQ(found.value().customers.size(), 1) << "the phone is searched";
    EXPECT_EQ(getCustomerDisplayName(found.value().customers.first()), "Сүхээ Болд");

    struct Case {
        const char* name;
        Json body;
        QString error;
    };
    // The order of choice is error_message_mn, then error, then the repository's own text. The
    // word "null" sent as text counts as absent, and the chosen text is trimmed: " Алдаа " becomes
    // "Алдаа".
    const Case cases[] = {
        {"error_message_mn \"null\" gives way to error",
         Json{{"status_code", "error"}, {"error_message_mn", "null"}, {"error", "boom"}}, "boom"},
        {"the Mongolian text first", Json{{"status_code", "error"}, {"error_message_mn", " Алдаа "}, {"error", "boom"}}, "Алдаа"},
        {"nothing of its own", Json{{"status_code", "error"}}, AppointmentCustomerRepositoryV2Impl::readFailed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The override is set anew in each pass, before the call it is meant for.
        backend.overrideReply("POST", "/m25_new/odoo/partner/list/", fake::Reply::json(QByteArray::fromStdString(c.body.dump())), 1);
        const auto refused = runTask(repository.getCustomers(2, 10, 0));
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), c.error);
    }
}

TEST(CustomerRecord, EqualityIsDeepAndInKeyOrderAndTheTextNamesEveryField)
{
    // email and address are left unset, which the text form below prints as null; status takes its
    // default, active.
    const Customer a{.id = "7", .name = "Болд", .phone = "99", .additionalData = Json{{"x", 1}, {"y", Json::array({1, 2})}}};
    Customer b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // Copying a JSON value is deep, so this edit changes b alone and a keeps [1, 2].
    b.additionalData["y"][1] = 3;
    EXPECT_NE(a, b) << "one nested entry differs";
    Customer reordered = a;
    reordered.additionalData = Json{{"y", Json::array({1, 2})}, {"x", 1}};
    EXPECT_NE(a, reordered) << "key order counts";
    Customer real = a;
    real.additionalData["x"] = 1.0;
    EXPECT_EQ(a, real) << "numbers by value";
    // Equal values must hash alike or QHash lookups fail. Since 1 equals 1.0, the hash cannot
    // simply be taken from the dumped text, where the two differ.
    EXPECT_EQ(qHash(a), qHash(real));
    EXPECT_TRUE(a.toString().startsWith("Customer(id: 7, name: Болд, phone: 99, email: null, address: null, status: active, "
                                        "additionalData: {\"x\":1"))
        << a.toString().toStdString();

    const CustomerPageResult one{.customers = {a, b}, .total = 2, .limit = 10};
    // The extra parentheses keep the macro from splitting the braced initialiser at its commas.
    EXPECT_EQ(one, (CustomerPageResult{.customers = {a, b}, .total = 2, .limit = 10}));
    // a and b differ in one nested entry, so swapping them is a real change and shows that row
    // order counts.
    EXPECT_NE(one, (CustomerPageResult{.customers = {b, a}, .total = 2, .limit = 10}));
}

TEST(CustomerHelpers, DisplayNamesFlagsAndFields)
{
    // A domestic person is shown last name first, a foreign one first name first. With an empty
    // last name no stray space remains.
    EXPECT_EQ(getCustomerDisplayName(person("Болд", "Сүхээ")), "Сүхээ Болд");
    EXPECT_EQ(getCustomerDisplayName(person("John", "Smith", true)), "John Smith");
    EXPECT_EQ(getCustomerDisplayName(person("Болд", "")), "Болд");
    const Customer bare{.name = "X"};
    EXPECT_TRUE(isCustomerPerson(bare)) << "a missing flag is a person";
    EXPECT_FALSE(isCustomerForeign(bare));
    // gender has the wrong kind and city is empty; both fall back to the caller's default just as
    // a missing key would.
    const Customer odd{.additionalData = Json{{"gender", 5}, {"city", ""}, {"street", "A"}}};
    EXPECT_EQ(customerStringField(odd, "gender", "-"), "-");
    EXPECT_EQ(customerStringField(odd, "city", "-"), "-");
    EXPECT_EQ(customerStringField(odd, "street"), "A");
}

TEST(CustomerHelpers, DatesRangesAndTheDateFilter)
{
    // Three forms of "no date": the JSON value false, the word "null" as text, and blanks.
    EXPECT_FALSE(parseCustomerDate(Json(false)));
    EXPECT_FALSE(parseCustomerDate(Json("null")));
    EXPECT_FALSE(parseCustomerDate(Json("  ")));
    // QDateTime(QDate, QTime) is local time, so the text must be read as local time without a zone
    // shift.
    EXPECT_EQ(parseCustomerDate(Json("2024-03-05 10:20:30")), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    EXPECT_EQ(parseCustomerDate(Json("2024-03-05"))->date(), QDate(2024, 3, 5));

    // An empty createDate does not end the search; the date comes from write_date inside the kept
    // source partner.
    const Customer fromPartner{.additionalData = Json{{"createDate", ""},
                                                      {"original_partner", Json{{"write_date", "2024-01-02 08:00:00"}}}}};
    EXPECT_EQ(customerDate(fromPartner)->date(), QDate(2024, 1, 2));

    // The ends are put in order, so picking the 10th and then the 2nd gives 2 to 10 March. A
    // single day becomes both ends, and a selection without its first day gives no range.
    EXPECT_EQ(dateRangeFromSelection({QDate(2024, 3, 10), QDate(2024, 3, 2)}), (CustomerDateRange{QDate(2024, 3, 2), QDate(2024, 3, 10)}));
    EXPECT_EQ(dateRangeFromSelection({QDate(2024, 3, 5)}), (CustomerDateRange{QDate(2024, 3, 5), QDate(2024, 3, 5)}));
    EXPECT_EQ(dateRangeFromSelection({std::nullopt, QDate(2024, 3, 5)}), std::nullopt);
    EXPECT_EQ(dateRangeFromSelection({}), std::nullopt);

    // One minute before midnight on the last day of the range: kept only if the end date covers
    // its whole day.
    const Customer late{.id = "late", .additionalData = Json{{"createDate", "2024-03-31 23:59:00"}}};
    const Customer early{.id = "early", .additionalData = Json{{"createDate", "2024-02-29 12:00:00"}}};
    const Customer undated{.id = "none"};
    const QList<Customer> all{late, early, undated};
    const QList<Customer> kept = applyCustomerDateFilter(all, CustomerDateRange{QDate(2024, 3, 1), QDate(2024, 3, 31)});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().id, "late");
    // Without a range the list comes back untouched, undated customers included; with a range they
    // are dropped.
    EXPECT_EQ(applyCustomerDateFilter(all, std::nullopt), all);
}
