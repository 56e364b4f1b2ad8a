#pragma once

#include "foundation/records/key_value_pair.h"
#include "foundation/records/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

/// One purchase (goods received from a supplier) as the backend's purchase list gives it;
/// never stored. The amounts keep their JSON kind, `lines` holds the backend's line objects
/// unconverted (each with "item", "qty", "price_unit" and "amount").
struct PurchaseHiveModel {
    std::optional<QString> brc{};
    std::optional<QString> reference{};
    std::optional<QString> pk{};
    std::optional<QString> flag{};
    std::optional<DateTime> createdDate{};
    std::optional<DateTime> lastUpdatedFormat{};
    std::optional<QString> origin{};
    std::optional<bool> isProcurement{};
    std::optional<QString> number{};
    /// The purchase list groups by its calendar day.
    std::optional<DateTime> date{};
    std::optional<DateTime> paymentDate{};
    /// The supplier.
    std::optional<QString> customerId{};
    std::optional<QString> customerName{};
    std::optional<QString> customerCode{};
    std::optional<KeyValuePair> customer{};
    std::optional<QString> description{};
    std::optional<QString> contractNumber{};
    std::optional<QString> locationId{};
    std::optional<QString> locationName{};
    std::optional<KeyValuePair> location{};
    std::optional<QString> branchId{};
    std::optional<QString> branchName{};
    std::optional<KeyValuePair> branch{};
    std::optional<Number> totalAmount{};
    std::optional<Number> totalReceivedAmount{};
    std::optional<Number> totalPaid{};
    std::optional<Number> totalVat{};
    std::optional<Number> untaxedAmount{};
    std::optional<Number> expenseAmount{};
    std::optional<KeyValuePair> procurementCostMethod{};
    std::optional<KeyValuePair> vatType{};
    std::optional<KeyValuePair> status{};
    std::optional<bool> canDelete{};
    std::optional<ValueList> lines{};
    std::optional<QString> invoiceId{};
    std::optional<QString> invoiceNumber{};
    std::optional<KeyValuePair> invoice{};

    ZARV_RECORD(PurchaseHiveModel)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(brc, notStored, "brc"),
            ZARV_FIELD(reference, notStored, "reference"),
            ZARV_FIELD(pk, notStored, "pk"),
            ZARV_FIELD(flag, notStored, "flag"),
            ZARV_FIELD(createdDate, notStored, "created_date"),
            ZARV_FIELD(lastUpdatedFormat, notStored, "last_updated_format"),
            ZARV_FIELD(origin, notStored, "origin"),
            ZARV_FIELD(isProcurement, notStored, "is_procurement"),
            ZARV_FIELD(number, notStored, "number"),
            ZARV_FIELD(date, notStored, "date"),
            ZARV_FIELD(paymentDate, notStored, "payment_date"),
            ZARV_FIELD(customerId, notStored, "customer_id"),
            ZARV_FIELD(customerName, notStored, "customer_name"),
            ZARV_FIELD(customerCode, notStored, "customer_code"),
            ZARV_FIELD(customer, notStored, "customer"),
            ZARV_FIELD(description, notStored, "description"),
            ZARV_FIELD(contractNumber, notStored, "contract_number"),
            ZARV_FIELD(locationId, notStored, "location_id"),
            ZARV_FIELD(locationName, notStored, "location_name"),
            ZARV_FIELD(location, notStored, "location"),
            ZARV_FIELD(branchId, notStored, "branch_id"),
            ZARV_FIELD(branchName, notStored, "branch_name"),
            ZARV_FIELD(branch, notStored, "branch"),
            ZARV_FIELD(totalAmount, notStored, "total_amount"),
            ZARV_FIELD(totalReceivedAmount, notStored, "total_received_amount"),
            ZARV_FIELD(totalPaid, notStored, "total_paid"),
            ZARV_FIELD(totalVat, notStored, "total_vat"),
            ZARV_FIELD(untaxedAmount, notStored, "untaxed_amount"),
            ZARV_FIELD(expenseAmount, notStored, "expense_amount"),
            ZARV_FIELD(procurementCostMethod, notStored, "procurement_cost_method"),
            ZARV_FIELD(vatType, notStored, "vat_type"),
            ZARV_FIELD(status, notStored, "status"),
            ZARV_FIELD(canDelete, notStored, "can_delete"),
            ZARV_FIELD(lines, notStored, "lines"),
            ZARV_FIELD(invoiceId, notStored, "invoice_id"),
            ZARV_FIELD(invoiceNumber, notStored, "invoice_number"),
            ZARV_FIELD(invoice, notStored, "invoice"),
        };
    }
};

