/*
 * Prices a cart line from its quantity, its own prices and its item's wholesale terms, and makes
 * changed copies of it. Both amount and getCurrentPrice ask wholesalePriceApplies, but they rank
 * the discounted price differently. JSON, equality and hash go to the shared record helpers.
 */
#include "foundation/records/sale/cart_item_model.h"

#include "utilities/money.h"

namespace zarv {

bool CartItemModel::wholesalePriceApplies() const
{
    if (!item)
        return false;
    const double wholesaleQty = item->wholeSaleQty.value_or(0.0);
    const double wholesalePrice = item->wholeSalePrice.value_or(0.0);
    return wholesaleQty != 0.0 && quantity >= wholesaleQty && wholesalePrice != 0.0;
}

double CartItemModel::amount() const
{
    double unitPrice = discountedPrice.value_or(price);
    // True implies an item with a wholesale price, so both dereferences hold. It overrides a
    // discount: 12 units at wholesale 4.5 give 54.
    if (wholesalePriceApplies())
        unitPrice = *item->wholeSalePrice;
    return roundHalfAwayFromZero(quantity * unitPrice, 8);
}

double CartItemModel::getCurrentPrice(MainPrice mainPrice) const
{
    if (discountedPrice && mainPrice == MainPrice::notNeeded)
        return *discountedPrice;
    if (wholesalePriceApplies())
        return *item->wholeSalePrice;
    return price;
}

CartItemModel CartItemModel::copyWith(const Changes& changes) const
{
    CartItemModel copy = *this;
    copy.quantity = changes.quantity.value_or(quantity);
    copy.price = changes.price.value_or(price);
    copy.status = changes.status.value_or(status);
    // Tests presence, not the value: false replaces true, but an empty change cannot clear the
    // flag.
    if (changes.isPromotionItem)
        copy.isPromotionItem = changes.isPromotionItem;
    return copy;
}

nlohmann::ordered_json CartItemModel::toJson() const
{
    return records::writeJson(*this);
}

bool CartItemModel::operator==(const CartItemModel& other) const
{
    return records::equal(*this, other);
}

size_t CartItemModel::recordHash(size_t seed) const
{
    return records::hash(*this, seed);
}

} // namespace zarv
