/*
 * Records, for each operation that changes something in the back-office, how a lost reply is
 * settled, and classifies the replies themselves. The write table pairs an operation and its path
 * with a way of settling and a note on what that relies on; a second list names the operations
 * that just read. A caller first passes the reply to writeOutcome, or to erpWriteOutcome when the
 * refusal may sit inside the body. When the result is unknown, the operation's row tells whether
 * to repeat, read back, recover a payment or tell the user that nothing can be known. The texts at
 * the end word those cases. Both tables are constant, so nothing here holds state.
 */
#include "backend/network/backoffice_writes.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace zarv {

namespace {

using enum WriteSettling;

// clang-format off
constexpr std::array kWrites{
    // ---- Pairing, terminal link, shifts and returns --------------------------------------------
    BackofficeWrite{"initialSeq", "/b01/pos/initial_sequence/", recognisedKey, "the connection key: a repeat answers the same credentials"},
    BackofficeWrite{"insertUlvamarkTerminalLink", "/m25_new/pos_ulvamark_terminal_id_insert/", recognisedKey, "the terminal id: linked once per terminal"},
    BackofficeWrite{"startShift", "/m25_new/inventory_pos_shift_start/", harmlessRepeat, "the start names no shift: asked while one is open it answers the open one; only an answered start marks the shift active, and the next sign-in asks again (an ERP till reads checkShiftSessionStatus first)"},
    BackofficeWrite{"changePosShift", "/m25_new/inventory_pos_shift_change_sync/", readBack, "shiftIndexGet: a shift of the day after the one closed"},
    BackofficeWrite{"returnTransaction", "/m25_new/inventory_pos_transaction_return/", readBack, "returnTransactionCheck: a sale refundable before the return and no longer after it was returned"},
    // ---- Catalogue and floor plan ----------------------------------------------------------------
    BackofficeWrite{"addProduct", "/m25_new/item_insert/", readBack, "the item sync pages: the item by its code, with the sent values"},
    BackofficeWrite{"editProduct", "/m25_new/item_edit/", readBack, "getProduct: the product by its id, with the sent values"},
    BackofficeWrite{"addCategory", "/m25_new/item_category_insert/", readBack, "the category sync pages: the category by its code (without one, its name), with the sent values"},
    BackofficeWrite{"editCategory", "/m25_new/item_category_edit/", recognisedKey, "the category's id: the edit sends the whole category, a repeat sets the same values"},
    BackofficeWrite{"addUom", "/m25_new/item_uom_insert/", readBack, "the unit sync pages: the unit by its name, with the sent values"},
    BackofficeWrite{"editUom", "/m25_new/item_uom_edit/", recognisedKey, "the unit's id: the edit sends the whole unit, a repeat sets the same values"},
    BackofficeWrite{"addTab", "/m25_new/pos_tab_insert/", readBack, "the table sync pages: the table by its name in its hall, at the sent place"},
    BackofficeWrite{"putTab", "/m25_new/pos_tab_insert/", recognisedKey, "the table's pk: the edit sends the whole table, a repeat sets the same values"},
    BackofficeWrite{"deleteTab", "/m25_new/pos_tab_view/", recognisedKey, "the table's pk: a repeat finds nothing under it (404), which is read as gone"},
    BackofficeWrite{"addSector", "/m25_new/pos_sector_insert/", readBack, "the hall sync pages: the hall by its name"},
    BackofficeWrite{"editSector", "/m25_new/pos_sector_view/", recognisedKey, "the hall's pk: the rename sends the hall's one field, a repeat sets the same name"},
    BackofficeWrite{"deleteSector", "/m25_new/pos_sector_view/", recognisedKey, "the hall's pk: a repeat finds nothing under it (404), which is read as gone"},
    // ---- Customers, partners, users, sign-up, feedback ---------------------------------------------
    BackofficeWrite{"addCustomerNote", "/b10/customer_note/", readBack, "customerDetails: one note more of that text and date than the held notes"},
    BackofficeWrite{"upsertOdooPartner", "/m25_new/odoo/partner/upsert/", readBack, "odooPartnerList: the partner by its register number, with the sent values"},
    BackofficeWrite{"xypCitizenOtpRequest", "/m25_new/xyp_citizen_otp_request/", harmlessRepeat, "the lookup button asks again for a code: each code the registry sends replaces the last"},
    BackofficeWrite{"createNewUser", "/b01/v2/company_pos/", readBack, "checkRegEmail: the sent e-mail, free before the sign-up, is taken once the back-office holds it; the pairing key of a lost reply has no read, the merchant makes it on the back-office's site"},
    BackofficeWrite{"addPosUser", "/m25_new/v2/inventory_pos_user_insert/", readBack, "fetchInventoryPosUser: the user by code, with the sent values"},
    BackofficeWrite{"editPosUser", "/m25_new/v2/inventory_pos_user/", readBack, "fetchInventoryPosUser: the user by id, with the sent values"},
    BackofficeWrite{"acceptContract", "/b01/company/accept_contract/", readBack, "the POS information: the document's acceptance (contract or terms)"},
    BackofficeWrite{"sendFeedback", "/m25_new/inventory_pos_feedback/", toldNotKnown, "nothing to read: the form is emptied (and its dialog closes) and says the outcome is not known"},
    // ---- ERP sale orders, invoices, refunds and e-receipts --------------------------------------------
    BackofficeWrite{"saleOrderUpsert", "/m25_new/sale_order_upsert/", readBack, "the order by id (a new one: the customer's draft at that booking time)"},
    BackofficeWrite{"saleOrderUpdateAppointmentDate", "/m25_new/sale_order_upsert/", readBack, "the order by id: its booking time"},
    BackofficeWrite{"saleOrderUpdateAppointmentStatus", "/m25_new/sale_order_upsert/", readBack, "the order by id: its appointment status"},
    BackofficeWrite{"saleOrderConfirm", "/m25_new/sale_order_confirm/", readBack, "the order by id: its state (confirmed, it goes on to its invoice)"},
    BackofficeWrite{"saleOrderCancel", "/m25_new/sale_order_cancel/", readBack, "the order by id: state cancel"},
    BackofficeWrite{"saleOrderPickingValidate", "/m25_new/sale_order_picking_validate/", readBack, "the order by id: the picking done"},
    BackofficeWrite{"saleOrderDiscountApply", "/m25_new/sale_order_discount_apply/", readBack, "the order by id: a discount line of the amount that it did not have"},
    BackofficeWrite{"saleOrderCreateInvoice", "/m25_new/sale_order_create_invoice/", readBack, "the order by id: its invoices"},
    BackofficeWrite{"saleOrderInvoiceCancel", "/m25_new/sale_order_invoice_cancel/", readBack, "the order of the invoice: the invoice's state"},
    BackofficeWrite{"odooInvoiceRegisterPayment", "/m25_new/odoo_invoice_register_payment/", readBack, "the invoice's order: the invoice's amount due"},
    BackofficeWrite{"saleOrderRefundSubmit", "/m25_new/sale_order_refund_submit/", readBack, "the order by id: state cancel with its credit note"},
    BackofficeWrite{"odooVatpsSend", "/m25_new/odoo/vatps/send/", readBack, "the order by id: its e-receipt and the receipts it lists"},
    // ---- Loans, bank statements, QR merchant and Pass ---------------------------------------------------
    BackofficeWrite{"closeLoan", "/m25_new/inv/payment_insert/", readBack, "getLoanDetail: the loan paid in full; the payment stays kept until then"},
    BackofficeWrite{"closeManyLoanByBuyer", "/inv/payment_by_customer_id/", readBack, "getLoanDetail of each loan it pays: all paid in full; the payment stays kept until then"},
    BackofficeWrite{"bankStatementFetch", "/m25_new/bank_statement_fetch/", harmlessRepeat, "the order list is loaded again; a statement line is imported once"},
    BackofficeWrite{"createQPayMerchant", "/m25_new/qpay/create_merchant/", readBack, "the POS information: QPay configured with the merchant's user name and invoice code"},
    BackofficeWrite{"passCreateOrder", "/m25/pass_order/", cardRecovery, "passOrderInquiry of the kept order id"},
    BackofficeWrite{"passCancelOrder", "/m25/pass_cancel/", cardRecovery, "passOrderInquiry of the order id"},
    BackofficeWrite{"passVoidOrder", "/m25/pass_void/", cardRecovery, "passOrderInquiry of the order id"},
    // ---- Sent around the facade ---------------------------------------------------------------------------
    BackofficeWrite{"TransactionSyncProcessor::sendToZarv", "/m25_new/v2/inventory_pos_transaction_single_sync/", recognisedKey, "the sale's unique bill number; the sale stays kept until accepted"},
    BackofficeWrite{"TxnNotifier::sendTransaction", "/m25_new/v2/inventory_pos_transaction_single_sync/", recognisedKey, "the resend of the kept sale: its unique bill number"},
    BackofficeWrite{"PurchaseNotifier::insertPurchase", "/m25_new/purchase_insert/", readBack, "the purchase list: the supplier's purchase of that date, total and lines"},
    BackofficeWrite{"QPayService::qPayCreateOrder", "/m25_new/qpay/invoice/", cardRecovery, "the kept QR order and its payment check"},
    BackofficeWrite{"QPayService::qPayCancelPayment", "/m25_new/qpay/invoice/", cardRecovery, "the kept QR order and its payment check"},
    BackofficeWrite{"QuickQrQpayService::createInvoice", "/m25_new/qpay_quick_qr/invoice/", cardRecovery, "the kept QR order and its payment check"},
    BackofficeWrite{"QuickQrQpayService::cancelInvoice", "/m25_new/qpay_quick_qr/cancel_invoice/", cardRecovery, "the kept QR order and its payment check"},
    BackofficeWrite{"MostMoneyService::createPayment", "/m25_new/most_money/create_qr/", cardRecovery, "the kept QR order and its payment check"},
    BackofficeWrite{"PaymentService::pinPadMpm", "card terminal", cardRecovery, "the kept terminal charge and the cashier's answer"},
};

// Operations that can be repeated after a lost reply without settling anything, listed by name
// alone. A name belongs either here or in the write table, not in both. Being sent as a POST does
// not make an operation a write: getLoanList and passOrderInquiry post a body and still belong
// here. Several of these are what a write's row relies on for its check, such as getLoanDetail for
// closeLoan and checkRegEmail for createNewUser, so changing what one of them returns also affects
// how that write is settled.
constexpr std::array kReads{
    "fetchAccessToken", "fetchInfos", "syncStart", "syncEnd", "getBankLists", "getCategories", "getInventorItemCategoryList",
    "fetchInventoryPosUser", "fetchInventoryPosServer", "checkShiftSessionStatus", "shiftIndexGet", "returnTransactionCheck",
    "computeDiscountPromotion", "discountList", "discountDetail", "getB10SuggestCode", "stockQrStockCheck", "customerList",
    "customerDetails", "odooPartnerList", "xypCitizenLookupWithOtp", "checkCompanyByRegNo", "checkRegEmail",
    "getCompanyTermsHtml", "getCompanyContractHtml", "resources", "zarvContent", "getCityData", "getDistrictData",
    "saleOrderList", "saleOrderShippingCarrierValidate", "saleOrderPricingCompute", "saleOrderGiftCardPreview",
    "loyaltyGiftCardProgramsList", "loyaltyGiftCardsList", "saleOrderRefundPreview", "odooGeoCountryList",
    "odooGeoStateList", "getLoanList", "getLoanDetail", "passOrderInquiry", "getPosShiftReport", "reprintShiftReport",
    "odooShiftReportV2", "odooSessionRevenueReport", "odooSessionPaymentsReport", "reportByPaymentType",
    "reportPosSaleReport", "salesReportProductSales", "paymentsByTypeAndDate",
};
// clang-format on

} // namespace

