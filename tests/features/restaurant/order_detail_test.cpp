// The order detail dialog: the rows of a booking and of a paid order, the end time, the
// lines with their own amounts, and the item abbreviations.
#include "features/restaurant/domain/order_entry.h"
#include "features/restaurant/presentation/orders/qir_order_info_dialog.h"

#include "support/kit_driver.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace zarv::restaurant {

using namespace zarv::test;

namespace {

// Takes the labels alone, so one comparison checks which rows exist and in what order; the values
// are then checked by index.
QStringList labelsOf(const QList<QPair<QString, QString>>& rows)
{
    QStringList out;
    for (const auto& row : rows)
        out << row.first;
    return out;
}

// Sets the same price on the shared item and on the line. An empty name is allowed and makes the
// line of an unnamed item.
CartItemModel lineOf(const QString& name, double price, double quantity)
{
    auto item = std::make_shared<ItemModel>();
    item->name = name;
    item->price = price;
    CartItemModel line;
    line.item = item;
    line.price = price;
    line.quantity = quantity;
    return line;
}

} // namespace

// The booking carries one line on purpose, to show that the dialog leaves it out. Guests, waiter
// and table are not set, so the guest count reads 0 and the waiter falls back to the text for
// unknown.
TEST(OrderDetail, ABookingShowsItsGuestsAndNoLines)
{
    zarv::RestaurantOrder booking;
    booking.status = QStringLiteral("scheduled");
    booking.orderedDate = DateTime::local(2025, 1, 5, 8, 0, 0);
    booking.endDate = DateTime::local(2025, 1, 5, 9, 5, 0);
    booking.items.append(lineOf(QStringLiteral("Сүү"), 1000, 1));
    const QirOrderInfoDialog dialog(booking);
    EXPECT_EQ(labelsOf(dialog.detailRows()), (QStringList{"Цаг", "Дуусах цаг", "Хүний тоо", "Зөөгч", "Ширээ", "Захиалгын төрөл"}));
    // The day is written without a leading zero, while hour and minute are padded: 5 January at
    // 9:05 becomes "5 Jan, 09:05".
    EXPECT_EQ(dialog.detailRows()[1].second, QStringLiteral("5 Jan, 09:05 GMT+8"));
    EXPECT_EQ(dialog.detailRows()[2].second, QStringLiteral("0"));
    EXPECT_EQ(dialog.detailRows()[3].second, QStringLiteral("Тодорхойгүй"));
    EXPECT_TRUE(dialog.findChildren<QWidget*>(QStringLiteral("orderDetailLine")).isEmpty());
}

// The first line is 3000 × 2.5 = 7500 and the second 0 × 1 = 0, which together give the order's
// total of 7500. Unlike the booking, this order shows a notes row and neither an end time nor a
// guest count.
TEST(OrderDetail, APaidOrderListsItsLinesWithTheirOwnAmounts)
{
    zarv::RestaurantOrder paid;
    paid.status = QStringLiteral("paid");
    paid.type = QStringLiteral("takeaway");
    paid.orderedDate = DateTime::local(2025, 1, 5, 8, 0, 0);
    paid.notes = QStringLiteral("Халуун");
    paid.items = {lineOf(QStringLiteral("хуушуур боов"), 3000, 2.5), lineOf(QString(), 0, 1)};
    paid.totalAmount = 7500;
    TableHiveModel table;
    table.name = QStringLiteral("VIP 2");
    table.waiter = KeyValuePair{QStringLiteral("12"), QStringLiteral("Болд")};
    paid.table = table;
    KitWindow window;
    auto* dialog = window.place(new QirOrderInfoDialog(paid), QSize(560, 640));

    EXPECT_EQ(labelsOf(dialog->detailRows()), (QStringList{"Цаг", "Тэмдэглэл", "Зөөгч", "Ширээ", "Захиалгын төрөл"}));
    EXPECT_EQ(dialog->detailRows()[2].second, QStringLiteral("Болд"));
    EXPECT_EQ(dialog->detailRows()[4].second, QStringLiteral("Авч явах"));
    // Names and amounts are two separate lists matched by index, which works because findChildren
    // keeps the order of the children.
    const QList<QLabel*> names = dialog->findChildren<QLabel*>(QStringLiteral("orderDetailLineName"));
    const QList<QLabel*> amounts = dialog->findChildren<QLabel*>(QStringLiteral("orderDetailLineAmount"));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0]->text(), QStringLiteral("хуушуур боов × 2.50"));
    EXPECT_EQ(amounts[0]->text(), QStringLiteral("7,500.00₮")) << "the line's own amount, adding up to the total";
    // An item without a name gets a fallback text. A whole quantity is written without decimals
    // (1), a fractional one with two (2.50).
    EXPECT_EQ(names[1]->text(), QStringLiteral("Тодорхойгүй бараа × 1"));
    EXPECT_EQ(amounts[1]->text(), QStringLiteral("0.00₮"));
    EXPECT_EQ(labelText(dialog, QStringLiteral("orderDetailTotal")), QStringLiteral("7,500.00₮"));
    EXPECT_EQ(labelText(dialog, QStringLiteral("orderDetailStatus")), QStringLiteral("Төлбөр төлөгдсөн"));
    saveScreenshot(*dialog, QStringLiteral("order_detail"));
}

// Two words give the first letter of each and a single word gives its first two letters, in upper
// case: "хуушуур боов" becomes "ХБ" and "сүү" becomes "СҮ". Spaces at the ends or doubled in the
// middle do not count as words, a one-letter name gives one letter, and a blank name gives "?".
TEST(OrderDetail, Abbreviations)
{
    const struct {
        const char* name;
        const char* abbreviation;
    } cases[] = {{"сүү", "СҮ"}, {"хуушуур боов", "ХБ"}, {"  ", "?"}, {"", "?"}, {"ц", "Ц"}, {" цай  сүүтэй ", "ЦС"}};
    for (const auto& c : cases)
        EXPECT_EQ(itemAbbreviation(QString::fromUtf8(c.name)), QString::fromUtf8(c.abbreviation)) << c.name;
}

} // namespace zarv::restaurant
