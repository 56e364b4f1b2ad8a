/*
 * Pins the exact text of what is sent to the customer window: the maps for each kind of screen,
 * the state and display records, and the lines that carry them. Values are built by the factories,
 * turned into JSON and compared as whole strings, so a change in key order, number form or an
 * optional field shows up as a failure. The cases need neither a window nor an event loop.
 */
#include "backend/customer_display/display_state.h"
#include "backend/customer_display/multi_window_service.h"

#include <gtest/gtest.h>

namespace zarv {
namespace {

// An ordered_json keeps its keys in the order they were added, so comparing the compact text
// checks order as well as content.
std::string dumped(const nlohmann::ordered_json& json)
{
    return json.dump();
}

// The amounts agree with each other: 2 x 500 + 1 x 500 = 1500. Two lines but three units, a
// difference the itemCount check relies on.
CartData twoLineCart()
{
    CartData cart;
    cart.items = {{QStringLiteral("Талх"), 2.0, 500.0, 1000.0}, {QStringLiteral("Сүү"), 1.0, 500.0, 500.0}};
    cart.total = 1500.0;
    return cart;
}

TEST(DisplayMessageTest, TheFiveMapsAreExact)
{
    struct Case {
        const char* name;
        nlohmann::ordered_json message;
        std::string expected;
    };
    // The maps from DisplayMessage have no currentPromotionIndex, while those from
    // DisplayState::toJson carry it even at 0. An interval of 8900 ms becomes 8, cut off and not
    // rounded to 9.
    const Case cases[] = {
        {"splash", DisplayMessage::splash(QStringLiteral("ZarvPOS"), QStringLiteral("Customer Display")),
         R"({"mode":"splash","title":"ZarvPOS","subtitle":"Customer Display"})"},
        {"promotional: the interval in whole seconds, an integer",
         DisplayMessage::promotional({QStringLiteral("assets/images/promo.png")}, std::chrono::milliseconds(8900)),
         R"({"mode":"promotional","promotionImages":["assets/images/promo.png"],"interval":8})"},
        {"cart: reals stay reals", DisplayMessage::cart(twoLineCart()),
         R"({"mode":"cart","cartData":{"items":[{"name":"Талх","quantity":2.0,"price":500.0,"total":1000.0},)"
         R"({"name":"Сүү","quantity":1.0,"price":500.0,"total":500.0}],"total":1500.0,"currency":"₮"}})"},
        {"an empty cart", DisplayMessage::cart(CartData{}),
         R"({"mode":"cart","cartData":{"items":[],"total":0.0,"currency":"₮"}})"},
        {"qr", DisplayState::qr(QStringLiteral("000201"), QStringLiteral("Scan to Pay")).toJson(),
         R"({"mode":"qr","title":"Scan to Pay","currentPromotionIndex":0,"qrData":"000201"})"},
        {"qr without a title", DisplayState::qr(QStringLiteral("000201")).toJson(),
         R"({"mode":"qr","currentPromotionIndex":0,"qrData":"000201"})"},
        {"payment", DisplayState::payment(QStringLiteral("INV-7"), 2.0).toJson(),
         R"({"mode":"payment","title":"Төлбөр төлөх","currentPromotionIndex":0,"paymentNumber":"INV-7","amount":2.0})"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure; EXPECT_EQ then lets the remaining rows run.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dumped(c.message), c.expected);
    }
}

TEST(DisplayStateTest, OptionalFieldsAppearOnlyWhenPresentAndInTheirOrder)
{
    CartData cart;
    EXPECT_EQ(dumped(cart.toJson()), R"({"items":[],"total":0.0,"currency":"₮"})");
    cart.discount = 10.0;
    cart.tax = 0.5;
    EXPECT_EQ(dumped(cart.toJson()), R"({"items":[],"total":0.0,"currency":"₮","discount":10.0,"tax":0.5})");

    // The mode does not filter the fields: a splash state that also has a cart, a QR text and a
    // payment writes them all. The title comes from the factory, which is given only the subtitle.
    DisplayState full = DisplayState::splash(QStringLiteral("s"));
    full.cartData = CartData{};
    full.promotionImages = QStringList{QStringLiteral("a.png")};
    full.qrData = QStringLiteral("q");
    full.paymentNumber = QStringLiteral("p");
    full.amount = 1.5;
    EXPECT_EQ(dumped(full.toJson()),
              R"({"mode":"splash","title":"ZarvPOS","subtitle":"s","cartData":{"items":[],"total":0.0,"currency":"₮"},)"
              R"("promotionImages":["a.png"],"currentPromotionIndex":0,"qrData":"q","paymentNumber":"p","amount":1.5})");
    EXPECT_EQ(twoLineCart().itemCount(), 2) << "lines, not units";
}

TEST(DisplayStateTest, ModesTravelByName)
{
    // Each mode must survive the trip to its name and back, so a new mode belongs in this list
    // too.
    for (DisplayMode mode : {DisplayMode::splash, DisplayMode::promotional, DisplayMode::cart, DisplayMode::qr,
                             DisplayMode::payment, DisplayMode::custom})
        EXPECT_EQ(displayModeFromName(displayModeName(mode)), mode);
    // Names are matched with their case, and an unknown one gives no value instead of some default
    // mode.
    EXPECT_EQ(displayModeFromName(QStringLiteral("Cart")), std::nullopt);
    EXPECT_EQ(toString(DisplayMode::qr), QStringLiteral("DisplayMode.qr"));
}

TEST(DisplayInfoTest, TextFormAndEqualityByIdOnly)
{
    const DisplayInfo info{0, QStringLiteral("Display 1"), 1280, 720, true, 1.5};
    EXPECT_EQ(info.toString(), QStringLiteral("DisplayInfo(id: 0, name: Display 1, 1280x720, primary: true)"));
    EXPECT_EQ(dumped(info.toJson()),
              R"({"id":0,"name":"Display 1","width":1280,"height":720,"isPrimary":true,"devicePixelRatio":1.5})");
    // Name, size, primary flag and ratio all differ here and the two are still equal; the next
    // check changes only the id and they are not.
    EXPECT_EQ(info, (DisplayInfo{0, QStringLiteral("other"), 1, 1, false, 1.0}));
    EXPECT_NE(info, (DisplayInfo{1, QStringLiteral("Display 1"), 1280, 720, true, 1.5}));
}

TEST(WindowChannelTest, EachCallIsOneCompactLine)
{
    nlohmann::ordered_json title = nlohmann::ordered_json::object();
    title["title"] = "ZarvPOS Customer Display";
    // The fields of line stand beside "method" at the top level, while callLine below puts its map
    // under "arguments". The line break is a literal of its own because a raw string would keep
    // the backslash and the n as two characters.
    EXPECT_EQ(WindowChannel::line(QStringLiteral("setTitle"), title),
              QByteArray(R"({"method":"setTitle","title":"ZarvPOS Customer Display"})"
                         "\n"));
    EXPECT_EQ(WindowChannel::line(QStringLiteral("show")), QByteArray("{\"method\":\"show\"}\n"));
    const QByteArray call = WindowChannel::callLine(QStringLiteral("updateState"), DisplayMessage::cart(twoLineCart()));
    EXPECT_TRUE(call.startsWith(R"({"method":"updateState","arguments":{"mode":"cart",)"));
    // Together with the check on the ending, a count of one means that the only line break is the
    // one closing the message.
    EXPECT_EQ(call.count('\n'), 1) << "a name with a line break would break the framing";
    EXPECT_TRUE(call.endsWith('\n'));
}

} // namespace
} // namespace zarv
