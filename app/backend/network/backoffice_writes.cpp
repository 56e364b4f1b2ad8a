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
    BackofficeWrite{"startShift", "/m25_new/inventory_pos_shift_start/", notYetSettled, "checkShiftSessionStatus: the open session"},
    BackofficeWrite{"changePosShift", "/m25_new/inventory_pos_shift_change_sync/", notYetSettled, "shiftIndexGet: the shifts of the day"},
    BackofficeWrite{"returnTransaction", "/m25_new/inventory_pos_transaction_return/", notYetSettled, "returnTransactionCheck: whether the sale is returned"},
    // ---- Catalogue and floor plan ----------------------------------------------------------------
    BackofficeWrite{"addProduct", "/m25_new/item_insert/", notYetSettled, "the item list, by the product's code"},
    BackofficeWrite{"editProduct", "/m25_new/item_edit/", readBack, "getProduct: the product by its id, with the sent values"},
    BackofficeWrite{"addCategory", "/m25_new/item_category_insert/", notYetSettled, "the category list, by the category's code"},
    BackofficeWrite{"editCategory", "/m25_new/item_category_edit/", recognisedKey, "the category's id: the edit sends the whole category, a repeat sets the same values"},
    BackofficeWrite{"addUom", "/m25_new/item_uom_insert/", notYetSettled, "the unit list, by the unit's name"},
    BackofficeWrite{"editUom", "/m25_new/item_uom_edit/", recognisedKey, "the unit's id: the edit sends the whole unit, a repeat sets the same values"},
    BackofficeWrite{"addTab", "/m25_new/pos_tab_insert/", notYetSettled, "the floor plan, by the table's name in its hall"},
    BackofficeWrite{"putTab", "/m25_new/pos_tab_insert/", recognisedKey, "the table's pk: the edit sends the whole table, a repeat sets the same values"},
    BackofficeWrite{"deleteTab", "/m25_new/pos_tab_view/", recognisedKey, "the table's pk: a repeat finds nothing under it (404), which is read as gone"},
    BackofficeWrite{"addSector", "/m25_new/pos_sector_insert/", notYetSettled, "the floor plan, by the hall's name"},
    BackofficeWrite{"editSector", "/m25_new/pos_sector_view/", recognisedKey, "the hall's pk: the rename sends the hall's one field, a repeat sets the same name"},
    BackofficeWrite{"deleteSector", "/m25_new/pos_sector_view/", recognisedKey, "the hall's pk: a repeat finds nothing under it (404), which is read as gone"},
    // ---- Customers, partners, users, sign-up, feedback ---------------------------------------------
    BackofficeWrite{"addCustomerNote", "/b10/customer_note/", readBack, "customerDetails: one note more of that text and date than the held notes"},
    BackofficeWrite{"upsertOdooPartner", "/m25_new/odoo/partner/upsert/", readBack, "odooPartnerList: the partner by its register number, with the sent values"},
    BackofficeWrite{"xypCitizenOtpRequest", "/m25_new/xyp_citizen_otp_request/", notYetSettled, "the citizen asks again for a code: each code replaces the last"},
    BackofficeWrite{"createNewUser", "/b01/v2/company_pos/", notYetSettled, "checkRegEmail: the e-mail is taken once the merchant is signed up"},
    BackofficeWrite{"addPosUser", "/m25_new/v2/inventory_pos_user_insert/", readBack, "fetchInventoryPosUser: the user by code, with the sent values"},
    BackofficeWrite{"editPosUser", "/m25_new/v2/inventory_pos_user/", readBack, "fetchInventoryPosUser: the user by id, with the sent values"},
    BackofficeWrite{"acceptContract", "/b01/company/accept_contract/", notYetSettled, "the POS information's contract acceptance"},
    BackofficeWrite{"sendFeedback", "/m25_new/inventory_pos_feedback/", notYetSettled, "nothing to read: the form closes and says the outcome is not known"},
    // ---- ERP sale orders, invoices, refunds and e-receipts --------------------------------------------
    BackofficeWrite{"saleOrderUpsert", "/m25_new/sale_order_upsert/", readBack, "the order by id (a new one: the customer's draft at that booking time)"},
    BackofficeWrite{"saleOrderUpdateAppointmentDate", "/m25_new/sale_order_upsert/", readBack, "the order by id: its booking time"},
    BackofficeWrite{"saleOrderUpdateAppointmentStatus", "/m25_new/sale_order_upsert/", readBack, "the order by id: its appointment status"},
    BackofficeWrite{"saleOrderConfirm", "/m25_new/sale_order_confirm/", notYetSettled, "the order by id: its state"},
    BackofficeWrite{"saleOrderCancel", "/m25_new/sale_order_cancel/", readBack, "the order by id: state cancel"},
    BackofficeWrite{"saleOrderPickingValidate", "/m25_new/sale_order_picking_validate/", readBack, "the order by id: the picking done"},
    BackofficeWrite{"saleOrderDiscountApply", "/m25_new/sale_order_discount_apply/", notYetSettled, "the order by id: its discount lines"},
    BackofficeWrite{"saleOrderCreateInvoice", "/m25_new/sale_order_create_invoice/", readBack, "the order by id: its invoices"},
    BackofficeWrite{"saleOrderInvoiceCancel", "/m25_new/sale_order_invoice_cancel/", readBack, "the order of the invoice: the invoice's state"},
    BackofficeWrite{"odooInvoiceRegisterPayment", "/m25_new/odoo_invoice_register_payment/", readBack, "the invoice's order: the invoice's amount due"},
    BackofficeWrite{"saleOrderRefundSubmit", "/m25_new/sale_order_refund_submit/", readBack, "the order by id: state cancel with its credit note"},
    BackofficeWrite{"odooVatpsSend", "/m25_new/odoo/vatps/send/", readBack, "the order by id: its e-receipt and the receipts it lists"},
    // ---- Loans, bank statements, QR merchant and Pass ---------------------------------------------------
    BackofficeWrite{"closeLoan", "/m25_new/inv/payment_insert/", notYetSettled, "getLoanDetail: the loan's amount due"},
    BackofficeWrite{"closeManyLoanByBuyer", "/inv/payment_by_customer_id/", notYetSettled, "getLoanList: the buyer's loans"},
    BackofficeWrite{"bankStatementFetch", "/m25_new/bank_statement_fetch/", notYetSettled, "the order list is loaded again; a statement line is imported once"},
    BackofficeWrite{"createQPayMerchant", "/m25_new/qpay/create_merchant/", notYetSettled, "the payment configuration: the merchant's id"},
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

