/*
 * Lays out a restaurant table's print cart as rows for the printer, in one of two forms chosen by
 * a flag. The order ticket lists the draft lines and the cart's note and returns early; the bill
 * lists the lines with their prices and ends with VAT and total. Line amounts follow the wholesale
 * rule in `billLineAmounts`, while VAT and total are asked of the cart and not summed from the
 * printed rows.
 */
#include "features/printing/domain/restaurant_bill_layout.h"

#include "features/printing/domain/receipt_layout.h"
#include "utilities/format.h"
#include "utilities/money.h"
#include "utilities/qir_utils.h"

namespace zarv {

namespace {

const PrintTextStyle kText{.px = 25, .weight = 700};

QString grouped(double value)
{
    return decimalText(value, 0, DigitGrouping::thousands);
}

// Gives every cell the same flex, so no column is favoured whether a row has two cells or three.
PrintRow columns(const QList<QPair<QString, PrintAlign>>& cells)
{
    PrintRow row;
    for (const auto& [text, align] : cells)
        row.cells.append(PrintCell{.text = text, .style = kText, .align = align, .flex = 1});
    return row;
}

// A line without an item or a name gives an empty text, so its row still appears with its
// quantity.
QString itemName(const CartItemModel& line)
{
    return line.item ? line.item->name.value_or(QString()) : QString();
}

} // namespace

BillLineAmounts billLineAmounts(const CartItemModel& line)
{
    // A missing item or field becomes 0, which the test below reads as "no wholesale offer".
    const double wholesaleQty = line.item ? line.item->wholeSaleQty.value_or(0) : 0;
    const double wholesalePrice = line.item ? line.item->wholeSalePrice.value_or(0) : 0;
    // An item with a wholesale quantity but no wholesale price sells at its regular price.
    const bool regular = wholesaleQty == 0 || line.quantity < wholesaleQty || wholesalePrice == 0;
    // With price 1000, discounted price 900 and wholesale price 800 from 10 pieces, 9 pieces give
    // {1000, 8100} and 10 pieces give {800, 8000}. The unit price returned here is the
    // undiscounted one, so a discount shows only in the total; the wholesale branch ignores the
    // discounted price.
    if (regular)
        return {line.price, NumberUtils::roundToDecimals(line.quantity * line.discountedPrice.value_or(line.price))};
    return {wholesalePrice, NumberUtils::roundToDecimals(line.quantity * wholesalePrice)};
}

PrintBlock restaurantBillBlock(const TempCartModel& cart, const RestaurantBillContext& context, bool isPreview)
{
    PrintBlock block;
    block.width = kRestaurantBillWidth;
    block.margin = 10;
    block.sideMargin = kReceiptSideMargin;
    QList<PrintRow>& rows = block.rows;
    rows.append(PrintRow::text(context.title, kText, PrintAlign::centre));
    rows.append(columns({{QStringLiteral("Ширээ: ") + context.tableName, PrintAlign::left},
                         {QStringLiteral("Захиалга: ") + cart.billNo, PrintAlign::left}}));
    rows.append(PrintRow::text(QStringLiteral("Огноо: ") + context.printedAt, kText));
    rows.append(PrintRow::space(10));
    const QList<CartItemModel> lines = cart.lines();
    if (!isPreview) {
        rows.append(columns({{QStringLiteral("Нэр"), PrintAlign::left}, {QStringLiteral("Тоо/ширхэг"), PrintAlign::right}}));
        rows.append(PrintRow::space(6));
        rows.append(PrintRow::ruled(PrintRule::c));
        rows.append(PrintRow::space(6));
        for (const CartItemModel& line : lines) {
            // Lines in another status are left out. With no draft line the column heading and its
            // rule still print.
            if (line.status != QLatin1String("status_draft"))
                continue;
            rows.append(columns({{itemName(line), PrintAlign::left},
                                 {QStringLiteral("x ") + QirUtils::quantity(line.quantity), PrintAlign::right}}));
        }
        // Trimmed before the test, so a note of blanks alone adds no row.
        if (const QString notes = cart.notes.value_or(QString()).trimmed(); !notes.isEmpty())
            rows.append(PrintRow::text(QStringLiteral("Талбар: ") + notes, kText));
        return block;
    }
    rows.append(columns({{QStringLiteral("Нэр"), PrintAlign::left},
                         {QStringLiteral("Тоо/Нэгж"), PrintAlign::left},
                         {QStringLiteral("Нийт"), PrintAlign::right}}));
    rows.append(PrintRow::space(6));
    rows.append(PrintRow::ruled(PrintRule::c));
    rows.append(PrintRow::space(6));
    // No status filter here, unlike the ticket above.
    for (const CartItemModel& line : lines) {
        const BillLineAmounts amounts = billLineAmounts(line);
        rows.append(columns({{itemName(line), PrintAlign::left},
                             {QirUtils::quantity(line.quantity) + QStringLiteral(" x ") + grouped(amounts.unitPrice),
                              PrintAlign::left},
                             {grouped(amounts.total), PrintAlign::right}}));
    }
    rows.append(PrintRow::space(6));
    rows.append(PrintRow::ruled(PrintRule::c));
    rows.append(PrintRow::space(6));
    rows.append(PrintRow::text(QStringLiteral("НӨАТ: ") + Format::formatCurrency(cart.calculateTotalVat()), kText));
    rows.append(PrintRow::text(QStringLiteral("Нийт дүн: ") + Format::formatCurrency(cart.calculateTotal()), kText));
    return block;
}

} // namespace zarv
