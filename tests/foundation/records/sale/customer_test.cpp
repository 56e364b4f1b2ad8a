/*
 * Takes customer records through JSON, C++ values and the binary stored form. JSON is parsed into
 * a record or refused, the record is written to bytes through the fixture's registry, and the
 * bytes are read back and compared with the start. The two record types follow different rules: a
 * partner keeps the number kind of its discount and equals only itself, while a point-of-sale
 * customer turns the discount into a real and compares by content. Partner round trips are
 * therefore checked with equalContent and JSON, customer round trips with plain equality.
 */
#include "sale_test_support.h"

#include "foundation/records/sale/customer_supplier_model.h"
#include "foundation/records/sale/pos_customer_model.h"

using namespace zarv;
using namespace zarv::test;

namespace {

using CustomerTest = SaleRecordTest;

// Builds a new customer on each call, so a test can alter one and compare it with another. It sets
// 27 of the 40 fields and leaves 13 absent, so the stored round trip covers both states.
// Designated initializers must keep the order in which the struct declares its fields, or the code
// does not compile.
PosCustomerModel fullCustomer()
{
    return PosCustomerModel{
        .pk = "c1",
        .className = "pos.customer",
        .name = "Бат",
        .code = "C-001",
        .moduleCode = KeyValuePair{.key = "pos", .value = "POS"},
        .city = KeyValuePair{.key = "11", .value = "Улаанбаатар"},
        .district = KeyValuePair{.key = "01", .value = "Баянгол"},
        .category = KeyValuePair{.key = "vip", .value = "VIP"},
        .isSystem = false,
        .tags = "a,b",
        .lastUpdatedFormat = "2025-03-07 09:00",
        .address = Value(false),
        .website = Value("https://example.mn"),
        .email = "bat@example.mn",
        .phone = "99112233",
        .registerNo = "УБ12345678",
        .isTaxable = true,
        .systemCode = "S-1",
        .discount = 5.0,
        .isCustomer = true,
        .isActive = true,
        .employee = KeyValuePair{.key = "u1"},
        .isTaxOrg = false,
        .isFinancialOrg = true,
        .customerType = KeyValuePair{.key = "person"},
        .operations = ControlOperations{.canView = true, .canEdit = true, .canDelete = false},
        .txnCount = 12,
    };
}

} // namespace

