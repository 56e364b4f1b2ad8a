/*
 * Feeds the upload code a sale without any real cart logic: the getters return plain fields, or
 * simple results from them, which a test sets before it builds a record. cashCart gives one
 * consistent cash sale, and tests change single fields of it to reach other cases. The POS values
 * and the method list are the other inputs of a build, and they come back in the expected bill
 * numbers, shift fields and payment lines.
 */
#pragma once

// A cart of our own behind the sale upload's cart view, and the POS information and
// payment methods of the tests: shared by the tests and their child process.

#include "backend/upload/sale_cart_view.h"
#include "backend/upload/transaction_sync_processor.h"
#include "foundation/records/system/info_model.h"

#include <memory>
#include <optional>

namespace zarv::test {

/// The cart behind the view: every figure set by the test.
struct TestCart final : SaleCartView {
    // The fields are not tied together: adding to lines leaves the computed totals as they were,
    // so a test that changes one has to set the others to match.
    QString bill = QStringLiteral("42");
    QList<LinesModel> lines{};
    bool discountedLine = false;
    // These serve a cart that has an amount but no lines. cashCart leaves them at 0 and sets the
    // computed figures below, from which its record still gets a total of 10000.
    double total = 0, vat = 0, cityTax = 0, discount = 0;
    double computedTotal = 0, computedVat = 0, computedCityTax = 0, computedItems = 0;
    int tax = 1;
    double cash = 0, bank = 0, loan = 0, change = 0;
    std::optional<DateTime> dueDate{};
    std::optional<nlohmann::ordered_json> meta{};
    std::optional<PosCustomerModel> buyer{};

    QString billNo() const override { return bill; }
    bool hasLines() const override { return !lines.isEmpty(); }
    QList<LinesModel> getAllItemLines() const override { return lines; }
    bool hasDiscountedLine() const override { return discountedLine; }
    double totalAmount() const override { return total; }
    double vatAmount() const override { return vat; }
    double cityTaxAmount() const override { return cityTax; }
    double discountAmount() const override { return discount; }
    double calculateTotal() const override { return computedTotal; }
    double calculateTotalVat() const override { return computedVat; }
    double calculateTotalCityTax() const override { return computedCityTax; }
    // Not rounded here. For cashCart it is 10000 - 909.09090909 - 181.81818182, about
    // 8909.09090909, so a comparison has to round first.
    double calculateTotalNoTax() const override { return computedTotal - computedVat - computedCityTax; }
    double calculateItemCount() const override { return computedItems; }
    int taxType() const override { return tax; }
    double cashPaymentAmount() const override { return cash; }
    double bankPaymentAmount() const override { return bank; }
    double loanPaymentAmount() const override { return loan; }
    double paidAmount() const override { return cash + bank + loan; }
    double changeAmount() const override { return change; }
    std::optional<DateTime> loanDueDate() const override { return dueDate; }
    std::optional<nlohmann::ordered_json> metadata() const override { return meta; }
    std::optional<PosCustomerModel> customer() const override { return buyer; }
};

/// A cart of one line (2 × 5000, VAT 909.09…) paid in cash.
inline std::shared_ptr<TestCart> cashCart(const QString& bill = QStringLiteral("42"))
{
    auto cart = std::make_shared<TestCart>();
    cart->bill = bill;
    LinesModel line;
    line.pk = QStringLiteral("1001");
    line.name = QStringLiteral("Талх");
    line.quantity = 2.0;
    line.unitPrice = 5000.0;
    line.totalPrice = 10000.0;
    line.barcode = QStringLiteral("8650001000017");
    cart->lines = {line};
    // Set by hand to fit the line: 2 × 5000 = 10000, with 10000 / 11 as VAT and 10000 / 55 as city
    // tax, both to eight decimals.
    cart->computedTotal = 10000;
    cart->computedVat = 909.09090909;
    cart->computedCityTax = 181.81818182;
    cart->computedItems = 2;
    cart->cash = 10000;
    return cart;
}

inline InfoModel testPosInfo()
{
    InfoModel info;
    info.serial = QStringLiteral("ZP17");
    info.companyTaxpayerNo = QStringLiteral("5012345");
    info.companyBrc = QStringLiteral("B01");
    info.shiftIndex = 3;
    info.shiftDate = QStringLiteral("2025-03-07");
    return info;
}

inline QList<PaymentMethodEntry> testMethods()
{
    const auto entry = [](const char* key, const char* value) {
        return PaymentMethodEntry{QString::fromUtf8(key), QString::fromUtf8(value)};
    };
    // No entry answers to the tag mpm, and the tests of a payment line without a method depend on
    // that gap.
    return {entry("CASH", "Бэлнээр"), entry("LOAN", "Зээлээр"), entry("CARD", "Картаар"), entry("QPAY", "QPay"),
            entry("PASS", "Pass"), entry("DIGI", "DiGi-Pay")};
}

} // namespace zarv::test