// Sorts a reply into done, refused or unknown, where unknown means the write may or may not have
// happened and has to be settled before it is sent again. The order of the tests carries the
// meaning. A successful reply is never unknown, and `refusedInside` counts just for a successful
// reply: with a 502 the result is unknown even if the body says the write was refused. Examples:
// 200 with success gives done, the same with refusedInside gives refused, no status gives unknown,
// and a 404 without one of the codes below gives refused.
WriteOutcome writeOutcome(const GenericResponse& reply, bool refusedInside)
{
    if (reply.success && !refusedInside)
        return WriteOutcome::done;
    // The transport succeeded but the body says no. That is a definite answer, so the write can be
    // corrected and sent again without a check.
    if (reply.success)
        return WriteOutcome::refused;
    // No status means no answer arrived, and a server error can come after the change was already
    // stored, so neither proves that nothing was done. The limit is inclusive: 500 is unknown, 499
    // goes on to the tests below. The empty status has to be tested first, since the right side
    // dereferences it.
    if (!reply.httpStatusCode || *reply.httpStatusCode >= 500)
        return WriteOutcome::unknown;
    // A reply that came but could not be read says nothing of what was done.
    if (reply.msg && reply.msg->code && QStringList{"timeout", "000", "505"}.contains(*reply.msg->code))
        return WriteOutcome::unknown;
    // What remains is a readable answer with a status below 500. A 404 ends up here as well, so a
    // caller deleting a table or a hall has to look at the status itself to read a repeat's 404 as
    // gone, as the rows of deleteTab and deleteSector describe.
    return WriteOutcome::refused;
}

