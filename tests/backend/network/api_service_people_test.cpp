// The facade's customers, ERP partners, citizen registry, sign-up, POS users and legal
// documents.
#include "api_fixture.h"

#include <gtest/gtest.h>

using namespace zarv;
using namespace zarv::test;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace seed = zarv::fake::seed;

namespace {

// Drives the facade's calls about people and companies against a fake backend: customers,
// partners, citizen lookups, sign-up, POS users and legal documents. One table pins the request
// shapes, and the tests after it follow behaviour across several calls or inputs, such as finding
// a citizen, creating the partner and being refused the second time. The two helpers build one
// complete person and one complete company, which the tests send as they are or change first. The
// backend keeps its partners and its request record between calls within a test, so the order of
// calls matters and the record is cleared before a request is counted.
class ApiServicePeopleTest : public ApiFixture {};

// Leaves partnerId unset, which makes the upsert a creation: the body then has no "id". Other
// unset fields, such as phone2 and image, are left out of the body too. The register number is the
// one the citizen lookup uses, so a lookup and a creation in one test concern the same person.
OdooPartnerUpsert newPerson()
{
    return {.companyId = 2,
            .ref = seed::citizenRegisterNo,
            .name = "Тэмүүжин",
            .isCompany = false,
            .email = "temuujin@example.mn",
            .mobile = "99887766",
            .lastName = "Батбаяр",
            .dateOfBirth = "1990-01-01",
            .gender = "male",
            .countryId = 146,
            .stateId = 11,
            .street = "Энхтайваны өргөн чөлөө 5",
            .city = "Улаанбаатар",
            .xypVerified = true};
}

// Fills every field that the document body can carry. The register number has 7 characters, which
// gives "is_citizen":false; tests that need another outcome change their own copy.
InfoModel company()
{
    InfoModel info;
    info.companyTaxpayerNo = seed::companyRegisterNo;
    info.companyName = QStringLiteral("Номин Трейд ХХК");
    info.address = QStringLiteral("Улаанбаатар, СБД 1-р хороо");
    info.phone = QStringLiteral("77112233");
    info.email = QStringLiteral("info@nomin-trade.mn");
    info.companyOwnerFirstName = QStringLiteral("Батболд");
    info.companyOwnerLastName = QStringLiteral("Дорж");
    return info;
}

} // namespace

