// The loan record as the back-office sends it and the status rules every loan screen uses.
#include "features/loans/domain/loan_payment.h"

#include <gtest/gtest.h>

using namespace zarv;
using Json = nlohmann::ordered_json;

namespace {

/// An unpaid credit sale without a remaining amount or return data.
Json baseInvoice()
{
    // Unchanged, this record reads as fully paid although payment_status says "not_paid", because
    // a missing remaining amount counts as 0. A test that wants an open loan has to add an amount.
    return Json{{"pk", "L1"},
                {"flag", "1"},
                {"invoice_number", "INV-7"},
                {"invoice_type", {{"key", "in_invoice"}}},
                {"invoice_status", {{"key", "posted"}}},
                {"payment_status", "not_paid"},
                {"account", {{"key", "120100"}, {"name", "Авлага"}}}};
}

// Builds a variant of an invoice. The invoice is taken by value, so the caller's record stays as
// it was.
Json with(Json invoice, const Json& changes)
{
    // A changed key is replaced whole, not merged: passing {"value": "IN_REFUND"} for invoice_type
    // also drops the "key" the base invoice had there, which the case with a value only depends
    // on.
    for (const auto& [key, value] : changes.items())
        invoice[key] = value;
    return invoice;
}

// One row of the status table. The defaults do not form a valid expectation by themselves: a row
// that stays open has to set canPay to true, while a closed row sets its status and leaves canPay
// false. Designated initialisers must follow the order of these fields.
struct StatusCase {
    const char* name;
    Json changes = Json::object();
    LoanLifecycleStatus status = LoanLifecycleStatus::open;
    bool canPay = false;
};

} // namespace

TEST(LoanPaymentStatus, FollowsTheBackOfficeFieldsInOrder)
{
    // Rows that carry 5000 and still are not open owe their status to the one field they change,
    // since that amount alone leaves a loan open and payable. The last row fixes the precedence:
    // with payment_status "paid" and no amount it would be fully paid twice over, yet flag 99 is
    // judged first. Letter case matters by field: "IN_REFUND" and "Cancelled" count as returned or
    // cancelled, but "PAID" is not taken as paid.
    const StatusCase cases[] = {
        {.name = "no remaining amount counts as 0", .status = LoanLifecycleStatus::fullyPaid},
        {.name = "a positive remaining amount", .changes = {{"remaining_amount", 5000}}, .canPay = true},
        {.name = "a remaining amount within the money tolerance", .changes = {{"remaining_amount", 1e-9}},
         .status = LoanLifecycleStatus::fullyPaid},
        {.name = "a negative remaining amount", .changes = {{"remaining_amount", -5.0}}, .status = LoanLifecycleStatus::fullyPaid},
        {.name = "flag 99 as a number", .changes = {{"flag", 99}, {"remaining_amount", 5000}},
         .status = LoanLifecycleStatus::cancelledOrReturned},
        {.name = "flag 99 as text", .changes = {{"flag", "99"}, {"remaining_amount", 5000}},
         .status = LoanLifecycleStatus::cancelledOrReturned},
        {.name = "type value only, in capitals", .changes = {{"invoice_type", {{"value", "IN_REFUND"}}}, {"remaining_amount", 5000}},
         .status = LoanLifecycleStatus::cancelledOrReturned},
        {.name = "the type key wins over its value",
         .changes = {{"invoice_type", {{"key", "in_invoice"}, {"value", "in_refund"}}}, {"remaining_amount", 5000}}, .canPay = true},
        {.name = "status key Cancelled", .changes = {{"invoice_status", {{"key", "Cancelled"}}}, {"remaining_amount", 5000}},
         .status = LoanLifecycleStatus::cancelledOrReturned},
        {.name = "a status key outside the words", .changes = {{"invoice_status", {{"key", "overdue"}}}, {"remaining_amount", 5000}},
         .canPay = true},
        {.name = "PAID in capitals is not paid", .changes = {{"payment_status", "PAID"}, {"remaining_amount", 5000}}, .canPay = true},
        {.name = "paid exactly", .changes = {{"payment_status", "paid"}, {"remaining_amount", 5000}},
         .status = LoanLifecycleStatus::fullyPaid},
        {.name = "no return amount and no return lines",
         .changes = {{"total_return_amount", 0}, {"return_lines", Json::array()}, {"remaining_amount", 5000}}, .canPay = true},
        {.name = "a returned amount", .changes = {{"total_return_amount", 100.0}, {"remaining_amount", 5000}},
         .status = LoanLifecycleStatus::cancelledOrReturned},
        {.name = "returned lines", .changes = {{"return_lines", Json::array({Json{{"id", 1}}})}, {"remaining_amount", 5000}},
         .status = LoanLifecycleStatus::cancelledOrReturned},
        {.name = "returned and marked paid is never fully paid", .changes = {{"flag", "99"}, {"payment_status", "paid"}},
         .status = LoanLifecycleStatus::cancelledOrReturned},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row goes through fromJson instead of setting fields, so the reading of 99 and "99"
        // is tested along with the rule.
        const LoanPayment loan = LoanPayment::fromJson(with(baseInvoice(), c.changes));
        EXPECT_EQ(loan.lifecycleStatus(), c.status);
        EXPECT_EQ(loan.canPay(), c.canPay);
        // The two shortcuts have to agree with lifecycleStatus; for an open loan both are false.
        EXPECT_EQ(loan.isFullyPaid(), c.status == LoanLifecycleStatus::fullyPaid);
        EXPECT_EQ(loan.isCancelledOrReturned(), c.status == LoanLifecycleStatus::cancelledOrReturned);
    }
}