// For ERP replies, where a request can succeed over HTTP while the operation inside it failed. It
// looks for that inner refusal and leaves the rest of the decision to writeOutcome. Both
// {"result":{"success":false}} and {"success":false} are recognised, so it works for a wrapped
// body and for one already unwrapped. With a successful reply either of them gives refused, not
// done.
WriteOutcome erpWriteOutcome(const GenericResponse& reply)
{
    const nlohmann::ordered_json& ret = reply.ret;
    // Starts at the whole body and moves inward just when there is an inner object to look at. It
    // points into the reply, so nothing is copied, and the reply has to outlive its use, which it
    // does within this function.
    const nlohmann::ordered_json* result = &ret;
    if (ret.is_object()) {
        // A "result" that is null, a list or a plain value is passed over and the outer object is
        // checked instead: {"result":null,"success":false} still counts as refused.
        if (const auto found = ret.find("result"); found != ret.end() && found->is_object())
            result = &*found;
    }
    // The key is tested before it is read because indexing a constant JSON object with a missing
    // key is undefined behaviour in nlohmann::json. Just a boolean false is a refusal: a missing
    // key, null, 0 or the text "false" is not, and the reply's own success then decides.
    const bool refused = result->is_object() && result->contains("success") && (*result)["success"] == false;
    return writeOutcome(reply, refused);
}

