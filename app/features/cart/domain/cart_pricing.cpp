/*
 * Holds the price and tax arithmetic of cart lines, as functions without state of their own. A
 * line's value comes from the reward flag, then the server's discounted total, then quantity times
 * unit price, and calculateTotals sums these with the per-unit taxes. Those taxes must already be
 * on the lines: calculateItemTax puts them there, and has to run again after a price change for
 * the sums to follow.
 */
#include "features/cart/domain/cart_pricing.h"

#include "utilities/format.h"

namespace zarv::CartPricing {

double wholesaleRulePrice(const CartItemModel& line)
{
    // Dereferences the item and its wholesale price unchecked, so wholesalePriceApplies may answer
    // true only when both are present.
    return line.wholesalePriceApplies() ? *line.item->wholeSalePrice : line.price;
}

double lineValue(const CartItemModel& line)
{
    // A reward is given, never charged, whatever the wholesale rule would make of its quantity.
    if (line.isPromotionItem == true)
        return 0.0;
    if (line.discountedTotalPrice)
        return *line.discountedTotalPrice;
    return NumberUtils::roundToDecimals(line.quantity * line.getCurrentPrice());
}

CartTotals calculateTotals(const QList<CartItemModel>& lines)
{
    CartTotals totals;
    bool discounted = false;
    for (const CartItemModel& line : lines) {
        discounted = discounted || line.discountedTotalPrice.has_value();
        totals.total += lineValue(line);
        // Line taxes are per unit: a VAT of 100 on a quantity of 3 adds 300.
        totals.vat += line.vat * line.quantity;
        totals.cityTax += line.cityTax * line.quantity;
    }
    if (!discounted)
        totals.total = NumberUtils::roundToDecimals(totals.total);
    totals.vat = NumberUtils::roundToDecimals(totals.vat);
    totals.cityTax = NumberUtils::roundToDecimals(totals.cityTax);
    return totals;
}

CartItemModel applyWholesalePrice(const CartItemModel& line)
{
    CartItemModel priced = line;
    const ItemModel* item = line.item.get();
    const double wholesaleQty = item ? item->wholeSaleQty.value_or(0.0) : 0.0;
    const double wholesalePrice = item ? item->wholeSalePrice.value_or(0.0) : 0.0;
    // With a price of 1000 and a wholesale price of 900 from 10 pieces, 10 cost 900 each and 9
    // cost 1000. Falling back to the item's price also undoes a wholesale price left on the line
    // by a larger quantity.
    if (wholesaleQty > 0.0 && wholesalePrice != 0.0 && line.quantity >= wholesaleQty)
        priced.price = wholesalePrice;
    else
        priced.price = item && item->price ? *item->price : line.price;
    return priced;
}

void calculateItemTax(CartItemModel& line, const std::optional<InfoModel>& info)
{
    if (!info || !info->isVatpsConnected || !line.item)
        return;
    const ItemModel& item = *line.item;
    const bool vatApplies = info->companyIsVatPayer && item.vatType == QLatin1String("has_vat");
    const bool cityTaxApplies =
        info->isCapitalTaxPayer && (isCompanyServiceActivity(info->posActivity) || item.isCapitalTaxable == true);

    const double rulePrice = wholesaleRulePrice(line);
    // The discounted unit price counts only beside a discounted total; if it is missing, the rule
    // price stands in.
    const double price = line.discountedTotalPrice ? line.discountedPrice.value_or(rulePrice) : rulePrice;
    const double vatRate = info->vatRate;
    const double cityRate = info->capitalTaxRate;
    using NumberUtils::roundToDecimals;
    if (vatApplies && cityTaxApplies) {
        // `base` is one percent of the net price, so multiplying by a rate gives the tax. At 11200
        // with rates 10 and 2: 11200 × 100 / 112 = 10000, base 100, VAT 1000, city tax 200.
        const double base = roundToDecimals(((price * 100.0) / (100.0 + vatRate + cityRate)) / 100.0);
        line.vat = roundToDecimals(base * vatRate);
        line.cityTax = roundToDecimals(base * cityRate);
    } else if (vatApplies) {
        line.vat = roundToDecimals(((price * 100.0) / (100.0 + vatRate)) / 100.0 * vatRate);
        line.cityTax = 0.0;
    } else if (cityTaxApplies) {
        line.vat = 0.0;
        line.cityTax = roundToDecimals(((price * 100.0) / (100.0 + cityRate)) / 100.0 * cityRate);
    } else {
        // Zeros are written so that taxes from an earlier calculation do not stay on the line.
        line.vat = 0.0;
        line.cityTax = 0.0;
    }
}

CartItemModel withoutServerDiscount(CartItemModel line, bool* hadDiscount)
{
    // Tests presence, not value: a stored discount of 0 counts as one.
    const bool had = line.discountedPrice || line.discountedTotalPrice || line.discountAmount;
    line.discountedPrice.reset();
    line.discountedTotalPrice.reset();
    line.discountAmount.reset();
    if (hadDiscount)
        *hadDiscount = had;
    return line;
}

bool isCompanyServiceActivity(const QString& posActivity)
{
    return posActivity == QLatin1String("HOTEL") || posActivity == QLatin1String("SERVICE");
}

bool keepsHeldTableCarts(const QString& posActivity)
{
    // "CAFE" holds carts without being a service activity, so its city tax still depends on the
    // item.
    return isCompanyServiceActivity(posActivity) || posActivity == QLatin1String("CAFE");
}

} // namespace zarv::CartPricing
