#pragma once

#include "foundation/records/sale/lines_model.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "utilities/date_time.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {

/// What the sale upload reads of the cart being paid: the cart's figures and its sale
/// lines, read-only. The cart feature provides it over its open cart; the upload never
/// changes the cart. Amounts are the cart's own values, unrounded; the `calculate…` figures
/// are the cart's computed totals (already rounded as the cart rounds them).
class SaleCartView {
public:
    virtual ~SaleCartView() = default;

    /// The bill number as decimal digits.
    virtual QString billNo() const = 0;
    /// Whether the cart has lines (an amount-only cart, such as a loan closing, has none).
    virtual bool hasLines() const = 0;
    /// The cart's lines as the sale lines of the upload.
    virtual QList<LinesModel> getAllItemLines() const = 0;
    /// Whether any line carries a discounted total from the back-office's discount reply.
    virtual bool hasDiscountedLine() const = 0;

    virtual double totalAmount() const = 0;
    virtual double vatAmount() const = 0;
    virtual double cityTaxAmount() const = 0;
    virtual double discountAmount() const = 0;

    virtual double calculateTotal() const = 0;
    virtual double calculateTotalVat() const = 0;
    virtual double calculateTotalCityTax() const = 0;
    virtual double calculateTotalNoTax() const = 0;
    virtual double calculateItemCount() const = 0;
    /// 1 VAT-able, 2 VAT-free, 3 zero-rated (from the first line; 1 without lines).
    virtual int taxType() const = 0;

    virtual double cashPaymentAmount() const = 0;
    /// Paid by card or QR.
    virtual double bankPaymentAmount() const = 0;
    virtual double loanPaymentAmount() const = 0;
    /// Cash, card, loan and QR amounts together.
    virtual double paidAmount() const = 0;
    /// What the payments exceed the total by; never below 0.
    virtual double changeAmount() const = 0;

    virtual std::optional<DateTime> loanDueDate() const = 0;
    /// The cart's free data: an object whose payment entries ("mb_bank_no", "rrn", …) are
    /// texts, or nothing.
    virtual std::optional<nlohmann::ordered_json> metadata() const = 0;
    virtual std::optional<PosCustomerModel> customer() const = 0;
};

} // namespace zarv
