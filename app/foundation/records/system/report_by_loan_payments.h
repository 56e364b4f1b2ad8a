#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

// Report rows with boxes of their own ("loan_payment", "inventory_item"), opened and wiped
// with the store; no feature puts a record into them. Both have a JSON writer that writes
// every key, compare by identity, and read any field as absent from the stored form.

/// One bill of the loan-payments report: its terminal, customer and the amounts paid by
/// each means.
struct ReportByLoanPayments {
    std::optional<QString> pk{};
    std::optional<QString> date{};
    std::optional<QString> datetime{};
    std::optional<QString> posTerminalSerial{};
    std::optional<QString> billNo{};
    std::optional<ValueMap> inventoryPosCustomer{};
    std::optional<double> cashPaid{};
    std::optional<double> cardPaid{};
    std::optional<double> loanPaid{};
    std::optional<double> qpayPaid{};
    /// Travels under "qpay_total".
    std::optional<double> total{};
    std::optional<ValueList> bankTotal{};

    ZARV_STORED_RECORD(ReportByLoanPayments, 59)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(date, 1, "date"),
            ZARV_FIELD(datetime, 2, "datetime"),
            ZARV_FIELD(posTerminalSerial, 3, "pos_terminal_serial"),
            ZARV_FIELD(billNo, 4, "bill_no"),
            ZARV_FIELD(inventoryPosCustomer, 5, "inventory_pos_customer"),
            ZARV_FIELD(cashPaid, 6, "cash_paid"),
            ZARV_FIELD(cardPaid, 7, "card_paid"),
            ZARV_FIELD(loanPaid, 8, "loan_paid"),
            ZARV_FIELD(qpayPaid, 9, "qpay_paid"),
            ZARV_FIELD(total, 10, "qpay_total"),
            ZARV_FIELD(bankTotal, 11, "bank_total"),
        };
    }
};

/// One item's quantity and total on a date, a row of the inventory report.
struct ReportByInventoryItems {
    std::optional<QString> date{};
    std::optional<QString> code{};
    std::optional<QString> name{};
    std::optional<double> quantity{};
    std::optional<double> totalPrice{};

    ZARV_STORED_RECORD(ReportByInventoryItems, 60)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(date, 0, "date"),
            ZARV_FIELD(code, 1, "code"),
            ZARV_FIELD(name, 2, "name"),
            ZARV_FIELD(quantity, 3, "quantity"),
            ZARV_FIELD(totalPrice, 4, "total_price"),
        };
    }
};

} // namespace zarv
