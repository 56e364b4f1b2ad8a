/*
 * Builds display states and turns them into JSON. The static functions of DisplayState fill in the
 * mode and the fields that belong to it, and toJson() writes an optional field only when it is
 * set, so a missing key means that no value was given. The functions in DisplayMessage build
 * shorter messages for three modes directly, without a DisplayState. Keys keep the order in which
 * they are added, because the JSON type is the ordered one.
 */
#include "backend/customer_display/display_state.h"

#include <array>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// displayModeFromName() searches only this list, so a new mode has to be added here as well as in
// displayModeName() to be found by its name.
constexpr std::array<DisplayMode, 6> kDisplayModes{DisplayMode::splash,  DisplayMode::promotional, DisplayMode::cart,
                                            DisplayMode::qr,      DisplayMode::payment,     DisplayMode::custom};

std::string displayJsonText(const QString& value)
{
    return value.toStdString();
}

Json displayJsonTextList(const QStringList& values)
{
    // Starts as an array, so that an empty list is written as [] and not as null.
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(displayJsonText(value));
    return list;
}

} // namespace

QString displayModeName(DisplayMode mode)
{
    switch (mode) {
    case DisplayMode::splash:
        return QStringLiteral("splash");
    case DisplayMode::promotional:
        return QStringLiteral("promotional");
    case DisplayMode::cart:
        return QStringLiteral("cart");
    case DisplayMode::qr:
        return QStringLiteral("qr");
    case DisplayMode::payment:
        return QStringLiteral("payment");
    case DisplayMode::custom:
        return QStringLiteral("custom");
    }
    // Reached only by a value outside the enumeration, which is then named like the custom mode.
    return QStringLiteral("custom");
}

// The comparison is exact: "cart" gives the cart mode, while "Cart" or an unknown name gives no
// value.
std::optional<DisplayMode> displayModeFromName(const QString& name)
{
    for (DisplayMode mode : kDisplayModes) {
        if (displayModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

QString toString(DisplayMode mode)
{
    return QStringLiteral("DisplayMode.") + displayModeName(mode);
}

Json CartItem::toJson() const
{
    Json map = Json::object();
    map["name"] = displayJsonText(name);
    map["quantity"] = quantity;
    map["price"] = price;
    map["total"] = total;
    return map;
}

Json CartData::toJson() const
{
    Json list = Json::array();
    for (const CartItem& item : items)
        list.push_back(item.toJson());
    Json map = Json::object();
    map["items"] = std::move(list);
    map["total"] = total;
    map["currency"] = displayJsonText(currency);
    // Tests whether a discount was given, not its size, so a discount of 0 is still written; the
    // same goes for the tax.
    if (discount)
        map["discount"] = *discount;
    if (tax)
        map["tax"] = *tax;
    return map;
}

DisplayState DisplayState::splash(const QString& subtitle)
{
    DisplayState state;
    state.mode = DisplayMode::splash;
    state.title = QStringLiteral("ZarvPOS");
    state.subtitle = subtitle;
    return state;
}

// An empty list still counts as set, so toJson() writes "promotionImages" as [] in that case.
DisplayState DisplayState::promotional(const QStringList& images)
{
    DisplayState state;
    state.mode = DisplayMode::promotional;
    state.promotionImages = images;
    return state;
}

DisplayState DisplayState::cart(const CartData& cartData)
{
    DisplayState state;
    state.mode = DisplayMode::cart;
    state.cartData = cartData;
    return state;
}

// Without a title the field stays unset and toJson() leaves the key out.
DisplayState DisplayState::qr(const QString& qrData, const std::optional<QString>& title)
{
    DisplayState state;
    state.mode = DisplayMode::qr;
    state.title = title;
    state.qrData = qrData;
    return state;
}

DisplayState DisplayState::payment(const QString& paymentNumber, double amount)
{
    DisplayState state;
    state.mode = DisplayMode::payment;
    state.title = QStringLiteral("Төлбөр төлөх");
    state.paymentNumber = paymentNumber;
    state.amount = amount;
    return state;
}

// "mode" and "currentPromotionIndex" are written for every state, the other keys only when set. A
// QR state without a title therefore gives mode, currentPromotionIndex and qrData, in that order.
Json DisplayState::toJson() const
{
    Json map = Json::object();
    map["mode"] = displayJsonText(displayModeName(mode));
    if (title)
        map["title"] = displayJsonText(*title);
    if (subtitle)
        map["subtitle"] = displayJsonText(*subtitle);
    if (cartData)
        map["cartData"] = cartData->toJson();
    if (promotionImages)
        map["promotionImages"] = displayJsonTextList(*promotionImages);
    map["currentPromotionIndex"] = currentPromotionIndex;
    if (qrData)
        map["qrData"] = displayJsonText(*qrData);
    if (paymentNumber)
        map["paymentNumber"] = displayJsonText(*paymentNumber);
    if (amount)
        map["amount"] = *amount;
    return map;
}

Json DisplayInfo::toJson() const
{
    Json map = Json::object();
    map["id"] = id;
    map["name"] = displayJsonText(name);
    map["width"] = width;
    map["height"] = height;
    map["isPrimary"] = isPrimary;
    map["devicePixelRatio"] = devicePixelRatio;
    return map;
}

// The first screen at 1920 x 1080 reads "DisplayInfo(id: 0, name: Display 1, 1920x1080, primary:
// true)".
QString DisplayInfo::toString() const
{
    return QStringLiteral("DisplayInfo(id: %1, name: %2, %3x%4, primary: %5)")
        .arg(id)
        .arg(name)
        .arg(width)
        .arg(height)
        .arg(isPrimary ? QStringLiteral("true") : QStringLiteral("false"));
}

namespace DisplayMessage {

// The title comes from the caller here, whereas DisplayState::splash() sets a fixed one.
Json splash(const QString& title, const QString& subtitle)
{
    Json map = Json::object();
    // The mode names in these messages are written out by hand and have to match those of
    // displayModeName().
    map["mode"] = "splash";
    map["title"] = displayJsonText(title);
    map["subtitle"] = displayJsonText(subtitle);
    return map;
}

Json promotional(const QStringList& images, std::chrono::milliseconds interval)
{
    Json map = Json::object();
    map["mode"] = "promotional";
    map["promotionImages"] = displayJsonTextList(images);
    // Sent as whole seconds with the rest cut off: 5000 ms and 5900 ms both give 5, and 900 ms
    // gives 0.
    map["interval"] = static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(interval).count());
    return map;
}

Json cart(const CartData& cartData)
{
    Json map = Json::object();
    map["mode"] = "cart";
    // Uses the same conversion as DisplayState::toJson(), so the cart has the same form in both
    // kinds of message.
    map["cartData"] = cartData.toJson();
    return map;
}

} // namespace DisplayMessage

} // namespace zarv
