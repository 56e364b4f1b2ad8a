#pragma once

#include "foundation/records/record.h"
#include "foundation/records/sale/freezone_passenger.h"
#include "foundation/records/sale/lines_model.h"

#include <QString>

#include <optional>

namespace zarv {

/// A completed sale as the terminal keeps it (record type 34): one record per sale in the
/// box "transaction" after a successful upload and in "failed_card_txn" after a failed one,
/// under an automatic key. Made by TransactionSyncModel::parseToHiveModel; a copy with
/// `isFailed`, `errorMessage` or `date` changed is made with copyWith. Two stored sales with
/// the same content are equal (their lines compared in order).
///
/// Store index 27 is not used. The lines are written last: 0 to 26, 28 to 33, 36 to 43,
/// then 34 and 35. The JSON form is diagnostic only and writes every key. Indices 42 and 43
/// (the seller's key and the customer's name) came later: a body without them reads them
/// as absent, and a reader that does not know them skips them.
struct TransactionSyncHiveModel {
    std::optional<QString> lastUploadedDate{};
    std::optional<bool> isEdit{};
    std::optional<QString> localTime{};
    /// Sale time.
    std::optional<QString> date{};
    std::optional<QString> billNo{};
    std::optional<QString> uniqueBillNo{};
    /// Code that a return of this sale must quote.
    std::optional<QString> returnCode{};
    /// Cashier's name.
    std::optional<QString> inventoryPosUser{};
    std::optional<QString> inventoryPosCustomer{};
    std::optional<Number> inventoryPosCustomerDiscount{};
    std::optional<Number> inventoryPosCustomerDiscountedTotal{};
    std::optional<QString> description{};
    std::optional<double> itemCount{};
    std::optional<QString> transactionType{};
    std::optional<double> total{};
    std::optional<double> totalVat{};
    std::optional<double> totalNoTax{};
    std::optional<double> totalCapitalTax{};
    std::optional<double> cashPaid{};
    std::optional<double> cardPaid{};
    std::optional<double> totalPaid{};
    std::optional<double> loanPaid{};
    std::optional<double> bonusPaid{};
    std::optional<double> change{};
    std::optional<Number> vatpsBillType{};
    std::optional<QString> vatpsCustomerNo{};
    std::optional<Number> vatpsTaxType{};
    std::optional<bool> sendToGate{};
    std::optional<Number> shiftIndex{};
    std::optional<QString> shiftDate{};
    std::optional<bool> isFreezoneTxn{};
    std::optional<QString> invoiceDuedate{};
    std::optional<FreezonePassenger> passenger{};
    std::optional<QList<LinesModel>> lines{};
    std::optional<QList<PaymentLinesModel>> paymentLines{};
    /// The upload failed; `errorMessage` is the message shown to the cashier.
    std::optional<bool> isFailed{};
    std::optional<QString> errorMessage{};
    /// Taxpayer number and bill identifier (key "billId") of the e-receipt.
    std::optional<QString> tin{};
    std::optional<QString> billId{};
    /// Card merchant identifier and card number (masked) of a card sale.
    std::optional<QString> merchantId{};
    std::optional<QString> cardNo{};
    /// The seller's backend key as the upload sent it (`inventoryPosUser` holds the name),
    /// and the customer's name: what a resend needs to send the sale as it was sold.
    std::optional<QString> inventoryPosUserPk{};
    std::optional<QString> inventoryPosCustomerName{};

    ZARV_STORED_RECORD(TransactionSyncHiveModel, 34)
    static constexpr std::array storeWriteOrder{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 28,
                                                29, 30, 31, 32, 33, 36, 37, 38, 39, 40, 41, 42, 43, 34, 35};
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(lastUploadedDate, 0, "last_uploaded_date"),
            ZARV_FIELD(isEdit, 1, "is_edit"),
            ZARV_FIELD(localTime, 2, "local_time"),
            ZARV_FIELD(date, 3, "date"),
            ZARV_FIELD(billNo, 4, "bill_no"),
            ZARV_FIELD(uniqueBillNo, 5, "unique_bill_no"),
            ZARV_FIELD(returnCode, 6, "return_code"),
            ZARV_FIELD(inventoryPosUser, 7, "inventory_pos_user"),
            ZARV_FIELD(inventoryPosCustomer, 8, "inventory_pos_customer"),
            ZARV_FIELD(inventoryPosCustomerDiscount, 9, "inventory_pos_customer_discount"),
            ZARV_FIELD(inventoryPosCustomerDiscountedTotal, 10, "inventory_pos_customer_discounted_total"),
            ZARV_FIELD(description, 11, "description"),
            ZARV_FIELD(itemCount, 12, "item_count"),
            ZARV_FIELD(transactionType, 13, "transaction_type"),
            ZARV_FIELD(total, 14, "total"),
            ZARV_FIELD(totalVat, 15, "total_vat"),
            ZARV_FIELD(totalNoTax, 16, "total_no_tax"),
            ZARV_FIELD(totalCapitalTax, 17, "total_capital_tax"),
            ZARV_FIELD(cashPaid, 18, "cash_paid"),
            ZARV_FIELD(cardPaid, 19, "card_paid"),
            ZARV_FIELD(totalPaid, 20, "total_paid"),
            ZARV_FIELD(loanPaid, 21, "loan_paid"),
            ZARV_FIELD(bonusPaid, 22, "bonus_paid"),
            ZARV_FIELD(change, 23, "change"),
            ZARV_FIELD(vatpsBillType, 24, "vatps_bill_type"),
            ZARV_FIELD(vatpsCustomerNo, 25, "vatps_customer_no"),
            ZARV_FIELD(vatpsTaxType, 26, "vatps_tax_type"),
            ZARV_FIELD(sendToGate, 28, "send_to_gate"),
            ZARV_FIELD(shiftIndex, 29, "shift_index"),
            ZARV_FIELD(shiftDate, 30, "shift_date"),
            ZARV_FIELD(isFreezoneTxn, 31, "is_freezone_txn"),
            ZARV_FIELD(invoiceDuedate, 32, "invoice_duedate"),
            ZARV_FIELD(passenger, 33, "passenger"),
            ZARV_FIELD(lines, 34, "lines"),
            ZARV_FIELD(paymentLines, 35, "payment_lines"),
            ZARV_FIELD(isFailed, 36, "is_failed"),
            ZARV_FIELD(errorMessage, 37, "error_message"),
            ZARV_FIELD(tin, 38, "tin"),
            ZARV_FIELD(billId, 39, "billId"),
            ZARV_FIELD(merchantId, 40, "merchant_id"),
            ZARV_FIELD(cardNo, 41, "card_no"),
            ZARV_FIELD(inventoryPosUserPk, 42, "inventory_pos_user_pk"),
            ZARV_FIELD(inventoryPosCustomerName, 43, "inventory_pos_customer_name"),
        };
    }
};

} // namespace zarv
