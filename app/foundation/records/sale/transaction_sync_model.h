#pragma once

#include "foundation/records/key_value_pair.h"
#include "foundation/records/record.h"
#include "foundation/records/sale/freezone_passenger.h"
#include "foundation/records/sale/lines_model.h"
#include "foundation/records/sale/transaction_sync_hive_model.h"

#include <QString>

#include <optional>

namespace zarv {

// The upload record and its blocks are mutable identity records without a stored form:
// fields are assigned after construction, a record equals only itself, and the JSON form
// leaves out every absent field (an empty list is written, an absent one is not).

/// One bank (card) line of an upload record.
struct BankLinesModel {
    std::optional<QString> cardTransactionNo{};
    std::optional<QString> bankId{};
    std::optional<QString> bankName{};
    std::optional<QString> terminalId{};
    std::optional<QString> approvalCode{};
    std::optional<double> amount{};
    /// Identifier of the receiving bank account.
    std::optional<QString> bankAccountInfoId{};

    ZARV_RECORD(BankLinesModel)
    static constexpr auto equality = Equality::identity;
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(cardTransactionNo, notStored, "card_transaction_no"),
            ZARV_FIELD(bankId, notStored, "bank_id"),
            ZARV_FIELD(bankName, notStored, "bank_name"),
            ZARV_FIELD(terminalId, notStored, "terminal_id"),
            ZARV_FIELD(approvalCode, notStored, "approval_code"),
            ZARV_FIELD(amount, notStored, "amount"),
            ZARV_FIELD(bankAccountInfoId, notStored, "bank_account_info_id"),
        };
    }
};

/// One bonus (loyalty) line of an upload record.
struct BonusLinesModel {
    std::optional<KeyValuePair> posCustomer{};
    /// Bonus spent.
    std::optional<double> debit{};
    /// Bonus earned.
    std::optional<double> credit{};
    std::optional<KeyValuePair> inventoryItem{};
    std::optional<double> inventoryItemQty{};

    ZARV_RECORD(BonusLinesModel)
    static constexpr auto equality = Equality::identity;
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(posCustomer, notStored, "pos_customer"),
            ZARV_FIELD(debit, notStored, "debit"),
            ZARV_FIELD(credit, notStored, "credit"),
            ZARV_FIELD(inventoryItem, notStored, "inventory_item"),
            ZARV_FIELD(inventoryItemQty, notStored, "inventory_item_qty"),
        };
    }
};

/// One special line of an upload record.
struct SpecialLinesModel {
    std::optional<QString> createdDate{};
    /// Line flag, held as a real.
    std::optional<double> flag{};
    std::optional<double> unitPrice{};
    std::optional<double> vat{};
    std::optional<double> capitalTax{};
    std::optional<double> totalPrice{};

    ZARV_RECORD(SpecialLinesModel)
    static constexpr auto equality = Equality::identity;
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(createdDate, notStored, "created_date"),
            ZARV_FIELD(flag, notStored, "flag"),
            ZARV_FIELD(unitPrice, notStored, "unit_price"),
            ZARV_FIELD(vat, notStored, "vat"),
            ZARV_FIELD(capitalTax, notStored, "capital_tax"),
            ZARV_FIELD(totalPrice, notStored, "total_price"),
        };
    }
};

/// The e-receipt (VAT receipt) result of a sale, read from the backend's upload reply.
struct TxnEbarimtModel {
    /// The e-receipt was issued (key "vatps_success").
    std::optional<bool> vatpsSuccesss{};
    /// QR text of the e-receipt.
    std::optional<QString> qrCode{};
    std::optional<QString> lottery{};
    /// E-receipt bill identifier (key "billId").
    std::optional<QString> billId{};
    std::optional<QString> billDate{};
    std::optional<QString> customerNo{};
    /// E-receipt kind; a real is cut to its integer part.
    std::optional<qint64> billType{};
    std::optional<QString> lastUploadedDate{};
    std::optional<ValueMap> vatpsData{};
    /// E-receipt total, as text.
    std::optional<QString> total{};
    /// Taxpayer number.
    std::optional<QString> tin{};

