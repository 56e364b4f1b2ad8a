#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace zarv {

/// What the customer window is asked to show. Travels as its name ("splash", …); nothing in
/// the system produces `custom`.
enum class DisplayMode { splash, promotional, cart, qr, payment, custom };

/// "splash", "promotional", "cart", "qr", "payment", "custom".
QString displayModeName(DisplayMode mode);
/// The mode of a name; nothing for any other text.
std::optional<DisplayMode> displayModeFromName(const QString& name);
/// "DisplayMode." followed by the name.
QString toString(DisplayMode mode);

/// One line of the cart as the customer sees it.
struct CartItem {
    QString name{};
    double quantity = 0.0;
    /// Unit price.
    double price = 0.0;
    /// Line amount.
    double total = 0.0;

    /// "name", "quantity", "price", "total" (reals stay reals: 2 is written 2.0).
    nlohmann::ordered_json toJson() const;
    bool operator==(const CartItem&) const = default;
};

/// The cart as the customer sees it.
struct CartData {
    QList<CartItem> items{};
    double total = 0.0;
    QString currency = QStringLiteral("₮");
    std::optional<double> discount{};
    std::optional<double> tax{};

    /// The number of lines (not of units).
    int itemCount() const { return int(items.size()); }
    /// "items", "total", "currency", then "discount" and "tax" only when present.
    nlohmann::ordered_json toJson() const;
    bool operator==(const CartData&) const = default;
};

/// One display state, as sent to the customer window. The named constructors leave every
/// optional field they do not set absent.
struct DisplayState {
    DisplayMode mode = DisplayMode::splash;
    std::optional<QString> title{};
    std::optional<QString> subtitle{};
    std::optional<CartData> cartData{};
    std::optional<QStringList> promotionImages{};
    /// Always 0.
    int currentPromotionIndex = 0;
    std::optional<QString> qrData{};
    std::optional<QString> paymentNumber{};
    std::optional<double> amount{};

    /// Title "ZarvPOS".
    static DisplayState splash(const QString& subtitle);
    static DisplayState promotional(const QStringList& images);
    static DisplayState cart(const CartData& cartData);
    static DisplayState qr(const QString& qrData, const std::optional<QString>& title = std::nullopt);
    /// Title "Төлбөр төлөх".
    static DisplayState payment(const QString& paymentNumber, double amount);

    /// "mode", "title", "subtitle", "cartData", "promotionImages", "currentPromotionIndex"
    /// (always), "qrData", "paymentNumber", "amount"; absent fields are left out.
    nlohmann::ordered_json toJson() const;
    bool operator==(const DisplayState&) const = default;
};

/// One screen attached to the machine, in logical pixels.
struct DisplayInfo {
    int id = 0;
    QString name{};
    int width = 0;
    int height = 0;
    bool isPrimary = false;
    double devicePixelRatio = 1.0;

    /// "id", "name", "width", "height", "isPrimary", "devicePixelRatio".
    nlohmann::ordered_json toJson() const;
    /// "DisplayInfo(id: 0, name: Display 1, 1920x1080, primary: true)".
    QString toString() const;
    /// Two screens are the same when their ids are.
    bool operator==(const DisplayInfo& other) const { return id == other.id; }
};

/// The argument maps of the "updateState" calls that the window adapter builds itself (the
/// QR and payment states travel as DisplayState::toJson). These carry no
/// "currentPromotionIndex"; only the promotional one carries "interval".
namespace DisplayMessage {

/// {"mode": "splash", "title", "subtitle"}.
nlohmann::ordered_json splash(const QString& title, const QString& subtitle);
/// {"mode": "promotional", "promotionImages", "interval"}: the interval in whole seconds, an
/// integer (the fraction of a second is dropped).
nlohmann::ordered_json promotional(const QStringList& images, std::chrono::milliseconds interval);
/// {"mode": "cart", "cartData": CartData::toJson()}.
nlohmann::ordered_json cart(const CartData& cartData);

} // namespace DisplayMessage

} // namespace zarv