WriteOutcome writeOutcome(const GenericResponse& reply, bool refusedInside)
{
    if (reply.success && !refusedInside)
        return WriteOutcome::done;
    if (reply.success)
        return WriteOutcome::refused;
    if (!reply.httpStatusCode || *reply.httpStatusCode >= 500)
        return WriteOutcome::unknown;
    // A reply that came but could not be read says nothing of what was done.
    if (reply.msg && reply.msg->code && QStringList{"timeout", "000", "505"}.contains(*reply.msg->code))
        return WriteOutcome::unknown;
    return WriteOutcome::refused;
}

WriteOutcome erpWriteOutcome(const GenericResponse& reply)
{
    const nlohmann::ordered_json& ret = reply.ret;
    const nlohmann::ordered_json* result = &ret;
    if (ret.is_object()) {
        if (const auto found = ret.find("result"); found != ret.end() && found->is_object())
            result = &*found;
    }
    const bool refused = result->is_object() && result->contains("success") && (*result)["success"] == false;
    return writeOutcome(reply, refused);
}

std::span<const BackofficeWrite> backofficeWrites()
{
    return kWrites;
}

std::span<const char* const> backofficeReads()
{
    return kReads;
}

const BackofficeWrite* backofficeWrite(QLatin1StringView operation)
{
    const auto found = std::find_if(kWrites.begin(), kWrites.end(), [operation](const BackofficeWrite& row) {
        return QLatin1StringView(row.operation) == operation;
    });
    return found == kWrites.end() ? nullptr : &*found;
}

QString writeOutcomeNotKnownText()
{
    return QStringLiteral("Хариу ирсэнгүй. Сервер дээр хийгдсэн эсэхийг шалгаж чадсангүй. Дахин дарахад эхлээд шалгана.");
}

QString writeFoundDoneText()
{
    return QStringLiteral("Хариу ирсэнгүй. Шалгахад сервер дээр хийгдсэн байна.");
}

} // namespace zarv