TEST_F(CustomerTest, PartnerJsonAndSupplierList)
{
    struct Case {
        const char* json;
        bool readable;
        bool onSupplierList;
    };
    // Kinds are not converted: the number 3 is refused for pk and the text "true" for is_supplier.
    // A missing is_supplier is no error and counts as not being on the list.
    const Case cases[] = {
        {R"({"pk":"1","is_supplier":true})", true, true},
        {R"({"pk":"2","is_supplier":false})", true, false},
        {R"({"pk":"3"})", true, false},
        {R"({"pk":3})", false, false},
        {R"({"is_supplier":"true"})", false, false},
        {R"({"discount":"5"})", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = CustomerSupplierModel::fromJson(Json::parse(c.json));
        // Ends the test on a mismatch, because value() below needs a successful reading.
        ASSERT_EQ(read.ok(), c.readable);
        if (c.readable) {
            EXPECT_EQ(read.value().isOnSupplierList(), c.onSupplierList);
        }
    }

    // txn_count is cut toward zero, so 7.9 becomes 7, whereas discount stays the integer 5 and is
    // written as 5, not 5.0.
    const auto partner = CustomerSupplierModel::fromJson(
        Json::parse(R"({"pk":"1","discount":5,"txn_count":7.9,"customer_category_key":"k","email":"e"})"));
    ASSERT_TRUE(partner.ok());
    EXPECT_TRUE(partner.value().discount->isInteger()) << "the partner keeps the discount as sent";
    EXPECT_EQ(partner.value().txnCount, 7);
    const Json written = partner.value().toJson();
    // Absent fields are written as null, so the size is 27 although only five keys were read.
    EXPECT_EQ(written.size(), 27u);
    EXPECT_EQ(written["discount"].dump(), "5");
    EXPECT_TRUE(written["name"].is_null());
    EXPECT_EQ(keysOf(written).front(), "pk");
    EXPECT_EQ(keysOf(written).back(), "email");
    EXPECT_TRUE(partner.value().toString().startsWith(QStringLiteral("CustomerSupplierModel(pk: 1, registerNo: null")));
}

TEST_F(CustomerTest, PartnerStoredFormSkipsIndex7)
{
    // All 27 fields get a value, so one lost in the store would show in the content comparison.
    const auto partner = CustomerSupplierModel::fromJson(Json::parse(
        R"({"pk":"1","register_no":"R","class_name":"c","last_name":"L","name":"N","code":"C","system_code":"S",
            "tags":"t","is_person":true,"is_active":true,"is_foreign":false,"phone":"9","is_system":false,
            "is_taxable":true,"last_updated_format":"u","txn_count":3,"flag":"10","last_purchase":"p",
            "picture_path":"pp","small_picture_path":"sp","customer_category_key":"k","customer_category_value":"v",
            "discount":2.5,"registered_date":"d","is_supplier":true,"is_customer":true,"email":"e"})"));
    ASSERT_TRUE(partner.ok());
    const QByteArray bytes = storedBytes(partner.value(), registry);
    EXPECT_EQ(quint8(bytes[0]), 32 + 27);
    // Indices 0 to 6 are seven fields and 8 to 27 are twenty, together the 27 of the JSON form.
    // Moving later fields down into the gap at 7 would change the meaning of bytes already stored.
    EXPECT_EQ(storedIndexOrder(bytes, registry), joined({indexRange(0, 6), indexRange(8, 27)}));
    const CustomerSupplierModel back = readBack<CustomerSupplierModel>(bytes, registry);
    EXPECT_TRUE(records::equalContent(back, partner.value()));
    EXPECT_NE(back, partner.value()) << "a partner equals only itself";
    EXPECT_TRUE(back.discount->isReal());
    EXPECT_EQ(back.toJson(), partner.value().toJson());
}

TEST_F(CustomerTest, PosCustomerJson)
{
    // can_edit is missing and can_delete is null; both end up absent, so operations equals a value
    // with canView alone. The discount sent as 5 becomes the real 5.0 here, unlike the partner's.
    const auto read = PosCustomerModel::fromJson(Json::parse(
        R"({"pk":"c1","discount":5,"txn_count":12.9,"address":false,"website":"https://example.mn",
            "customer_category":{"key":"vip","value":"VIP"},"operations":{"can_view":true,"can_delete":null}})"));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    const PosCustomerModel& customer = read.value();
    EXPECT_EQ(customer.discount, 5.0);
    EXPECT_EQ(customer.txnCount, 12);
    EXPECT_EQ(customer.address, Value(false));
    EXPECT_EQ(customer.website, Value("https://example.mn"));
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments;
    // braces alone do not protect it.
    EXPECT_EQ(customer.category, (KeyValuePair{.key = "vip", .value = "VIP"}));
    EXPECT_EQ(customer.operations, ControlOperations{.canView = true});

    const Json written = customer.toJson();
    EXPECT_EQ(written.size(), 40u);
    EXPECT_EQ(written["discount"].dump(), "5.0");
    EXPECT_EQ(written["address"].dump(), "false");
    EXPECT_EQ(written["website"], "https://example.mn");
    EXPECT_EQ(written["customer_category"].dump(), R"({"key":"vip","value":"VIP"})");
    // The C++ field is category but its JSON key is customer_category, the same key that was read
    // above.
    EXPECT_FALSE(written.contains("category"));
    EXPECT_EQ(written["operations"].dump(), R"({"can_view":true,"can_edit":null,"can_delete":null})");
    EXPECT_TRUE(written["city"].is_null());
    // Nulls written for absent fields read back as absent, which is why the second record can
    // equal the first.
    const auto again = PosCustomerModel::fromJson(written);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), customer);

    struct Case {
        const char* json;
        bool readable;
    };
    // address and website accept a number or a nested map as well as a flag or a text. city and
    // operations need an object, and a wrong kind inside operations fails the whole customer.
    const Case cases[] = {
        {R"({"address":12,"website":{"a":[1]}})", true},
        {R"({"city":"Улаанбаатар"})", false},
        {R"({"operations":[true]})", false},
        {R"({"operations":{"can_edit":"yes"}})", false},
        {R"({"is_taxorg":1})", false},
        {R"({"discount":"5"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(PosCustomerModel::fromJson(Json::parse(c.json)).ok(), c.readable);
    }
}

TEST_F(CustomerTest, PosCustomerValueSemanticsAndStoredForm)
{
    EXPECT_EQ(fullCustomer(), fullCustomer());
    EXPECT_EQ(qHash(fullCustomer()), qHash(fullCustomer()));
    // One changed flag in the nested operations must be enough to break equality.
    PosCustomerModel otherOperations = fullCustomer();
    otherOperations.operations->canDelete = true;
    EXPECT_NE(otherOperations, fullCustomer());
    PosCustomerModel otherAddress = fullCustomer();
    otherAddress.address = Value("Баянгол");
    EXPECT_NE(otherAddress, fullCustomer());

    const QByteArray bytes = storedBytes(fullCustomer(), registry);
    EXPECT_EQ(quint8(bytes[0]), 32 + 74);
    // The indices of the 13 unset fields are written too.
    EXPECT_EQ(storedIndexOrder(bytes, registry), indexRange(0, 39));
    const PosCustomerModel back = readBack<PosCustomerModel>(bytes, registry);
    EXPECT_EQ(back, fullCustomer()) << back;
    EXPECT_EQ(back.address, Value(false));

    const QByteArray operations = storedBytes(ControlOperations{.canView = true}, registry);
    // Type byte 6b is 107 = 32 + 75, followed by the count 3. Index 0 has tag 3 and value 1;
    // indices 1 and 2 have tag 0, meaning absent.
    EXPECT_EQ(hexOf(operations), "6b 03 00 03 01 01 00 02 00");
    EXPECT_EQ(ControlOperations(ControlOperations{.canView = true, .canEdit = true, .canDelete = false}).toString(),
              QStringLiteral("ControlOperations(canView: true, canEdit: true, canDelete: false)"));
    EXPECT_TRUE(fullCustomer().toString().startsWith(QStringLiteral("PosCustomerModel(pk: c1, className: pos.customer")));
}
