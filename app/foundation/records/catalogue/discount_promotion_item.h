#pragma once

#include "foundation/records/key_value_pair.h"
#include "foundation/records/record.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

/// One discount or promotion rule as the backend lists it, shown by the discount tab of
/// the product library (the rules whose `status` key is "confirmed"). Not stored, and not
/// used by the cart's own discount calculation. Every field is optional; `toJson` writes
/// all 26 keys, absent ones as null.
///
/// A value record: equal by every field, `reference` and `locations` by content.
struct DiscountPromotionItem {
    std::optional<QString> pk{};
    /// Branch code.
    std::optional<QString> brc{};
    /// The rule's reference, of whatever kind the backend sent.
    Value reference{};
    std::optional<QString> flag{};
    std::optional<QString> createdDate{};
    std::optional<QString> lastUpdatedFormat{};
    std::optional<QString> name{};
    std::optional<QString> description{};
    /// First and last day of validity, as sent.
    std::optional<QString> startDate{};
    std::optional<QString> endDate{};
    std::optional<bool> availableOnSales{};
    std::optional<bool> availableOnPos{};
    std::optional<bool> availableOnWebsite{};
    /// Priority among rules; a real is cut to its integer part.
    std::optional<qint64> priority{};
    std::optional<bool> isLimitTime{};
    std::optional<bool> isLimitWeekday{};
    std::optional<KeyValuePair> conditionType{};
    /// How several conditions combine.
    std::optional<KeyValuePair> conditionAndOrType{};
    std::optional<bool> isEvenLevel{};
    /// Whether the condition is on a quantity or an amount.
    std::optional<KeyValuePair> conditionQtyType{};
    std::optional<double> conditionAmountQty{};
    /// Kind of reward; keys such as "discount" and "free_product".
    std::optional<KeyValuePair> rewardType{};
    std::optional<double> discountPercent{};
    /// Key "confirmed" for rules in force.
    std::optional<KeyValuePair> status{};
    std::optional<QString> status2{};
    /// The locations the rule applies to, each as the map sent.
    std::optional<QList<ValueMap>> locations{};

    ZARV_RECORD(DiscountPromotionItem)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, notStored, "pk"),
            ZARV_FIELD(brc, notStored, "brc"),
            ZARV_FIELD(reference, notStored, "reference"),
            ZARV_FIELD(flag, notStored, "flag"),
            ZARV_FIELD(createdDate, notStored, "created_date"),
            ZARV_FIELD(lastUpdatedFormat, notStored, "last_updated_format"),
            ZARV_FIELD(name, notStored, "name"),
            ZARV_FIELD(description, notStored, "description"),
            ZARV_FIELD(startDate, notStored, "start_date"),
            ZARV_FIELD(endDate, notStored, "end_date"),
            ZARV_FIELD(availableOnSales, notStored, "available_on_sales"),
            ZARV_FIELD(availableOnPos, notStored, "available_on_pos"),
            ZARV_FIELD(availableOnWebsite, notStored, "available_on_website"),
            ZARV_FIELD(priority, notStored, "priority"),
            ZARV_FIELD(isLimitTime, notStored, "is_limit_time"),
            ZARV_FIELD(isLimitWeekday, notStored, "is_limit_weekday"),
            ZARV_FIELD(conditionType, notStored, "condition_type"),
            ZARV_FIELD(conditionAndOrType, notStored, "condition_and_or_type"),
            ZARV_FIELD(isEvenLevel, notStored, "is_even_level"),
            ZARV_FIELD(conditionQtyType, notStored, "condition_qty_type"),
            ZARV_FIELD(conditionAmountQty, notStored, "condition_amount_qty"),
            ZARV_FIELD(rewardType, notStored, "reward_type"),
            ZARV_FIELD(discountPercent, notStored, "discount_percent"),
            ZARV_FIELD(status, notStored, "status"),
            ZARV_FIELD(status2, notStored, "status2"),
            ZARV_FIELD(locations, notStored, "locations"),
        };
    }

    /// True when the rule is in force (`status` key "confirmed").
    bool isConfirmed() const { return status && status->key == QLatin1String("confirmed"); }
};

} // namespace zarv