// A view of the table itself, not a copy. The table has static storage, so the view and the rows
// reached through it stay valid for the whole run.
std::span<const BackofficeWrite> backofficeWrites()
{
    return kWrites;
}

// Like backofficeWrites, a view of static data; the entries are plain C strings that the caller
// neither frees nor changes.
std::span<const char* const> backofficeReads()
{
    return kReads;
}

// Finds the row that tells how to settle an operation. The search goes by operation and not by
// path because paths repeat: saleOrderUpsert and saleOrderUpdateAppointmentDate post to the same
// one but are checked differently. Names outside the facade need their class prefix, as in
// "TxnNotifier::sendTransaction". The result is null for a read or an unknown name, so it has to
// be tested before use; otherwise it points into the static table and is not to be deleted.
const BackofficeWrite* backofficeWrite(QLatin1StringView operation)
{
    // The comparison is exact and case-sensitive, and the first match wins, so a second row with
    // the same operation name would never be found.
    const auto found = std::find_if(kWrites.begin(), kWrites.end(), [operation](const BackofficeWrite& row) {
        return QLatin1StringView(row.operation) == operation;
    });
    return found == kWrites.end() ? nullptr : &*found;
}

// For a write whose reply was lost and whose check failed as well. The text tells the user that
// pressing again checks first, so a caller showing it has to do that read before it sends the
// write a second time.
QString writeOutcomeNotKnownText()
{
    return QStringLiteral("Хариу ирсэнгүй. Сервер дээр хийгдсэн эсэхийг шалгаж чадсангүй. Дахин дарахад эхлээд шалгана.");
}

// For a lost reply where the check found the change on the server. The write counts as done and
// must not be sent again.
QString writeFoundDoneText()
{
    return QStringLiteral("Хариу ирсэнгүй. Шалгахад сервер дээр хийгдсэн байна.");
}

// For a write that has nothing to read back, such as sendFeedback. Unlike writeOutcomeNotKnownText
// it promises no check on the next press, because none is possible.
QString writeNotKnowableText()
{
    return QStringLiteral("Хариу ирсэнгүй. Сервер дээр хийгдсэн эсэхийг шалгах боломжгүй.");
}

} // namespace zarv
