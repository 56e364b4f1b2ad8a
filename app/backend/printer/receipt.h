/*
 * Describes a receipt as plain data: a Receipt owns its ReceiptItem lines by value, and both carry
 * a field table that ties each member to its JSON key. The types calculate and check nothing, so
 * whoever fills them supplies amounts that agree with each other. Optional members tell "not
 * given" apart from an empty text or a zero. The two enumerated members go through EnumField,
 * which writes them as names and rejects a text that is not one of those names.
 */
#pragma once

#include "backend/printer/printer_enums.h"
#include "foundation/records/record.h"
#include "utilities/date_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv::zarvpos_printer {

/// One line of a Receipt.
struct ReceiptItem {
    QString name{};
    // A whole number, so a quantity such as 1.5 has no exact form here.
    int quantity = 0;
    double unitPrice = 0;
    // Stored as given, not worked out from quantity and unitPrice: 3 at 1500 needs 4500 set here
    // by the filler.
    double total = 0;
    // Absent means no discount was given, which equality and JSON keep apart from a discount of 0.
    std::optional<double> discount{};
    std::optional<QString> note{};
    std::optional<QString> category{};
    std::optional<QList<QString>> modifiers{};

    ZARV_RECORD(ReceiptItem)
    static constexpr auto fields()
    {
        // The texts are the JSON keys and stand apart from the member names: renaming a member
        // leaves the JSON form alone, while changing a text breaks the reading of JSON written
        // earlier.
        return FieldList{
            ZARV_FIELD(name, notStored, "name"),
            ZARV_FIELD(quantity, notStored, "quantity"),
            ZARV_FIELD(unitPrice, notStored, "unitPrice"),
            ZARV_FIELD(total, notStored, "total"),
            ZARV_FIELD(discount, notStored, "discount"),
            ZARV_FIELD(note, notStored, "note"),
            ZARV_FIELD(category, notStored, "category"),
            ZARV_FIELD(modifiers, notStored, "modifiers"),
        };
    }
};

/// The printer package's device-independent receipt: everything a receipt can show, from the
/// business heading to the payment, e-receipt and barcode data. The demo receipt of the
/// printer settings fills one; the printed sale receipt is laid out from the sale instead.
/// Its JSON form holds every key in table order (absent values as null).
struct Receipt {
    QString businessName{};
    QString businessAddress{};
    QString businessPhone{};
    QString businessRegNo{};
    std::optional<QString> companyName{};
    std::optional<QString> companyTaxId{};
    std::optional<QString> shopName{};
    std::optional<QString> posSerial{};
    QString billNo{};
    // Has no default moment chosen here, so the filler sets it.
    DateTime transactionDate{};
    QString cashierName{};
    std::optional<QString> sellerName{};
    std::optional<QString> customerName{};
    // Held by value and in order; copying a Receipt gives the copy its own lines. An empty list is
    // allowed.
    QList<ReceiptItem> items{};
    // The five amounts from here to `total` are independent members; a change to one does not
    // carry over to the others.
    double subtotal = 0;
    double tax = 0;
    double cityTax = 0;
    double discount = 0;
    double total = 0;
    // Cash unless set, so a filler that forgets it yields a valid cash receipt rather than an
    // error.
    EnumField<PaymentMethod> paymentMethod = PaymentMethod::cash;
    // Kept beside `total` and `change` without a check: for a total of 8000 paid with 10000, the
    // filler also sets `change` to 2000.
    double amountPaid = 0;
    double change = 0;
    std::optional<QString> cardLastFourDigits{};
    std::optional<QString> qpayInvoiceId{};
    std::optional<QString> ebarimtLottery{};
    std::optional<QString> ebarimtQr{};
    std::optional<QString> ebarimtBillId{};
    std::optional<ValueMap> ebarimtInfo{};
    std::optional<QString> qpayQr{};
    std::optional<QString> socialPayQr{};
    /// May hold line breaks.
    std::optional<QString> footerText{};
    bool printLogo = false;
    std::optional<QString> barcodeData{};
    // Has a value even when barcodeData is absent, so look at barcodeData to learn whether there
    // is a barcode.
    EnumField<BarcodeType> barcodeType = BarcodeType::code128;
    std::optional<QString> qrCodeData{};
    std::optional<ValueMap> metadata{};

    ZARV_RECORD(Receipt)
    static constexpr auto fields()
    {
        // A new member needs a row here as well, or the JSON form will lack it. The order of the
        // rows is the order of the written keys, so moving one changes the output text. An
        // enumerated member needs both its reader and its writer, so that the name written is the
        // name read back.
        return FieldList{
            ZARV_FIELD(businessName, notStored, "businessName"),
            ZARV_FIELD(businessAddress, notStored, "businessAddress"),
            ZARV_FIELD(businessPhone, notStored, "businessPhone"),
            ZARV_FIELD(businessRegNo, notStored, "businessRegNo"),
            ZARV_FIELD(companyName, notStored, "companyName"),
            ZARV_FIELD(companyTaxId, notStored, "companyTaxId"),
            ZARV_FIELD(shopName, notStored, "shopName"),
            ZARV_FIELD(posSerial, notStored, "posSerial"),
            ZARV_FIELD(billNo, notStored, "billNo"),
            ZARV_FIELD(transactionDate, notStored, "transactionDate"),
            ZARV_FIELD(cashierName, notStored, "cashierName"),
            ZARV_FIELD(sellerName, notStored, "sellerName"),
            ZARV_FIELD(customerName, notStored, "customerName"),
            ZARV_FIELD(items, notStored, "items"),
            ZARV_FIELD(subtotal, notStored, "subtotal"),
            ZARV_FIELD(tax, notStored, "tax"),
            ZARV_FIELD(cityTax, notStored, "cityTax"),
            ZARV_FIELD(discount, notStored, "discount"),
            ZARV_FIELD(total, notStored, "total"),
            ZARV_FIELD(paymentMethod, notStored, "paymentMethod")
                .readJsonWith(&EnumField<PaymentMethod>::readJson)
                .writeJsonWith(&EnumField<PaymentMethod>::writeJson),
            ZARV_FIELD(amountPaid, notStored, "amountPaid"),
            ZARV_FIELD(change, notStored, "change"),
            ZARV_FIELD(cardLastFourDigits, notStored, "cardLastFourDigits"),
            ZARV_FIELD(qpayInvoiceId, notStored, "qpayInvoiceId"),
            ZARV_FIELD(ebarimtLottery, notStored, "ebarimtLottery"),
            ZARV_FIELD(ebarimtQr, notStored, "ebarimtQr"),
            ZARV_FIELD(ebarimtBillId, notStored, "ebarimtBillId"),
            ZARV_FIELD(ebarimtInfo, notStored, "ebarimtInfo"),
            ZARV_FIELD(qpayQr, notStored, "qpayQr"),
            ZARV_FIELD(socialPayQr, notStored, "socialPayQr"),
            ZARV_FIELD(footerText, notStored, "footerText"),
            ZARV_FIELD(printLogo, notStored, "printLogo"),
            ZARV_FIELD(barcodeData, notStored, "barcodeData"),
            ZARV_FIELD(barcodeType, notStored, "barcodeType")
                .readJsonWith(&EnumField<BarcodeType>::readJson)
                .writeJsonWith(&EnumField<BarcodeType>::writeJson),
            ZARV_FIELD(qrCodeData, notStored, "qrCodeData"),
            ZARV_FIELD(metadata, notStored, "metadata"),
        };
    }
};

} // namespace zarv::zarvpos_printer