// Besides the bodies, the rows record which calls go out with no headers: the company lookup, the
// e-mail check and the sign-up, which happen before there is an account. The POST rows expect a
// timeout of 45 seconds and the GET rows 30.
TEST_F(ApiServicePeopleTest, EveryOperationSendsItsOneRequest)
{
    // A missing branch code is handled differently from call to call: the partner list leaves
    // "brc" out, while the partner upsert and the one-time code request send an empty string. The
    // partner search is trimmed, so "  Tezo000 " becomes "Tezo000" and a search of blanks is
    // dropped. The user's id in editPosUser goes into the path and not the body, and
    // acceptContract sends its fields without the "hdr" wrapper.
    const ApiCase cases[] = {
        {.name = "customerList of customers",
         .call = [](ApiService& a) { return a.customerList(CustomerFilter::customersOnly); },
         .method = "POST",
         .path = "/b10/pos/customer_list/",
         .body = R"({"cnd":{"is_customer":{"exact":true}}})",
         .timeout = 45s},
        {.name = "customerList of all",
         .call = [](ApiService& a) { return a.customerList(CustomerFilter::all); },
         .method = "POST",
         .path = "/b10/pos/customer_list/",
         .body = "{}",
         .timeout = 45s},
        {.name = "customerDetails",
         .call = [](ApiService& a) { return a.customerDetails({.pk = seed::customerPk, .name = QStringLiteral("Мөнх-Эрдэнэ")}); },
         .method = "GET",
         .path = "/b10/pos/customer/2001/",
         .timeout = 30s},
        {.name = "addCustomerNote",
         .call = [](ApiService& a) { return a.addCustomerNote(Json{{"customer", 2001}, {"note", "Хүргэлт 18 цагаас хойш"}}); },
         .method = "POST",
         .path = "/b10/customer_note/",
         .body = R"({"hdr":{"customer":2001,"note":"Хүргэлт 18 цагаас хойш"}})",
         .timeout = 45s},
        {.name = "odooPartnerList with every filter",
         .call = [](ApiService& a) { return a.odooPartnerList(2, true, 100, 0, "  Tezo000 "); },
         .method = "POST",
         .path = "/m25_new/odoo/partner/list/",
         .body = R"({"jsonrpc":"2.0","method":"call","params":{"company_id":2,"limit":100,"offset":0,"active_only":true,)"
                 R"("is_company":true,"search":"Tezo000","brc":"B01"},"id":1})",
         .timeout = 45s},
        {.name = "odooPartnerList without filters or branch code",
         .call = [](ApiService& a) { return a.odooPartnerList(2, std::nullopt, 20, 40, "   "); },
         .method = "POST",
         .path = "/m25_new/odoo/partner/list/",
         .body = R"({"jsonrpc":"2.0","method":"call","params":{"company_id":2,"limit":20,"offset":40,"active_only":true},"id":1})",
         .timeout = 45s,
         .storedBrc = std::nullopt},
        {.name = "upsertOdooPartner creating",
         .call = [](ApiService& a) { return a.upsertOdooPartner(newPerson()); },
         .method = "POST",
         .path = "/m25_new/odoo/partner/upsert/",
         .body = R"({"jsonrpc":"2.0","brc":"B01","method":"call","params":{"company_id":2,"ref":"УБ90010112","name":"Тэмүүжин",)"
                 R"("is_company":false,"email":"temuujin@example.mn","mobile":"99887766","last_name":"Батбаяр",)"
                 R"("date_of_birth":"1990-01-01","gender":"male","active":true,"brc":"B01","country_id":146,"state_id":11,)"
                 R"("street":"Энхтайваны өргөн чөлөө 5","city":"Улаанбаатар","xyp_verified":true},"id":1})",
         .timeout = 45s},
        {.name = "upsertOdooPartner updating with every field",
         .call = [](ApiService& a) {
             // Setting partnerId turns the upsert into an update and puts "id":8801 at the head of
             // the params. The empty e-mail is still sent as "", unlike the unset fields, which
             // are omitted. With no branch code stored, "brc" is an empty string both in the
             // envelope and in the params.
             return a.upsertOdooPartner({.partnerId = seed::partnerId, .companyId = 2, .ref = "УБ91020233", .name = "Болд",
                                         .isCompany = false, .email = "", .mobile = "88112244", .phone2 = "70001122",
                                         .street2 = "10-р байр", .tezoAdminId = QStringLiteral("OP-778"), .image = "iVBORw0K"});
         },
         .method = "POST",
         .path = "/m25_new/odoo/partner/upsert/",
         .body = R"({"jsonrpc":"2.0","brc":"","method":"call","params":{"id":8801,"company_id":2,"ref":"УБ91020233","name":"Болд",)"
                 R"("is_company":false,"email":"","mobile":"88112244","phone2":"70001122","active":true,"brc":"",)"
                 R"("street2":"10-р байр","tezo_admin_id":"OP-778","image":"iVBORw0K"},"id":1})",
         .timeout = 45s,
         .storedBrc = std::nullopt},
        {.name = "xypCitizenOtpRequest",
         .call = [](ApiService& a) { return a.xypCitizenOtpRequest(2, seed::citizenRegisterNo); },
         .method = "POST",
         .path = "/m25_new/xyp_citizen_otp_request/",
         .body = R"({"jsonrpc":"2.0","method":"call","params":{"company_id":2,"brc":"B01","regnum":"УБ90010112"},"id":1})",
         .timeout = 45s},
        {.name = "xypCitizenOtpRequest without a branch code",
         .call = [](ApiService& a) { return a.xypCitizenOtpRequest(2, seed::citizenRegisterNo); },
         .method = "POST",
         .path = "/m25_new/xyp_citizen_otp_request/",
         .body = R"({"jsonrpc":"2.0","method":"call","params":{"company_id":2,"brc":"","regnum":"УБ90010112"},"id":1})",
         .timeout = 45s,
         .storedBrc = std::nullopt},
        {.name = "xypCitizenLookupWithOtp",
         .call = [](ApiService& a) { return a.xypCitizenLookupWithOtp(2, seed::otpCode, seed::citizenRegisterNo); },
         .method = "POST",
         .path = "/m25_new/xyp_citizen_lookup_otp/",
         .body = R"({"jsonrpc":"2.0","method":"call","params":{"company_id":2,"brc":"B01","regnum":"УБ90010112",)"
                 R"("otp_code":"482913","include_image":true},"id":1})",
         .timeout = 45s},
        {.name = "checkCompanyByRegNo",
         .call = [](ApiService& a) { return a.checkCompanyByRegNo(seed::companyRegisterNo); },
         .method = "GET",
         .path = "/m25_new/vatps_register_info/",
         .query = QueryPairs{{"register_no", "5123456"}},
         .headers = HeaderType::noHeader,
         .timeout = 30s},
        {.name = "checkRegEmail",
         .call = [](ApiService& a) { return a.checkRegEmail(Json{{"email", "new@shop.mn"}}); },
         .method = "POST",
         .path = "/b01/check_phone_email_regno/",
         .headers = HeaderType::noHeader,
         .body = R"({"hdr":{"email":"new@shop.mn"}})",
         .timeout = 45s},
        {.name = "createNewUser",
         .call = [](ApiService& a) {
             // The two arguments stay apart in the body: the company goes under "hdr" and the
             // activity and place under "hdr1".
             return a.createNewUser(Json{{"name", "Шинэ Дэлгүүр ХХК"}, {"register_no", "6543210"}, {"email", "new@shop.mn"}},
                                    Json{{"pos_activity", "SALE"}, {"city", "11"}, {"district", "1101"}});
         },
         .method = "POST",
         .path = "/b01/v2/company_pos/",
         .headers = HeaderType::noHeader,
         .body = R"({"hdr":{"name":"Шинэ Дэлгүүр ХХК","register_no":"6543210","email":"new@shop.mn"},)"
                 R"("hdr1":{"pos_activity":"SALE","city":"11","district":"1101"}})",
         .timeout = 45s},
        {.name = "addPosUser",
         .call = [](ApiService& a) { return a.addPosUser(Json{{"name", "Ариун"}, {"code", "1003"}, {"user_level", "cashier"}}); },
         .method = "POST",
         .path = "/m25_new/v2/inventory_pos_user_insert/",
         .body = R"({"hdr":{"name":"Ариун","code":"1003","user_level":"cashier"}})",
         .timeout = 45s},
        {.name = "editPosUser",
         .call = [](ApiService& a) { return a.editPosUser(Json{{"name", "Сараа"}, {"phone", "99110000"}}, seed::posUserId); },
         .method = "POST",
         .path = "/m25_new/v2/inventory_pos_user/301/",
         .body = R"({"hdr":{"name":"Сараа","phone":"99110000"}})",
         .timeout = 45s},
        {.name = "acceptContract",
         .call = [](ApiService& a) { return a.acceptContract(Json{{"document_id", 12}, {"is_accepted", true}}); },
         .method = "POST",
         .path = "/b01/company/accept_contract/",
         .body = R"({"document_id":12,"is_accepted":true})",
         .timeout = 45s},
        {.name = "getCompanyTermsHtml",
         .call = [](ApiService& a) { return a.getCompanyTermsHtml(company()); },
         .method = "POST",
         .path = "/b01/company/document_html/",
         .body = R"({"hdr":{"document_type":"terms","contract_no":".........","register_no":"5123456","is_citizen":false,)"
                 R"("name":"Номин Трейд ХХК","address":"Улаанбаатар, СБД 1-р хороо","phone":"77112233",)"
                 R"("email":"info@nomin-trade.mn","first_name":"Батболд","last_name":"Дорж"}})",
         .timeout = 45s},
        {.name = "getCompanyContractHtml",
         .call = [](ApiService& a) { return a.getCompanyContractHtml(company()); },
         .method = "POST",
         .path = "/b01/company/document_html/",
         .body = R"({"hdr":{"document_type":"contract","contract_no":".........","register_no":"5123456","is_citizen":false,)"
                 R"("name":"Номин Трейд ХХК","address":"Улаанбаатар, СБД 1-р хороо","phone":"77112233",)"
                 R"("email":"info@nomin-trade.mn","first_name":"Батболд","last_name":"Дорж"}})",
         .timeout = 45s},
    };
    runCases(cases);
}