    ZARV_RECORD(TxnEbarimtModel)
    static constexpr auto equality = Equality::identity;
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(vatpsSuccesss, notStored, "vatps_success"),
            ZARV_FIELD(qrCode, notStored, "qrcode"),
            ZARV_FIELD(lottery, notStored, "lottery"),
            ZARV_FIELD(billId, notStored, "billId"),
            ZARV_FIELD(billDate, notStored, "bill_date"),
            ZARV_FIELD(customerNo, notStored, "customer_no"),
            ZARV_FIELD(billType, notStored, "bill_type"),
            ZARV_FIELD(lastUploadedDate, notStored, "last_uploaded_date"),
            ZARV_FIELD(vatpsData, notStored, "vatps_data"),
            ZARV_FIELD(total, notStored, "total"),
            ZARV_FIELD(tin, notStored, "tin"),
        };
    }
};

/// The card-terminal result of a card sale; every field is text.
struct CardTxnInfoModel {
    std::optional<QString> terminalId{};
    std::optional<QString> merchantId{};
    /// Card number as the terminal reports it (masked).
    std::optional<QString> cardNo{};
    std::optional<QString> approvalCode{};
    std::optional<QString> refNo{};
    std::optional<QString> dbRefNo{};
    std::optional<QString> traceNo{};
    std::optional<QString> cardType{};
    /// Card application identifier and name.
    std::optional<QString> aid{};
    std::optional<QString> appName{};
    /// Transaction certificate.
    std::optional<QString> tc{};
    /// Loyalty figures the terminal reports (keys with the prefix "kb_").
    std::optional<QString> usableLp{};
    std::optional<QString> yesTxnAmount{};
    std::optional<QString> noTxnAmount{};
    std::optional<QString> loyaltyName{};
    std::optional<QString> entryMode{};

    ZARV_RECORD(CardTxnInfoModel)
    static constexpr auto equality = Equality::identity;
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(terminalId, notStored, "terminal_id"),
            ZARV_FIELD(merchantId, notStored, "merchant_id"),
            ZARV_FIELD(cardNo, notStored, "card_no"),
            ZARV_FIELD(approvalCode, notStored, "approval_code"),
            ZARV_FIELD(refNo, notStored, "ref_no"),
            ZARV_FIELD(dbRefNo, notStored, "db_ref_no"),
            ZARV_FIELD(traceNo, notStored, "trace_no"),
            ZARV_FIELD(cardType, notStored, "card_type"),
            ZARV_FIELD(aid, notStored, "aid"),
            ZARV_FIELD(appName, notStored, "app_name"),
            ZARV_FIELD(tc, notStored, "tc"),
            ZARV_FIELD(usableLp, notStored, "kb_usable_lp"),
            ZARV_FIELD(yesTxnAmount, notStored, "kb_yes_txn_amount"),
            ZARV_FIELD(noTxnAmount, notStored, "kb_no_txn_amount"),
            ZARV_FIELD(loyaltyName, notStored, "kb_loyalty_name"),
            ZARV_FIELD(entryMode, notStored, "entry_mode"),
        };
    }
};

