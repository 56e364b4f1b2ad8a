/*
 * Copies the open cart line by line into the flat record the customer display draws. The record is
 * built locally and returned only when complete, so an exception halfway gives the empty record,
 * never part of a cart.
 */
#include "features/customer_display/domain/cart_data_converter.h"

namespace zarv::CartDataConverter {

CartData fromCartProvider(const CartState& cart)
{
    try {
        CartData data;
        data.items.reserve(cart.items.size());
        for (const CartItemModel& line : cart.items) {
            CartItem item;
            const bool named = line.item && line.item->name && !line.item->name->isEmpty();
            item.name = named ? *line.item->name : QStringLiteral("Unknown Item");
            item.quantity = line.quantity;
            item.price = line.price;
            item.total = line.amount();
            data.items.append(item);
        }
        data.total = cart.totalAmount;
        return data;
    } catch (...) {
        return CartData{};
    }
}

} // namespace zarv::CartDataConverter