TEST(LoanPaymentRecord, AValueOfTheWrongTypeOrNoAccountMakesItUnreadable)
{
    // Each entry breaks one thing in a readable invoice, so the throw can be put down to that
    // field. Nothing is converted: the text "5000" is no amount and the number 5 is no pk. One bad
    // line makes the whole record unreadable instead of being dropped. The first entry needs a
    // lambda because with() can set a key but not remove it.
    const std::pair<const char*, Json> unreadable[] = {
        {"no account", [] { Json j = baseInvoice(); j.erase("account"); return j; }()},
        {"account null", with(baseInvoice(), {{"account", nullptr}})},
        {"account as text", with(baseInvoice(), {{"account", "120100"}})},
        {"pk as a number", with(baseInvoice(), {{"pk", 5}})},
        {"remaining amount as text", with(baseInvoice(), {{"remaining_amount", "5000"}})},
        {"invoice type as text", with(baseInvoice(), {{"invoice_type", "in_invoice"}})},
        {"lines as an object", with(baseInvoice(), {{"lines", Json::object()}})},
        {"a line that is no object", with(baseInvoice(), {{"lines", Json::array({1})}})},
    };
    for (const auto& [name, invoice] : unreadable) {
        SCOPED_TRACE(name);
        EXPECT_THROW(LoanPayment::fromJson(invoice), LoanRecordError);
    }
    // Nulls read as absent, and "flag" takes any value.
    const LoanPayment loan = LoanPayment::fromJson(with(baseInvoice(), {{"pk", nullptr}, {"flag", true}, {"remaining_amount", nullptr}}));
    EXPECT_FALSE(loan.pk);
    // Whatever its JSON type, the flag is held as text: true becomes "true", as 99 becomes "99".
    EXPECT_EQ(loan.flag, QStringLiteral("true"));
    // From the account object, the key is what lands in this field.
    EXPECT_EQ(loan.account, QStringLiteral("120100"));
}

TEST(LoanPaymentRecord, WritesAllFortyKeysInOrderWithTheAccountAsItsKey)
{
    const Json in = with(baseInvoice(), {{"flag", 99}, {"remaining_amount", 2500.5}, {"lines", Json::array({Json{{"description", "Сүү"}}})}});
    const Json out = LoanPayment::fromJson(in).toJson();
    ASSERT_EQ(out.size(), 40u);
    // Positions can be checked because ordered_json keeps the order in which keys were inserted.
    // The plain nlohmann::json type sorts them by name, which would make the indexes below
    // meaningless.
    std::vector<std::string> keys;
    for (const auto& [key, value] : out.items())
        keys.push_back(key);
    EXPECT_EQ(keys.front(), "pk");
    EXPECT_EQ(keys[1], "flag");
    EXPECT_EQ(keys[24], "remaining_amount");
    EXPECT_EQ(keys[38], "account");
    EXPECT_EQ(keys.back(), "transaction");
    EXPECT_EQ(out["flag"], "99");
    EXPECT_EQ(out["account"], "120100");
    EXPECT_EQ(out["remaining_amount"], 2500.5);
    // A field the input lacked is written as null, not left out, which is why the count stays at
    // 40.
    EXPECT_TRUE(out["customer_name"].is_null());
    // The line comes back with its description alone; the zero and false defaults that loanLines()
    // gives are not written into it.
    EXPECT_EQ(out["lines"], in["lines"]);
    // Writing and reading are not inverse: the output holds the account as the text "120100", and
    // fromJson wants an object there. A written record cannot be fed back.
    EXPECT_THROW(LoanPayment::fromJson(out), LoanRecordError) << "the written account is not the shape that is read";
}

TEST(LoanPaymentRecord, LinesReadAbsentNumbersAsZeroAndAbsentFlagsAsFalse)
{
    // The two lines complement each other: the first has numbers and no promotion flag, the second
    // has the flag and no numbers, so each shows the other's defaults.
    const LoanPayment loan = LoanPayment::fromJson(with(
        baseInvoice(), {{"lines", Json::array({Json{{"description", "Талх"}, {"quantity", 2}, {"price_unit", 1500.0}, {"amount", 3000}},
                                               Json{{"description", "Бэлэг"}, {"isPromotionItem", true}}})}}));
    const QList<LoanLine> lines = loan.loanLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].quantity, 2);
    EXPECT_EQ(lines[0].amount, 3000);
    EXPECT_FALSE(lines[0].isPromotionItem);
    EXPECT_EQ(lines[1].quantity, 0);
    EXPECT_TRUE(lines[1].isPromotionItem);
}