/// One completed sale as the terminal reports it to the backend. Built from the completed
/// cart, completed field by field from the payment and the reply, sent as JSON, then turned
/// into the stored transaction with parseToHiveModel. Dates and times are texts; the record
/// does not parse them.
struct TransactionSyncModel {
    std::optional<QString> lastUploadedDate{};
    /// The sale edits an earlier one.
    std::optional<bool> isEdit{};
    std::optional<QString> localTime{};
    /// Sale time.
    std::optional<QString> date{};
    std::optional<QString> billNo{};
    /// E-receipt customer number returned by the backend (key "register_no").
    std::optional<QString> registerNo{};
    /// Bill number unique across terminals.
    std::optional<QString> uniqueBillNo{};
    /// Code that a later return of this sale must quote.
    std::optional<QString> returnCode{};
    /// Cashier: the signed-in user's backend identifier.
    std::optional<QString> inventoryPosUser{};
    std::optional<QString> inventoryPosCustomer{};
    std::optional<QString> inventoryPosCustomerName{};
    std::optional<Number> inventoryPosCustomerDiscount{};
    std::optional<Number> inventoryPosCustomerDiscountedTotal{};
    std::optional<QString> description{};
    std::optional<double> itemCount{};
    /// Kind of transaction ("sale").
    std::optional<QString> transactionType{};
    /// Sale total, taxes included.
    std::optional<double> total{};
    std::optional<double> totalVat{};
    /// Total without VAT and city tax.
    std::optional<double> totalNoTax{};
    std::optional<double> totalCapitalTax{};
    std::optional<double> cashPaid{};
    /// Paid by card or QR.
    std::optional<double> cardPaid{};
    std::optional<double> totalPaid{};
    /// Put on credit (loan).
    std::optional<double> loanPaid{};
    std::optional<QString> loanPaymentMethod{};
    /// Paid with bonus (loyalty).
    std::optional<double> bonusPaid{};
    std::optional<double> change{};
    /// E-receipt kind: 1 a person, 3 an organisation.
    std::optional<Number> vatpsBillType{};
    /// Register number and name of the organisation on the e-receipt.
    std::optional<QString> vatpsCustomerNo{};
    std::optional<QString> vatpsCustomerName{};
    /// Tax class of the sale: 1 VAT, 2 VAT-free, 3 zero-rated.
    std::optional<Number> vatpsTaxType{};
    std::optional<bool> isInternalExpense{};
    std::optional<ValueMap> extra{};
    /// The cashier's answer to the receipt question of the payment dialog.
    std::optional<bool> sendToGate{};
    std::optional<Number> shiftIndex{};
    std::optional<QString> shiftDate{};
    std::optional<bool> isFreezoneTxn{};
    /// Date of a reissue (key "reissue_date").
    std::optional<QString> reIssueDate{};
    std::optional<QString> tabName{};
    std::optional<QString> customerCode{};
    std::optional<QString> customerRegisterNo{};
    std::optional<QString> tag{};
    std::optional<QString> receiptId{};
    /// Due date of a credit sale.
    std::optional<QString> invoiceDuedate{};
    std::optional<FreezonePassenger> passenger{};
    std::optional<QList<LinesModel>> lines{};
    std::optional<QList<BankLinesModel>> bankLines{};
    std::optional<QList<BonusLinesModel>> bonusLines{};
    std::optional<QList<SpecialLinesModel>> specialLines{};
    std::optional<QList<PaymentLinesModel>> paymentLines{};
    std::optional<TxnEbarimtModel> ebarimt{};
    std::optional<CardTxnInfoModel> cardTxnInfo{};
    /// The payment terminal's identity.
    std::optional<QString> terminalId{};
    std::optional<QString> terminalModel{};
    std::optional<QString> terminalSerial{};
    std::optional<QString> eposVersion{};
    std::optional<QString> firmwareVersion{};
    std::optional<QString> sdkVersion{};
    /// Version of this application.
    std::optional<QString> appVersion{};
    /// VAT service code of the POS.
    std::optional<QString> vatServiceCode{};
    std::optional<QString> notes{};

