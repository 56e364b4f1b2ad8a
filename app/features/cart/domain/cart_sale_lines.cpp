// The sale lines of a cart for the sale's upload record: CartState::getAllItemLines.
#include "features/cart/domain/cart_state.h"

#include "utilities/format.h"

namespace zarv {

namespace {

namespace sale_lines {

using NumberUtils::roundToDecimals;

/// The sale line of one cart line. U is the unit price of the line amount (the wholesale
/// price when it applies, else the discounted price, else the price); U0 is the same without
/// the discounted price. An item whose wholesale price is absent or 0 sells at the line's
/// price from any quantity.
LinesModel saleLineOf(const CartItemModel& line)
{
    const ItemModel* item = line.item.get();
    const bool wholesale = line.wholesalePriceApplies();
    const double unitPrice = wholesale ? *item->wholeSalePrice : line.discountedPrice.value_or(line.price);
    const double undiscountedUnitPrice = wholesale ? *item->wholeSalePrice : line.price;

    LinesModel sale;
    sale.quantity = roundToDecimals(line.quantity);
    sale.unitPrice = roundToDecimals(unitPrice - line.vat - line.cityTax);
    sale.vat = roundToDecimals(line.vat);
    sale.capitalTax = roundToDecimals(line.cityTax);
    sale.totalPrice = roundToDecimals(line.discountedTotalPrice ? *line.discountedTotalPrice
                                                                : roundToDecimals(line.quantity * unitPrice));
    sale.totalPriceUndiscounted =
        roundToDecimals(line.fixedAmount > 0.0 ? line.fixedAmount : roundToDecimals(line.quantity * undiscountedUnitPrice));
    sale.status = line.status;
    if (line.discountAmount)
        sale.discountAmount = roundToDecimals(*line.discountAmount);
    sale.unitPriceUnDiscounted = roundToDecimals(undiscountedUnitPrice);
    sale.isPromotionItem = line.isPromotionItem;
    if (item) {
        sale.pk = item->pk;
        sale.name = item->name;
        sale.barcode = item->barcode;
        sale.code = item->code;
        sale.barcodeType = item->getBarcodeType();
        sale.classificationCode = item->publicInventoryCategoryCode;
        if (item->taxProductCode)
            sale.taxProductCode = item->taxProductCode->value;
        sale.decNo = item->decNo;
        sale.itemNo = item->itemNo;
        sale.stockQr = item->stockQr;
        sale.vatType = item->vatType;
    } else {
        sale.barcodeType = QStringLiteral("UNDEFINED");
    }
    return sale;
}

} // namespace sale_lines

} // namespace

QList<LinesModel> CartState::getAllItemLines() const
{
    QList<LinesModel> lines;
    lines.reserve(items.size());
    for (const CartItemModel& line : items)
        lines.append(sale_lines::saleLineOf(line));
    return lines;
}

} // namespace zarv
