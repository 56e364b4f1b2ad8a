#pragma once

#include "features/printing/domain/print_rows.h"
#include "foundation/records/sale/temp_cart_model.h"

#include <QString>

namespace zarv {

/// The restaurant documents are 600 px wide with 10 px of margin.
inline constexpr double kRestaurantBillWidth = 600;

/// The unit price and line total of a bill line by the wholesale rule: the line's price and
/// quantity × its discounted unit price (else its price) while the item has no wholesale
/// quantity, the line is below it, or the item has no wholesale price; otherwise the item's
/// wholesale price and quantity × that price. The total is rounded to 8 decimals.
struct BillLineAmounts {
    double unitPrice = 0;
    double total = 0;
};
BillLineAmounts billLineAmounts(const CartItemModel& line);

/// What the heading shows besides the cart.
struct RestaurantBillContext {
    QString tableName{};
    /// The heading; empty when absent.
    QString title{};
    /// The print time as "yyyy-MM-dd HH:mm:ss".
    QString printedAt{};
};

/// The order ticket (`isPreview` false: the draft lines with their quantities, and the note)
/// or the bill (`isPreview` true: every line with quantity, unit price and total, then the
/// VAT and the total) of a table's print cart.
PrintBlock restaurantBillBlock(const TempCartModel& cart, const RestaurantBillContext& context, bool isPreview);

} // namespace zarv
