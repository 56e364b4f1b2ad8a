#pragma once

#include "foundation/records/record.h"
#include "foundation/records/sale/cart_item_model.h"
#include "foundation/records/sale/freezone_passenger.h"
#include "foundation/records/sale/pos_customer_model.h"
#include "foundation/records/sale/restaurant_order.h"

#include <QString>

#include <optional>

namespace zarv {

/// A held cart: the stored copy of an open table cart that must outlive the screen and the
/// process (box "temp_cart", record type 54), kept under its table id, or under its bill
/// number when it has no table. Print copies of a cart are unstored held carts.
///
/// A plain mutable object: its writers assign the lines and amounts field by field. It has
/// no JSON form, no text form of its own and no field-wise equality (it equals only
/// itself). Only one of the two line containers is filled: `items` when `isService` is
/// true, `itemsByPk` otherwise.
struct TempCartModel {
    /// Bill number of the cart; a print copy of a cart without one holds the table id, or "".
    QString billNo{};
    /// Set on print copies only, when the cart's customer is a POS customer.
    std::optional<PosCustomerModel> customer{};
    std::optional<FreezonePassenger> passenger{};
    /// Table id of a restaurant cart, or the key of a hotel or service cart.
    std::optional<QString> tableId{};
    /// The lines in cart order, when `isService` is true.
    QList<CartItemModel> items{};
    /// The lines keyed by their item's `pk`, in insertion order, when `isService` is false.
    TextMap<CartItemModel> itemsByPk{};
    /// Which container holds the lines: true for hotel and service carts and print copies.
    bool isService = false;
    std::optional<DateTime> loanDueDate{};
    // Card-receipt fields, carried as given.
    std::optional<QString> traceNo{};
    std::optional<QString> dbRefNo{};
    std::optional<QString> refNo{};
    std::optional<QString> bankId{};
    std::optional<QString> bankName{};
    std::optional<QString> terminalId{};
    std::optional<QString> approvalCode{};
    std::optional<QString> cardType{};
    std::optional<QString> cardNumber{};
    std::optional<QString> rrn{};
    std::optional<QString> hasLoyalty{};
    std::optional<QString> noTxnAmount{};
    std::optional<QString> yesTxnAmount{};
    std::optional<QString> usableLp{};
    std::optional<QString> loyaltyProviderName{};
    std::optional<QString> merchantId{};
    std::optional<QString> aid{};
    std::optional<QString> appName{};
    std::optional<QString> tc{};
    /// Amounts of the cart already assigned to cash, card or bank, and a loan.
    double cashPaymentAmount = 0.0;
    double bankPaymentAmount = 0.0;
    double loanPaymentAmount = 0.0;
    double discount = 0.0;
    qint64 billType = 1;
    /// The cart's discount amount.
    std::optional<double> m20Discount{};
    std::optional<QList<QString>> promotionIds{};
    std::optional<QList<QString>> promotionNames{};
    /// Amount assigned to QR payment; a stored cart without it reads back absent.
    std::optional<double> qpayAmount = 0.0;
    std::optional<RestaurantOrder> restaurantOrder{};
    /// The trimmed note of the print dialog, on print copies only.
    std::optional<QString> notes{};
    /// Kept by the store, set by nothing else.
    std::optional<QString> spareText{};

    ZARV_RECORD_BASE(TempCartModel)
    static constexpr int storeTypeId = 54;
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(billNo, 0, notInJson),
            ZARV_FIELD(customer, 1, notInJson),
            ZARV_FIELD(passenger, 2, notInJson),
            ZARV_FIELD(tableId, 3, notInJson),
            ZARV_FIELD(items, 4, notInJson),
            ZARV_FIELD(itemsByPk, 5, notInJson),
            ZARV_FIELD(isService, 6, notInJson),
            ZARV_FIELD(loanDueDate, 7, notInJson),
            ZARV_FIELD(traceNo, 8, notInJson),
            ZARV_FIELD(dbRefNo, 9, notInJson),
            ZARV_FIELD(refNo, 10, notInJson),
            ZARV_FIELD(bankId, 11, notInJson),
            ZARV_FIELD(bankName, 12, notInJson),
            ZARV_FIELD(terminalId, 13, notInJson),
            ZARV_FIELD(approvalCode, 14, notInJson),
            ZARV_FIELD(cardType, 15, notInJson),
            ZARV_FIELD(cardNumber, 16, notInJson),
            ZARV_FIELD(rrn, 17, notInJson),
            ZARV_FIELD(hasLoyalty, 18, notInJson),
            ZARV_FIELD(noTxnAmount, 19, notInJson),
            ZARV_FIELD(yesTxnAmount, 20, notInJson),
            ZARV_FIELD(usableLp, 21, notInJson),
            ZARV_FIELD(loyaltyProviderName, 22, notInJson),
            ZARV_FIELD(merchantId, 23, notInJson),
            ZARV_FIELD(aid, 24, notInJson),
            ZARV_FIELD(appName, 25, notInJson),
            ZARV_FIELD(tc, 26, notInJson),
            ZARV_FIELD(cashPaymentAmount, 27, notInJson),
            ZARV_FIELD(bankPaymentAmount, 28, notInJson),
            ZARV_FIELD(loanPaymentAmount, 29, notInJson),
            ZARV_FIELD(discount, 30, notInJson),
            ZARV_FIELD(billType, 31, notInJson),
            ZARV_FIELD(m20Discount, 32, notInJson),
            ZARV_FIELD(promotionIds, 33, notInJson),
            ZARV_FIELD(promotionNames, 34, notInJson),
            ZARV_FIELD(qpayAmount, 35, notInJson),
            ZARV_FIELD(restaurantOrder, 36, notInJson),
            ZARV_FIELD(notes, 37, notInJson),
            ZARV_FIELD(spareText, 38, notInJson),
        };
    }

    QString toString() const { return QStringLiteral("Instance of 'TempCartModel'"); }
    bool operator==(const TempCartModel& other) const;
    size_t recordHash(size_t seed) const;
    friend size_t qHash(const TempCartModel& cart, size_t seed = 0) { return cart.recordHash(seed); }

    /// The lines of the cart: `items` when `isService` is true, else the values of
    /// `itemsByPk` in map order.
    QList<CartItemModel> lines() const;
    /// Puts `lines` into the container that `isService` selects and empties the other; in
    /// the keyed form a later line for the same item `pk` replaces an earlier one.
    void setLines(const QList<CartItemModel>& lines);

    /// The amount of the held cart: the sum over the lines that are not promotion rewards of
    /// the discounted line total when there is one, else the line amount; rounded to 8
    /// decimal places, halves away from zero.
    double calculateTotal() const;
    /// The VAT of the held cart: the sum over all lines, promotion rewards included, of
    /// `vat` × `quantity`, rounded to 8 decimal places.
    double calculateTotalVat() const;
};

} // namespace zarv
