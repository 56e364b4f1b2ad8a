#include "features/sale/sale_feature.h"

#include "features/sale/presentation/elided_label.h"
#include "foundation/records/catalogue/discount_promotion_item.h"
#include "utilities/app_paths.h"
#include "utilities/clock.h"
#include "utilities/qir_utils.h"

#include "features/cart/cart_fixture.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace zarv;
using namespace zarv::test;

namespace {

// Builds an item of type product. A null unit leaves uomName unset, which differs from an empty
// name, and an absent stock is passed on as absent. Tests that need a service or wholesale terms
// change the returned copy.
ItemModel product(const char* name, std::optional<Number> stock, const char* unit, double price)
{
    ItemModel item;
    item.pk = QStringLiteral("p-") + QString::fromUtf8(name);
    item.name = QString::fromUtf8(name);
    item.itemTypeKey = QStringLiteral("product");
    item.totalQty = stock;
    if (unit)
        item.uomName = QString::fromUtf8(unit);
    item.price = price;
    return item;
}

QString textOf(const QWidget& in, const char* name)
{
    const auto* label = in.findChild<QLabel*>(QString::fromLatin1(name));
    if (!label)
        return QStringLiteral("<none>");
    if (const auto* elided = qobject_cast<const ElidedLabel*>(label))
        return elided->fullText();
    return label->text();
}

// Finds the title by its plainText property instead of by object name. property() gives an invalid
// QVariant for a name that was never set, so widgets without it are passed over.
QString plainTitle(const QirLibraryItemData& row)
{
    for (const QWidget* w : row.findChildren<QWidget*>())
        if (w->property("plainText").isValid())
            return w->property("plainText").toString();
    return QStringLiteral("<none>");
}

// Sets the asset directory before each test body runs, so it is in place when the first row or
// tile is built.
class LibraryRowsTest : public ::testing::Test {
protected:
    LibraryRowsTest() { AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR)); }
};

} // namespace