// Checks which fields appear in the document body, in what form, and when they are left out. The
// fixed start of the body is shared by all cases, so each case lists only what follows it.
TEST_F(ApiServicePeopleTest, TheLegalDocumentBodyFollowsThePosInformation)
{
    struct Case {
        const char* name;
        // Works on a fresh complete company, so a case either alters one field or replaces the
        // whole model.
        std::function<void(InfoModel&)> change;
        const char* fields; // after "document_type" and "contract_no"
    };
    // The citizen flag follows the register number: 7 characters give false in the table test
    // above, and both 8 and 10 give true here. Without a register number, the flag is left out
    // together with it.
    const Case cases[] = {
        {"a citizen's number of 10 characters", [](InfoModel& i) { i.companyTaxpayerNo = "УБ90010112"; },
         R"("register_no":"УБ90010112","is_citizen":true,"name":"Номин Трейд ХХК","address":"Улаанбаатар, СБД 1-р хороо",)"
         R"("phone":"77112233","email":"info@nomin-trade.mn","first_name":"Батболд","last_name":"Дорж")"},
        {"a company's number of 8 characters", [](InfoModel& i) { i.companyTaxpayerNo = "51234567"; },
         R"("register_no":"51234567","is_citizen":true,"name":"Номин Трейд ХХК","address":"Улаанбаатар, СБД 1-р хороо",)"
         R"("phone":"77112233","email":"info@nomin-trade.mn","first_name":"Батболд","last_name":"Дорж")"},
        {"nothing but the document",
         [](InfoModel& i) {
             // Drops the values from company(), so that only what the case sets afterwards can
             // reach the body.
             i = InfoModel();
             // A null phone and a null e-mail string both count as absent, and neither key may
             // appear in the body.
             i.phone = nullptr;
             i.email = QString();
         },
         ""},
        {"an empty owner last name and a numeric phone",
         [](InfoModel& i) {
             i = InfoModel();
             // A numeric phone has to stay a JSON number, 77112233 without quotes, while the phone
             // in company() is sent as text.
             i.phone = qint64(77112233);
             // An owner's last name that was set to an empty string is sent as "", whereas one
             // never set is omitted; the first name, left unset here, shows the difference.
             i.companyOwnerLastName = QString();
         },
         R"("phone":77112233,"last_name":"")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case keeps one case's change out of the next.
        InfoModel info = company();
        c.change(info);
        backend.clearRequests();
        const GenericResponse r = runTask(api->getCompanyContractHtml(info));
        // The separating comma is added only when fields follow. With an empty list the expected
        // text closes right after "contract_no", and a comma there would make it invalid JSON.
        QString fields = QString::fromUtf8(c.fields);
        if (!fields.isEmpty())
            fields.prepend(QLatin1Char(','));
        // Compares the text and not parsed JSON, so the order of the keys and the difference
        // between a number and a string count as well.
        EXPECT_EQ(QString::fromUtf8(onlyRequest(backend).body),
                  R"({"hdr":{"document_type":"contract","contract_no":".........")" + fields + "}}");
        // Stops here on failure because the lines below read members of the answer, and nlohmann's
        // value() throws when it is not called on an object.
        ASSERT_TRUE(r.success);
        // The document id arrives as a string, although acceptContract sends its id as a number in
        // the table test.
        EXPECT_EQ(r.ret.value("document_id", ""), "12");
        EXPECT_TRUE(r.ret.value("terms_html", "").starts_with("<html>"));
    }
}

// Refusals here arrive with the outer success flag still true, so a caller has to look into ret
// for "error" or the inner "success".
TEST_F(ApiServicePeopleTest, ThePartnerRegistryAnswersTheWayTheCustomerFormReadsIt)
{
    // A citizen found with the one-time code, then created once; the same register
    // number again is refused inside a successful envelope.
    EXPECT_TRUE(runTask(api->xypCitizenOtpRequest(2, seed::citizenRegisterNo)).ret.value("success", false));
    // The wrong code comes before the right one to show that a failed attempt does not use up the
    // code that was requested.
    const GenericResponse wrongCode = runTask(api->xypCitizenLookupWithOtp(2, "000000", seed::citizenRegisterNo));
    EXPECT_TRUE(wrongCode.success);
    EXPECT_EQ(wrongCode.ret.value("error", ""), "invalid_otp");
    const GenericResponse found = runTask(api->xypCitizenLookupWithOtp(2, seed::otpCode, seed::citizenRegisterNo));
    EXPECT_TRUE(found.ret.value("success", false));
    // The lookup asks for the picture with "include_image":true, and it is expected inside the
    // identity card part of the answer.
    EXPECT_TRUE(found.ret["xyp"]["WS100101_getCitizenIDCardInfo"]["response"].contains("image"));

    const GenericResponse created = runTask(api->upsertOdooPartner(newPerson()));
    // The fallback is the opposite of the expected value, so an answer without "created" fails the
    // check. The later checks with true as their fallback and false as the expected value work the
    // same way.
    EXPECT_EQ(created.ret.value("created", false), true);
    // Sends an identical person without an id, so the register number alone must lead to the
    // refusal.
    const GenericResponse again = runTask(api->upsertOdooPartner(newPerson()));
    EXPECT_EQ(again.ret.value("success", true), false);
    EXPECT_EQ(again.ret.value("error", ""), "partner_already_exists_by_ref");

    // The lower-case search has to find the name stored with a capital letter. Exactly one hit
    // also shows that the refused second creation left no extra partner behind.
    const GenericResponse page = runTask(api->odooPartnerList(2, std::nullopt, 100, 0, "тэмүүжин"));
    ASSERT_EQ(page.ret["partners"].size(), 1u);
    EXPECT_EQ(page.ret["partners"][0].value("email", ""), "temuujin@example.mn");
}

// Follows the sign-up calls from lookup to registration, then repeats the e-mail check with the
// stored settings and token gone.
TEST_F(ApiServicePeopleTest, SignUpLookupsGoOutWithoutHeadersAndEncodeWhatTheCashierTyped)
{
    network.report({ConnectionKind::wifi});
    const GenericResponse known = runTask(api->checkCompanyByRegNo(seed::companyRegisterNo));
    EXPECT_TRUE(known.ret.value("found", false));

    // A typed register number with Cyrillic letters, a blank and "&": one value, encoded.
    backend.clearRequests();
    // Sent unencoded, the "&" would end the value early and turn "x=1" into a second parameter.
    const GenericResponse unknown = runTask(api->checkCompanyByRegNo(QStringLiteral("УБ 9001&x=1")));
    const fake::RecordedRequest sent = onlyRequest(backend);
    // The decoded query must hold a single pair whose value is exactly what was typed.
    EXPECT_EQ(queryOf(sent), (QueryPairs{{"register_no", "УБ 9001&x=1"}}));
    // Checks the encoded form as well: each Cyrillic letter becomes two UTF-8 bytes, so "У" is
    // %D0%A3, the blank is %20, "&" is %26 and "=" is %3D.
    EXPECT_EQ(sent.query.query(QUrl::FullyEncoded), QStringLiteral("register_no=%D0%A3%D0%91%209001%26x%3D1"));
    // A company that is not found is still a successful answer; only "found" tells the two apart.
    EXPECT_TRUE(unknown.success);
    EXPECT_FALSE(unknown.ret.value("found", true));

    // In this answer "flug" is false for an address already in use and true for a free one, as the
    // last e-mail check of this test shows.
    EXPECT_FALSE(runTask(api->checkRegEmail(Json{{"email", seed::takenEmail.toStdString()}})).ret.value("flug", true));
    EXPECT_EQ(runTask(api->createNewUser(Json{{"email", "a@b.mn"}}, Json::object())).ret.value("initial_seq_token", ""),
              seed::connectionKey.toStdString());

    // Without a token or pairing the sign-up still works: it needs none.
    ASSERT_TRUE(runTask(HiveManager::clearBox(service().configBox())).ok());
    // Both stores have to be emptied: a token or pairing left over would let the call pass even if
    // it depended on one.
    ASSERT_TRUE(service().authBox()->clear().ok());
    // Removes the earlier sign-up requests, so the count at the end covers the following call
    // alone.
    backend.clearRequests();
    EXPECT_TRUE(runTask(api->checkRegEmail(Json{{"email", "free@shop.mn"}})).ret.value("flug", false));
    // The one request is the e-mail check itself; a call that needed authorization would have
    // added a token request.
    EXPECT_EQ(backend.requests().size(), 1) << "no token grant";
}