/// One line of a new purchase, edited row by row on the purchase entry and found there by
/// identity. The JSON form holds "item", "vat", "item_id", "qty", "price_unit",
/// "untaxed_amount" and "total_amount", each only when set; a new line starts with `vat`,
/// `qty`, `priceUnit` and `totalAmount` at the integer 0.
struct PurchaseLine {
    std::optional<qint64> index{};
    /// The product as the purchase list's line objects name it: its key and display value.
    std::optional<KeyValuePair> item{};
    std::optional<QString> uomId{};
    /// The VAT part of the line total.
    std::optional<Number> vat = Number(0);
    /// The chosen catalogue item's pk.
    std::optional<QString> itemId{};
    std::optional<Number> qty = Number(0);
    std::optional<Number> priceUnit = Number(0);
    /// The line total without VAT.
    std::optional<Number> untaxedAmount{};
    std::optional<Number> taxesAmount{};
    /// Quantity × unit price.
    std::optional<Number> totalAmount = Number(0);
    std::optional<Number> returnInputQty{};
    std::optional<QString> linePk{};

    ZARV_RECORD(PurchaseLine)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(index, notStored, notInJson),
            ZARV_FIELD(item, notStored, "item").omitWhenEmpty(),
            ZARV_FIELD(uomId, notStored, notInJson),
            ZARV_FIELD(vat, notStored, "vat").omitWhenEmpty(),
            ZARV_FIELD(itemId, notStored, "item_id").omitWhenEmpty(),
            ZARV_FIELD(qty, notStored, "qty").omitWhenEmpty(),
            ZARV_FIELD(priceUnit, notStored, "price_unit").omitWhenEmpty(),
            ZARV_FIELD(untaxedAmount, notStored, "untaxed_amount").omitWhenEmpty(),
            ZARV_FIELD(taxesAmount, notStored, notInJson),
            ZARV_FIELD(totalAmount, notStored, "total_amount").omitWhenEmpty(),
            ZARV_FIELD(returnInputQty, notStored, notInJson),
            ZARV_FIELD(linePk, notStored, notInJson),
        };
    }

    /// The product whose stock the line raises: `itemId`, else the key of `item`.
    std::optional<QString> productKey() const;
};

/// The body of a new purchase, sent under "hdr" to the purchase insert path. Written keys
/// follow the field order; "is_procurement", "is_draft" and "reference" are always
/// present, every other written key only when set; `name` and `paymentLine` are never
/// written. It compares by identity.
struct PurchaseInsert {
    /// The company's branch code.
    std::optional<QString> brc{};
    bool isProcurement = false;
    bool isDraft = false;
    QString reference{};
    std::optional<QString> name{};
    /// The supplier's pk, name and system code.
    std::optional<QString> customerId{};
    std::optional<QString> customerName{};
    std::optional<QString> customerCode{};
    std::optional<QString> locationId{};
    std::optional<QString> locationName{};
    /// "yyyy-MM-dd", or the empty text when no date was picked.
    std::optional<QString> date{};
    std::optional<QString> paymentDate{};
    std::optional<QString> description{};
    /// The purchase VAT mode key.
    std::optional<QString> vatType{};
    std::optional<QString> branchId{};
    std::optional<QString> branchName{};
    std::optional<QList<PurchaseLine>> orderLine{};
    std::optional<ValueList> paymentLine{};

    ZARV_RECORD(PurchaseInsert)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(brc, notStored, "brc").omitWhenEmpty(),
            ZARV_FIELD(isProcurement, notStored, "is_procurement"),
            ZARV_FIELD(isDraft, notStored, "is_draft"),
            ZARV_FIELD(reference, notStored, "reference"),
            ZARV_FIELD(name, notStored, notInJson),
            ZARV_FIELD(customerId, notStored, "customer_id").omitWhenEmpty(),
            ZARV_FIELD(customerName, notStored, "customer_name").omitWhenEmpty(),
            ZARV_FIELD(customerCode, notStored, "customer_code").omitWhenEmpty(),
            ZARV_FIELD(locationId, notStored, "location_id").omitWhenEmpty(),
            ZARV_FIELD(locationName, notStored, "location_name").omitWhenEmpty(),
            ZARV_FIELD(date, notStored, "date").omitWhenEmpty(),
            ZARV_FIELD(paymentDate, notStored, "payment_date").omitWhenEmpty(),
            ZARV_FIELD(description, notStored, "description").omitWhenEmpty(),
            ZARV_FIELD(vatType, notStored, "vat_type").omitWhenEmpty(),
            ZARV_FIELD(branchId, notStored, "branch_id").omitWhenEmpty(),
            ZARV_FIELD(branchName, notStored, "branch_name").omitWhenEmpty(),
            ZARV_FIELD(orderLine, notStored, "order_line").omitWhenEmpty(),
            ZARV_FIELD(paymentLine, notStored, notInJson),
        };
    }
};

} // namespace zarv
