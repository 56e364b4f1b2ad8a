#pragma once

#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/record.h"

#include <QString>

#include <memory>
#include <optional>

namespace zarv {

/// Whether getCurrentPrice may answer the discounted price or must answer the price before
/// discount.
enum class MainPrice { notNeeded, needed };

/// One line of an open cart (record type 53): the catalogue item, quantity, unit price,
/// per-unit taxes, status and the discount results of the backend. Stored inside held carts
/// and stored restaurant orders; it has no JSON reader.
///
/// An identity record: two lines are equal only when they are the same object. `vat` and
/// `cityTax` are set in place by the cart's tax split; every other field is fixed once the
/// line is made (copyWith makes a changed line). The item is shared with the catalogue.
struct CartItemModel {
    std::shared_ptr<ItemModel> item{};
    double quantity = 0.0;
    /// Regular unit price, taxes included.
    double price = 0.0;
    /// VAT per unit.
    double vat = 0.0;
    /// City tax per unit.
    double cityTax = 0.0;
    /// Line status set by the cart, for example "status_draft".
    QString status{};
    /// Fixed line amount before discount; 0 means none.
    double fixedAmount = 0.0;
    /// Discounted unit price and line total from the backend's discount calculation.
    std::optional<double> discountedPrice{};
    std::optional<double> discountedTotalPrice{};
    /// The line is a promotion reward.
    std::optional<bool> isPromotionItem{};
    std::optional<double> discountAmount{};
    /// Names of the promotions applied.
    std::optional<QList<QString>> promotionNames{};

    ZARV_RECORD_BASE(CartItemModel)
    static constexpr int storeTypeId = 53;
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(item, 0, "item").required(),
            ZARV_FIELD(quantity, 1, "quantity"),
            ZARV_FIELD(price, 2, "price"),
            ZARV_FIELD(vat, 3, "vat"),
            ZARV_FIELD(cityTax, 4, "cityTax"),
            ZARV_FIELD(status, 5, "status"),
            ZARV_FIELD(fixedAmount, 6, "fixedAmount"),
            ZARV_FIELD(discountedPrice, 7, "discountedPrice"),
            ZARV_FIELD(discountedTotalPrice, 8, "discountedTotalPrice"),
            ZARV_FIELD(isPromotionItem, 9, "isPromotionItem"),
            ZARV_FIELD(discountAmount, 10, "discountAmount"),
            ZARV_FIELD(promotionNames, 11, "promotionNames"),
        };
    }

    /// Every field in table order, absent ones as null, the item in its own JSON form.
    nlohmann::ordered_json toJson() const;
    /// A cart line has no text form of its own.
    QString toString() const { return QStringLiteral("Instance of 'CartItemModel'"); }
    bool operator==(const CartItemModel& other) const;
    size_t recordHash(size_t seed) const;
    friend size_t qHash(const CartItemModel& line, size_t seed = 0) { return line.recordHash(seed); }

    /// Whether the item's wholesale price is in force for this line: the item has a
    /// wholesale quantity other than 0, the line's quantity reaches it, and the item has a
    /// wholesale price other than 0. An item with a wholesale quantity but no wholesale price
    /// sells at the regular price.
    bool wholesalePriceApplies() const;

    /// The line amount: quantity × the unit price in force (the wholesale price when it
    /// applies, else the discounted price when there is one, else the price), rounded to
    /// 8 decimal places, halves away from zero.
    double amount() const;

    /// The unit price in force: the discounted price when there is one and the main price is
    /// not needed; otherwise the wholesale price when it applies, else the price. Not
    /// rounded.
    double getCurrentPrice(MainPrice mainPrice = MainPrice::notNeeded) const;

    /// The fields copyWith may replace; a field not given (or given as empty) keeps its value.
    struct Changes {
        std::optional<double> quantity{};
        std::optional<double> price{};
        std::optional<QString> status{};
        std::optional<bool> isPromotionItem{};
    };
    /// A new line with the given fields replaced and every other field, `vat` and `cityTax`
    /// included, taken over.
    CartItemModel copyWith(const Changes& changes) const;
};

} // namespace zarv