    ZARV_RECORD(TransactionSyncModel)
    static constexpr auto equality = Equality::identity;
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(lastUploadedDate, notStored, "last_uploaded_date"),
            ZARV_FIELD(isEdit, notStored, "is_edit"),
            ZARV_FIELD(localTime, notStored, "local_time"),
            ZARV_FIELD(date, notStored, "date"),
            ZARV_FIELD(billNo, notStored, "bill_no"),
            ZARV_FIELD(registerNo, notStored, "register_no"),
            ZARV_FIELD(uniqueBillNo, notStored, "unique_bill_no"),
            ZARV_FIELD(returnCode, notStored, "return_code"),
            ZARV_FIELD(inventoryPosUser, notStored, "inventory_pos_user"),
            ZARV_FIELD(inventoryPosCustomer, notStored, "inventory_pos_customer"),
            ZARV_FIELD(inventoryPosCustomerName, notStored, "inventory_pos_customer_name"),
            ZARV_FIELD(inventoryPosCustomerDiscount, notStored, "inventory_pos_customer_discount"),
            ZARV_FIELD(inventoryPosCustomerDiscountedTotal, notStored, "inventory_pos_customer_discounted_total"),
            ZARV_FIELD(description, notStored, "description"),
            ZARV_FIELD(itemCount, notStored, "item_count"),
            ZARV_FIELD(transactionType, notStored, "transaction_type"),
            ZARV_FIELD(total, notStored, "total"),
            ZARV_FIELD(totalVat, notStored, "total_vat"),
            ZARV_FIELD(totalNoTax, notStored, "total_no_tax"),
            ZARV_FIELD(totalCapitalTax, notStored, "total_capital_tax"),
            ZARV_FIELD(cashPaid, notStored, "cash_paid"),
            ZARV_FIELD(cardPaid, notStored, "card_paid"),
            ZARV_FIELD(totalPaid, notStored, "total_paid"),
            ZARV_FIELD(loanPaid, notStored, "loan_paid"),
            ZARV_FIELD(loanPaymentMethod, notStored, "loan_payment_method"),
            ZARV_FIELD(bonusPaid, notStored, "bonus_paid"),
            ZARV_FIELD(change, notStored, "change"),
            ZARV_FIELD(vatpsBillType, notStored, "vatps_bill_type"),
            ZARV_FIELD(vatpsCustomerNo, notStored, "vatps_customer_no"),
            ZARV_FIELD(vatpsCustomerName, notStored, "vatps_customer_name"),
            ZARV_FIELD(vatpsTaxType, notStored, "vatps_tax_type"),
            ZARV_FIELD(isInternalExpense, notStored, "is_internal_expense"),
            ZARV_FIELD(extra, notStored, "extra"),
            ZARV_FIELD(sendToGate, notStored, "send_to_gate"),
            ZARV_FIELD(shiftIndex, notStored, "shift_index"),
            ZARV_FIELD(shiftDate, notStored, "shift_date"),
            ZARV_FIELD(isFreezoneTxn, notStored, "is_freezone_txn"),
            ZARV_FIELD(reIssueDate, notStored, "reissue_date"),
            ZARV_FIELD(tabName, notStored, "tab_name"),
            ZARV_FIELD(customerCode, notStored, "customer_code"),
            ZARV_FIELD(customerRegisterNo, notStored, "customer_register_no"),
            ZARV_FIELD(tag, notStored, "tag"),
            ZARV_FIELD(receiptId, notStored, "receipt_id"),
            ZARV_FIELD(invoiceDuedate, notStored, "invoice_duedate"),
            ZARV_FIELD(passenger, notStored, "passenger"),
            ZARV_FIELD(lines, notStored, "lines"),
            ZARV_FIELD(bankLines, notStored, "bank_lines"),
            ZARV_FIELD(bonusLines, notStored, "bonus_lines"),
            ZARV_FIELD(specialLines, notStored, "special_lines"),
            ZARV_FIELD(paymentLines, notStored, "payment_lines"),
            ZARV_FIELD(ebarimt, notStored, "ebarimt"),
            ZARV_FIELD(cardTxnInfo, notStored, "card_txn_info"),
            ZARV_FIELD(terminalId, notStored, "terminal_id"),
            ZARV_FIELD(terminalModel, notStored, "terminal_model"),
            ZARV_FIELD(terminalSerial, notStored, "terminal_serial"),
            ZARV_FIELD(eposVersion, notStored, "epos_version"),
            ZARV_FIELD(firmwareVersion, notStored, "firmware_version"),
            ZARV_FIELD(sdkVersion, notStored, "sdk_version"),
            ZARV_FIELD(appVersion, notStored, "app_version"),
            ZARV_FIELD(vatServiceCode, notStored, "vat_service_code"),
            ZARV_FIELD(notes, notStored, "notes"),
        };
    }

    /// The stored transaction of this sale: the sale's identity, totals, payments, e-receipt
    /// choices, shift, passenger and lines copied; `inventoryPosUser` set to `userName` (the
    /// signed-in cashier's name, "" when none); `tin` and `billId` taken from `ebarimtData`
    /// (the result map of the upload reply), absent without it; `merchantId` and `cardNo`
    /// from the card-terminal block. Fails when "tin" or "billId" of `ebarimtData` holds
    /// anything but a text or null.
    Result<TransactionSyncHiveModel, JsonReadError> parseToHiveModel(const QString& userName,
                                                                     const std::optional<ValueMap>& ebarimtData
                                                                     = std::nullopt) const;
};

} // namespace zarv