TEST(ItemDisplayTextTest, UnitsStockPricesAndNames)
{
    using namespace ItemDisplayText;
    // Units of one or two letters stay whole, while the longer ones here shrink to their first
    // letter. A missing unit and an empty one both give an empty string.
    EXPECT_EQ(shortUomName(QStringLiteral("кг")), QStringLiteral("кг"));
    EXPECT_EQ(shortUomName(QStringLiteral("ширхэг")), QStringLiteral("ш"));
    EXPECT_EQ(shortUomName(QStringLiteral("литр")), QStringLiteral("л"));
    EXPECT_EQ(shortUomName(QStringLiteral("м")), QStringLiteral("м"));
    EXPECT_EQ(shortUomName(std::nullopt), QString());
    EXPECT_EQ(shortUomName(QString()), QString());

    // The stored figure keeps a decimal even for whole numbers, so 5 becomes "5.0", and missing
    // stock reads as "0.0".
    EXPECT_EQ(storedStockFigure(Number(5)), QStringLiteral("5.0"));
    EXPECT_EQ(storedStockFigure(Number(2.5)), QStringLiteral("2.5"));
    EXPECT_EQ(storedStockFigure(std::nullopt), QStringLiteral("0.0"));

    // The pill drops the fraction, 2.5 becoming 2, whereas tileQuantity keeps 2.5 and writes 12
    // without a decimal.
    EXPECT_EQ(wholesalePill(2.5), QStringLiteral("2ш+"));
    EXPECT_EQ(wholesalePill(10), QStringLiteral("10ш+"));
    EXPECT_EQ(tileQuantity(12), QStringLiteral("12"));
    EXPECT_EQ(tileQuantity(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(tileQuantity(-3), QStringLiteral("-3"));
    // Tile prices round to whole units with halves going away from zero: 2.5 gives 3 and -2.5
    // gives -3. Rounding halves to even would give 2 and -2.
    EXPECT_EQ(tilePrice(1500), QStringLiteral("1500₮"));
    EXPECT_EQ(tilePrice(1234567.5), QStringLiteral("1234568₮"));
    EXPECT_EQ(tilePrice(2.5), QStringLiteral("3₮"));
    EXPECT_EQ(tilePrice(-2.5), QStringLiteral("-3₮"));

    // The space after the code is written even without a phone. With one, the separator adds its
    // own space, which makes two before the bar.
    EXPECT_EQ(contactLine(QStringLiteral("C01"), std::nullopt), QStringLiteral("Код: C01 "));
    EXPECT_EQ(contactLine(QStringLiteral("C01"), QString()), QStringLiteral("Код: C01 "));
    EXPECT_EQ(contactLine(QStringLiteral("C01"), QStringLiteral("99112233")), QStringLiteral("Код: C01  | 99112233"));
}

TEST(ItemDisplayTextTest, CustomerDisplayNames)
{
    struct Case {
        const char* name;
        std::optional<bool> isPerson;
        std::optional<bool> isForeign;
        const char* shown;
    };
    // The last name is shown only when the customer is known to be a person. It comes first unless
    // the person is marked foreign, and an unset foreign flag counts as not foreign. For an
    // organisation the foreign flag changes nothing.
    const Case cases[] = {
        {"a person", true, false, "Дорж Бат"},
        {"a person, foreign not said", true, std::nullopt, "Дорж Бат"},
        {"a foreign person", true, true, "Бат Дорж"},
        {"an organisation", false, true, "Бат"},
        {"kind not said", std::nullopt, std::nullopt, "Бат"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PosCustomerModel customer;
        customer.name = QStringLiteral("Бат");
        customer.lastName = QStringLiteral("Дорж");
        customer.isPerson = c.isPerson;
        customer.isForeign = c.isForeign;
        EXPECT_EQ(ItemDisplayText::customerDisplayName(customer), QString::fromUtf8(c.shown));
    }
}

TEST_F(LibraryRowsTest, CatalogueRowsShowStockSuffixWholesaleAndPrice)
{
    struct Case {
        const char* name;
        ItemModel item;
        const char* title;
        // The defaults make a case that names no pill or wholesale price assert that those labels
        // are absent.
        const char* pill = "<none>";
        const char* wholesalePrice = "<none>";
    };
    ItemModel milk = product("Сүү", Number(5), "ширхэг", 1500);
    ItemModel flour = product("Гурил", Number(2.5), "кг", 3200);
    flour.description = QStringLiteral("25кг шуудай");
    ItemModel noUnit = product("Давс", Number(5), nullptr, 500);
    // The service has both stock and a unit, so its bare title can only be due to the item type.
    ItemModel haircut = product("Үс засалт", Number(3), "ширхэг", 20000);
    haircut.itemTypeKey = QStringLiteral("service");
    // The unit is the litre, yet the pill reads "2ш+": its suffix does not follow the item's unit,
    // and 2.5 loses its fraction.
    ItemModel bulk = product("Ус", Number(40), "литр", 1000);
    bulk.wholeSaleQty = 2.5;
    bulk.wholeSalePrice = 900;
    // Missing stock shows as "0.0". A wholesale price of 0 removes the price label but leaves the
    // pill, unlike on a product tile.
    ItemModel pillOnly = product("Талх", std::nullopt, "ширхэг", 2000);
    pillOnly.wholeSaleQty = 10;
    pillOnly.wholeSalePrice = 0;
    const Case cases[] = {
        {"a product", milk, "Сүү (5.0 ш)"},
        {"two-letter unit and a description", flour, "Гурил (2.5 кг) - 25кг шуудай"},
        {"no unit keeps the space", noUnit, "Давс (5.0 )"},
        {"a service has no suffix", haircut, "Үс засалт"},
        {"wholesale quantity and price", bulk, "Ус (40.0 л)", "2ш+", "900₮"},
        {"wholesale price 0: the pill alone", pillOnly, "Талх (0.0 ш)", "10ш+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QirLibraryItemData row(ItemData::fromItem(c.item));
        EXPECT_EQ(plainTitle(row), QString::fromUtf8(c.title));
        EXPECT_EQ(textOf(row, "itemWholesalePill"), QString::fromUtf8(c.pill));
        EXPECT_EQ(textOf(row, "itemWholesalePrice"), QString::fromUtf8(c.wholesalePrice));
        // The expected price comes from the shared currency formatter, so this checks which price
        // the row shows and not how it is written.
        EXPECT_EQ(textOf(row, "itemPrice"), QirUtils::currency(c.item.price));
        EXPECT_NE(row.findChild<QWidget*>(QStringLiteral("itemArrow")), nullptr);
        EXPECT_EQ(row.height(), 60);
        // The name holds no part of the item, so it is the same for each row in the table.
        EXPECT_EQ(row.objectName(), QStringLiteral("qir_library_item_data_button_library_list_item"));
    }
}

TEST_F(LibraryRowsTest, CategoryUnitAndPromotionRows)
{
    ItemCategoryModel drinks;
    drinks.name = QStringLiteral("Ундаа");
    QirLibraryItemData bare(ItemData::fromCategory(drinks));
    EXPECT_EQ(plainTitle(bare), QStringLiteral("Ундаа"));
    EXPECT_FALSE(bare.data().hasLeading());
    // The cast asks whether a tap handler is set; a category row built without one must hold an
    // empty function.
    EXPECT_FALSE(static_cast<bool>(bare.data().onTap()));
    drinks.description = QStringLiteral("хүйтэн");
    // The temporary row lives until the end of the full expression, long enough for plainTitle to
    // return its own string.
    EXPECT_EQ(plainTitle(QirLibraryItemData(ItemData::fromCategory(drinks))), QStringLiteral("Ундаа (хүйтэн)"));
    UomModel kg;
    kg.name = QStringLiteral("кг");
    EXPECT_EQ(plainTitle(QirLibraryItemData(ItemData::fromUnit(kg))), QStringLiteral("кг"));

    struct Case {
        const char* name;
        std::optional<KeyValuePair> reward;
        std::optional<QString> start;
        std::optional<QString> end;
        const char* title;
        const char* icon;
        const char* value;
    };
    const Case cases[] = {
        {"a discount", KeyValuePair{.key = QStringLiteral("discount"), .value = QStringLiteral("Хямдрал")},
         QStringLiteral("2025-01-01"), QStringLiteral("2025-02-01"), "Шинэ жил (2025-01-01 - 2025-02-01)",
         "assets/icons/coupon.png", "Хямдрал"},
        {"a free product, start date only", KeyValuePair{.key = QStringLiteral("free_product"), .value = std::nullopt},
         QStringLiteral("2025-01-01"), std::nullopt, "Шинэ жил", "assets/icons/box.png", ""},
        {"no reward kind", std::nullopt, std::nullopt, std::nullopt, "Шинэ жил", "assets/icons/file.png", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscountPromotionItem promotion;
        promotion.name = QStringLiteral("Шинэ жил");
        promotion.rewardType = c.reward;
        promotion.startDate = c.start;
        promotion.endDate = c.end;
        // Declared before the row whose handler refers to it, so it outlives the row. It starts at
        // 0 for each case.
        int taps = 0;
        QirLibraryItemData row(ItemData::fromDiscount(promotion, [&] { ++taps; }));
        EXPECT_EQ(plainTitle(row), QString::fromUtf8(c.title));
        const auto* icon = row.findChild<QLabel*>(QStringLiteral("discountIcon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->property("iconPath").toString(), QString::fromUtf8(c.icon));
        EXPECT_EQ(textOf(row, "itemValue"), QString::fromUtf8(c.value));
        // The row is given a size first so that the click at (200, 30) falls inside it.
        row.resize(400, 60);
        QTest::mouseClick(&row, Qt::LeftButton, Qt::NoModifier, QPoint(200, 30));
        EXPECT_EQ(taps, 1);
    }
}

TEST_F(LibraryRowsTest, ProductTileNumbers)
{
    struct Case {
        const char* name;
        ItemModel item;
        const char* stock;
        const char* price;
        const char* pill = "<none>";
        const char* wholesalePrice = "<none>";
    };
    ItemModel milk = product("Сүү", Number(5), "ширхэг", 1500);
    // Both prices end in a half to show the rounding: 1000.5 becomes 1001₮ and 899.5 becomes 900₮.
    // The quantity 2.5 keeps its fraction in the tile's pill, where a library row would show 2.
    ItemModel bulk = product("Ус", Number(12), "литр", 1000.5);
    bulk.wholeSaleQty = 2.5;
    bulk.wholeSalePrice = 899.5;
    // On a tile a wholesale price of 0 hides the pill together with the price. Missing stock shows
    // as 0.
    ItemModel pillOnly = product("Талх", std::nullopt, "ширхэг", 2000);
    pillOnly.wholeSaleQty = 10;
    pillOnly.wholeSalePrice = 0;
    // Unlike the title of a library row, a tile shows the stock of a service too.
    ItemModel haircut = product("Үс засалт", Number(2.5), "ширхэг", 20000);
    haircut.itemTypeKey = QStringLiteral("service");
    const Case cases[] = {
        {"a product", milk, "5ш", "1500₮"},
        {"wholesale", bulk, "12ш", "1001₮", "2.5ш+", "900₮"},
        {"wholesale price 0: no wholesale line", pillOnly, "0ш", "2000₮"},
        {"a service still shows its stock", haircut, "2.5ш", "20000₮"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProductTile tile(c.item, {}, {});
        EXPECT_EQ(textOf(tile, "tileStock"), QString::fromUtf8(c.stock));
        EXPECT_EQ(textOf(tile, "tilePrice"), QString::fromUtf8(c.price));
        EXPECT_EQ(textOf(tile, "tileWholesalePill"), QString::fromUtf8(c.pill));
        EXPECT_EQ(textOf(tile, "tileWholesalePrice"), QString::fromUtf8(c.wholesalePrice));
        EXPECT_EQ(textOf(tile, "tileName"), c.item.name.value_or(QString()));
        EXPECT_EQ(tile.findChild<QLabel*>(QStringLiteral("tileName"))->height(), ProductTile::kNameHeight);
    }
}

TEST_F(LibraryRowsTest, TileTapsAndPlaceholder)
{
    int taps = 0;
    int longPresses = 0;
    ProductTile tile(product("Сүү", Number(5), "ширхэг", 1500), [&] { ++taps; }, [&] { ++longPresses; });
    tile.resize(150, 170);
    tile.show();
    QApplication::processEvents();
    // No time passes between press and release, so the click must count as a tap and leave the
    // long press counter alone.
    QTest::mouseClick(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(75, 60));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(longPresses, 0);
    auto* picture = tile.findChild<NetworkImageView*>(QStringLiteral("tilePicture"));
    ASSERT_NE(picture, nullptr);
    // product() sets no picture, so the tile has nothing to load and shows its placeholder.
    EXPECT_EQ(picture->shown(), NetworkImageView::Shown::placeholder);
}

TEST_F(LibraryRowsTest, TheWholeNameShowsAfterThePointerRests)
{
    // The manual clock is installed before the tile is built, so the hover delay can be checked to
    // the millisecond.
    ManualClock clock;
    ScopedClock installed(clock);
    const QString longName = QStringLiteral("Маш урт нэртэй шоколадтай жигнэмэг");
    ProductTile tile(product("Маш урт нэртэй шоколадтай жигнэмэг", Number(2), "ширхэг", 3450), {}, {});
    tile.resize(150, 170);
    tile.show();
    QApplication::processEvents();
    auto* name = tile.findChild<ElidedLabel*>(QStringLiteral("tileName"));
    ASSERT_NE(name, nullptr);
    EXPECT_NE(name->text(), longName) << "cut to the tile";
    // The enter event is sent straight to the label, which makes the test independent of where the
    // real pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(name, &enter);
    // At 399 ms the tip must still be hidden; one more millisecond reaches the 400 ms delay and
    // shows it.
    clock.advance(std::chrono::milliseconds(399));
    EXPECT_FALSE(QToolTip::isVisible());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), longName);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(name, &leave);
    // Qt hides a tool tip on its own timer, which the manual clock does not drive, so this waits
    // in real time for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
}

TEST_F(LibraryRowsTest, CustomerAndUserRows)
{
    PosCustomerModel bat;
    bat.name = QStringLiteral("Бат");
    bat.lastName = QStringLiteral("Дорж");
    bat.isPerson = true;
    bat.code = QStringLiteral("C01");
    bat.phone = QStringLiteral("99112233");
    int taps = 0;
    QirLibraryCustomer row(bat, [&] { ++taps; }, true);
    EXPECT_EQ(textOf(row, "rowTitle"), QStringLiteral("Дорж Бат"));
    EXPECT_EQ(textOf(row, "rowContact"), QStringLiteral("Код: C01  | 99112233"));
    // The suffix is the customer's name in lower case. The last name is left out of it although
    // the title shows it.
    EXPECT_EQ(row.objectName(), QStringLiteral("qir_library_customer_button_customer_item_бат"));
    row.resize(300, 56);
    QTest::mouseClick(&row, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    EXPECT_EQ(taps, 1);

    UserModel cashier;
    cashier.name = QStringLiteral("Сараа");
    cashier.code = QStringLiteral("U7");
    QirLibraryUser user(cashier, {}, false);
    EXPECT_EQ(textOf(user, "rowTitle"), QStringLiteral("Сараа"));
    // The user has no phone, so the contact line ends with the space that follows the code.
    EXPECT_EQ(textOf(user, "rowContact"), QStringLiteral("Код: U7 "));
    EXPECT_EQ(user.objectName(), QStringLiteral("qir_library_user_button_user_item_сараа"));
}

TEST_F(LibraryRowsTest, OptionButtonsByLayout)
{
    int taps = 0;
    const QirLibraryItemConfig config{QStringLiteral("Бараа"), QStringLiteral("assets/icons/box.svg"), [&] { ++taps; }};
    // The flag picks the layout: true gives the 36 high button, false the 40 high one. Both copies
    // of the config raise the same counter, but only the wide one is clicked.
    QirLibraryOptionItem mobile(config, true);
    QirLibraryOptionItem wide(config, false);
    EXPECT_EQ(mobile.height(), 36);
    EXPECT_EQ(wide.height(), 40);
    EXPECT_EQ(wide.objectName(), QStringLiteral("qir_library_option_item_button_library_option_item_бараа"));
    wide.resize(200, 40);
    QTest::mouseClick(&wide, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    EXPECT_EQ(taps, 1);
}

using CartStockRowTest = CartFixture;

TEST_F(CartStockRowTest, TheCartRowFollowsTheStockInTheCarts)
{
    const auto milk = item({.pk = QStringLiteral("p1"), .stock = Number(12)});
    milk->uomName = QStringLiteral("ширхэг");
    // The row is handed bh() and must follow it by itself: nothing below asks it to refresh
    // between a cart change and the next check.
    QirLibraryItemData row(ItemData::fromItemForCart(*milk, {}, bh()));
    const auto* title = row.findChild<QLabel*>(QStringLiteral("itemTitleText"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("stockSuffix").toString(), QStringLiteral(" (12 ш)"));
    cart().addItem(milk);
    // One unit in the cart leaves 12 - 1 = 11, now written with a decimal. Removing the item
    // brings back the untouched figure, 12 without one.
    EXPECT_EQ(title->property("stockSuffix").toString(), QStringLiteral(" (11.0 ш)"));
    bh().removeItem(*milk);
    EXPECT_EQ(title->property("stockSuffix").toString(), QStringLiteral(" (12 ш)"));
    EXPECT_EQ(row.findChild<QWidget*>(QStringLiteral("itemArrow")), nullptr);
    EXPECT_EQ(row.findChild<QWidget*>(QStringLiteral("itemWholesalePill")), nullptr);

    // Without a unit the figure closes its bracket.
    const auto loose = item({.pk = QStringLiteral("p2"), .stock = Number(10)});
    // With no unit the cart row writes " (10)", while a catalogue row keeps the space before the
    // bracket, as in "Давс (5.0 )".
    loose->uomName.reset();
    QirLibraryItemData bare(ItemData::fromItemForCart(*loose, {}, bh()));
    const auto* bareTitle = bare.findChild<QLabel*>(QStringLiteral("itemTitleText"));
    ASSERT_NE(bareTitle, nullptr);
    EXPECT_EQ(bareTitle->property("stockSuffix").toString(), QStringLiteral(" (10)"));
    cart().addItem(loose);
    EXPECT_EQ(bareTitle->property("stockSuffix").toString(), QStringLiteral(" (9.0)"));
    bh().removeItem(*loose);
}

TEST_F(CartStockRowTest, TheHiddenTestSaleButtonAddsTheFirstLineAgain)
{
    ASSERT_TRUE(QirSaleTestHook::isAvailable()) << "test builds carry the automation hooks";
    // Declared ahead of the hook, which is created on it; the button is then looked up among its
    // children.
    QWidget home;
    const auto milk = item({.pk = QStringLiteral("p1"), .stock = Number(12)});
    QirSaleTestHook* hook = QirSaleTestHook::create(cart(), &home);
    ASSERT_NE(hook, nullptr);
    auto* button = home.findChild<QPushButton*>(QStringLiteral("qir_sale_home_button_test_sale_grid_item"));
    ASSERT_NE(button, nullptr);
    hook->invoke(); // no cart when the home was built
    EXPECT_TRUE(lines().isEmpty());

    cart().addItem(milk);
    // The hook works on a cart it was told to remember, and the earlier invoke() had none. Once it
    // knows this cart, the click adds the first line's item again, raising the quantity from 1 to
    // 2 without a second line.
    hook->rememberSelectedCart();
    button->click();
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines().first().quantity, 2.0);
}

TEST_F(LibraryRowsTest, Screenshots)
{
    QWidget list;
    list.setObjectName(QStringLiteral("rows"));
    list.setStyleSheet(QStringLiteral("#rows{background:white;}"));
    list.resize(520, 420);
    auto* column = new QVBoxLayout(&list);
    ItemModel milk = product("Сүү", Number(5), "ширхэг", 1500);
    ItemModel bulk = product("Ус 0.5л", Number(40), "литр", 1000);
    bulk.wholeSaleQty = 2.5;
    bulk.wholeSalePrice = 900;
    bulk.description = QStringLiteral("хийтэй");
    // The layout makes each added widget a child of the list, which deletes it when the test ends.
    column->addWidget(new QirLibraryItemData(ItemData::fromItem(milk)));
    column->addWidget(new QirLibraryItemData(ItemData::fromItem(bulk)));
    ItemCategoryModel drinks;
    drinks.name = QStringLiteral("Ундаа");
    drinks.description = QStringLiteral("хүйтэн");
    column->addWidget(new QirLibraryItemData(ItemData::fromCategory(drinks)));
    PosCustomerModel bat;
    bat.name = QStringLiteral("Бат");
    bat.lastName = QStringLiteral("Дорж");
    bat.isPerson = true;
    bat.code = QStringLiteral("C01");
    bat.phone = QStringLiteral("99112233");
    column->addWidget(new QirLibraryCustomer(bat, {}, true));
    UserModel cashier;
    cashier.name = QStringLiteral("Сараа");
    cashier.code = QStringLiteral("U7");
    column->addWidget(new QirLibraryUser(cashier, {}, false));
    auto* options = new QHBoxLayout();
    for (const char* title : {"Бараа", "Үйлчилгээ", "Ангилал", "Хямдрал"})
        options->addWidget(new QirLibraryOptionItem({QString::fromUtf8(title), QStringLiteral("assets/icons/box.svg"), {}}, false));
    // The nested layout was created without a parent; adding it hands it over to the column.
    column->addLayout(options);
    // The second group uses the mobile layout, so one picture shows both heights.
    for (const char* title : {"Бараа", "Ангилал"})
        column->addWidget(new QirLibraryOptionItem({QString::fromUtf8(title), QStringLiteral("assets/icons/box.svg"), {}}, true));
    list.setAttribute(Qt::WA_StyledBackground);
    list.resize(520, 520);
    list.show();
    QApplication::processEvents();
    // Only the returned string is checked. The picture is not compared with a reference, so a
    // change in looks does not fail here.
    EXPECT_FALSE(saveScreenshot(list, QStringLiteral("sale_library_rows")).isEmpty());

    QWidget grid;
    grid.setObjectName(QStringLiteral("grid"));
    grid.setStyleSheet(QStringLiteral("#grid{background:#F5F5F5;}"));
    grid.setAttribute(Qt::WA_StyledBackground);
    grid.resize(500, 200);
    auto* tiles = new QHBoxLayout(&grid);
    tiles->addWidget(new ProductTile(milk, {}, {}));
    tiles->addWidget(new ProductTile(bulk, {}, {}));
    // The long name shows the cut title, and 2.5 and 3450.5 show a fractional stock beside a
    // rounded price.
    tiles->addWidget(new ProductTile(product("Маш урт нэртэй шоколадтай жигнэмэг", Number(2.5), "ширхэг", 3450.5), {}, {}));
    grid.show();
    QApplication::processEvents();
    EXPECT_FALSE(saveScreenshot(grid, QStringLiteral("sale_product_tiles")).isEmpty());
}
