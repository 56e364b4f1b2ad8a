#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// One sale line of a completed sale, as the upload record sends it and the stored
/// transaction keeps it (record type 35, stored only inside a TransactionSyncHiveModel).
/// Every field is optional; the JSON form leaves out the absent ones.
struct LinesModel {
    /// Backend identifier of the catalogue item sold.
    std::optional<QString> pk{};
    std::optional<QString> name{};
    /// Temporary line identifier, integer or real as given.
    std::optional<Number> tempLineId{};
    std::optional<double> quantity{};
    /// Unit price without VAT and city tax.
    std::optional<double> unitPrice{};
    /// VAT per unit.
    std::optional<double> vat{};
    /// City tax per unit.
    std::optional<double> capitalTax{};
    /// Line total charged, taxes included.
    std::optional<double> totalPrice{};
    std::optional<double> totalPriceUndiscounted{};
    std::optional<QString> barcode{};
    std::optional<QString> code{};
    /// Status of the cart line.
    std::optional<QString> status{};
    std::optional<QString> barcodeType{};
    /// Product classification code for the e-receipt.
    std::optional<QString> classificationCode{};
    std::optional<QString> taxProductCode{};
    /// Customs declaration number.
    std::optional<QString> decNo{};
    /// Item number within the customs declaration.
    std::optional<qint64> itemNo{};
    std::optional<double> discountAmount{};
    /// Unit price before discount, taxes included.
    std::optional<double> unitPriceUnDiscounted{};
    std::optional<bool> isPromotionItem{};
    /// Stock QR code of the unit sold.
    std::optional<QString> stockQr{};
    std::optional<QString> vatType{};

    ZARV_STORED_RECORD(LinesModel, 35)
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(name, 1, "name"),
            ZARV_FIELD(tempLineId, 2, "temp_line_id"),
            ZARV_FIELD(quantity, 3, "quantity"),
            ZARV_FIELD(unitPrice, 4, "unit_price"),
            ZARV_FIELD(vat, 5, "vat"),
            ZARV_FIELD(capitalTax, 6, "capital_tax"),
            ZARV_FIELD(totalPrice, 7, "total_price"),
            ZARV_FIELD(totalPriceUndiscounted, 8, "total_price_undiscounted"),
            ZARV_FIELD(barcode, 9, "barcode"),
            ZARV_FIELD(code, 10, "code"),
            ZARV_FIELD(status, 11, "status"),
            ZARV_FIELD(barcodeType, 12, "barcode_type"),
            ZARV_FIELD(classificationCode, 13, "classification_code"),
            ZARV_FIELD(taxProductCode, 14, "tax_product_code"),
            ZARV_FIELD(decNo, 15, "customs_dec_no"),
            ZARV_FIELD(itemNo, 16, "customs_item_no"),
            ZARV_FIELD(discountAmount, 17, "discount_amount"),
            ZARV_FIELD(unitPriceUnDiscounted, 18, "unit_price_undiscounted"),
            ZARV_FIELD(isPromotionItem, 19, "is_promotion_item"),
            ZARV_FIELD(stockQr, 20, "stock_qr"),
            ZARV_FIELD(vatType, 21, "vat_type"),
        };
    }
};

/// One payment taken for a completed sale (record type 37, stored only inside a
/// TransactionSyncHiveModel). Every field is optional; the JSON form leaves out the absent
/// ones.
struct PaymentLinesModel {
    std::optional<double> amount{};
    std::optional<QString> paymentMethod{};
    /// Card terminal identifier.
    std::optional<QString> terminalId{};
    std::optional<QString> bankId{};
    std::optional<QString> bankName{};
    /// Card approval code.
    std::optional<QString> approvalCode{};
    /// Terminal reference number of the card operation.
    std::optional<QString> dbRefNo{};
    std::optional<QString> refNo{};
    std::optional<QString> traceNo{};
    /// Reference of the payment (for example of an invoice payment).
    std::optional<QString> reference{};
    std::optional<QString> accountNumber{};
    /// Masked card number.
    std::optional<QString> maskedPan{};

    ZARV_STORED_RECORD(PaymentLinesModel, 37)
    static constexpr bool jsonOmitsEmpty = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(amount, 0, "amount"),
            ZARV_FIELD(paymentMethod, 1, "payment_method"),
            ZARV_FIELD(terminalId, 2, "terminal_id"),
            ZARV_FIELD(bankId, 3, "bank_id"),
            ZARV_FIELD(bankName, 4, "bank_name"),
            ZARV_FIELD(approvalCode, 5, "approval_code"),
            ZARV_FIELD(dbRefNo, 6, "db_ref_no"),
            ZARV_FIELD(refNo, 7, "ref_no"),
            ZARV_FIELD(traceNo, 8, "trace_no"),
            ZARV_FIELD(reference, 9, "reference"),
            ZARV_FIELD(accountNumber, 10, "account_number"),
            ZARV_FIELD(maskedPan, 11, "masked_pan"),
        };
    }
};

} // namespace zarv
