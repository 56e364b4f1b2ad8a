#pragma once

#include "foundation/records/sale/cart_item_model.h"
#include "foundation/records/system/info_model.h"

#include <QList>

#include <optional>

namespace zarv {

/// The pricing rules of a cart line that the cart notifier and the cart record share.
namespace CartPricing {

/// Totals of a list of lines.
struct CartTotals {
    double total = 0.0;
    double vat = 0.0;
    double cityTax = 0.0;
};

/// The unit price by the wholesale rule: the item's wholesale price from its wholesale
/// quantity on, else the line's price. An item without a wholesale price (or with 0) sells at
/// the line's price whatever its wholesale quantity.
double wholesaleRulePrice(const CartItemModel& line);

/// What a line adds to the published total of its cart: 0 for a reward line (promotion flag
/// true); its discounted line total when it has one, otherwise quantity × the unit price in
/// force (the discounted unit price when there is one, else the wholesale rule) rounded to 8
/// decimals; a product that is not finite counts 0.
double lineValue(const CartItemModel& line);

/// The total, VAT and city tax of `lines`, reward lines included (they add 0 to the total and
/// their taxes to the tax sums): the total is the sum of lineValue, rounded to 8 decimals only when no line has a discounted line total; the tax
/// sums (per-unit tax × quantity) are always rounded to 8 decimals.
CartTotals calculateTotals(const QList<CartItemModel>& lines);

/// A copy of `line` priced by a quantity edit: the item's wholesale price when the item has a
/// wholesale quantity above 0 and a wholesale price, and the line's quantity reaches that
/// quantity; otherwise the item's price, or the line's own price when the item has none.
CartItemModel applyWholesalePrice(const CartItemModel& line);

/// Splits the VAT-inclusive unit price of `line` into its per-unit VAT and city tax, in place.
/// Only while the POS is linked to the e-receipt system (`info` present and
/// `isVatpsConnected`); otherwise the line stays as it is. VAT applies when the company pays it
/// and the item is "has_vat"; city tax when the company pays it and either the activity is
/// "HOTEL" or "SERVICE" or the item is city-taxable. The unit price is the wholesale-rule price,
/// or the discounted unit price when the line has a discounted total. Each step is rounded to
/// 8 decimals.
void calculateItemTax(CartItemModel& line, const std::optional<InfoModel>& info);

/// `line` without the results of the server's discount calculation (discounted unit price,
/// discounted line total, discount amount): a line whose quantity or price changed counts
/// quantity × price again until the server prices it anew. True in `hadDiscount` when there
/// was anything to clear.
CartItemModel withoutServerDiscount(CartItemModel line, bool* hadDiscount = nullptr);

/// Whether the POS activity is one of the table-served company modes, "HOTEL" or "SERVICE".
bool isCompanyServiceActivity(const QString& posActivity);

/// Whether the POS activity keeps its open table carts in the held-cart box "temp_cart", to
/// rebuild them after a restart: the table-served modes "HOTEL" and "SERVICE", and the
/// restaurant "CAFE".
bool keepsHeldTableCarts(const QString& posActivity);

} // namespace CartPricing

} // namespace zarv
