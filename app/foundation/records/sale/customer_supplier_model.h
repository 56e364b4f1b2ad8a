#pragma once

#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// A business partner (customer, supplier or both) as the master-data sync delivers it:
/// box "CUSTOMER" under its `pk`, record type 27. An identity record: it equals only itself.
/// Store index 7 is reserved: never written, ignored when read.
struct CustomerSupplierModel {
    std::optional<QString> pk{};
    /// State register number.
    std::optional<QString> registerNo{};
    /// Backend class of the record.
    std::optional<QString> className{};
    std::optional<QString> lastName{};
    /// First name of a person, or the organisation's name.
    std::optional<QString> name{};
    std::optional<QString> code{};
    std::optional<QString> systemCode{};
    std::optional<QString> tags{};
    std::optional<bool> isPerson{};
    std::optional<bool> isActive{};
    std::optional<bool> isForeign{};
    std::optional<QString> phone{};
    std::optional<bool> isSystem{};
    std::optional<bool> isTaxable{};
    std::optional<QString> lastUpdatedFormat{};
    std::optional<qint64> txnCount{};
    std::optional<QString> flag{};
    std::optional<QString> lastPurchase{};
    std::optional<QString> picturePath{};
    std::optional<QString> smallPicturePath{};
    std::optional<QString> customerCategoryKey{};
    std::optional<QString> customerCategoryValue{};
    /// Discount of the partner, integer or real as sent.
    std::optional<Number> discount{};
    std::optional<QString> registeredDate{};
    /// Exactly true puts the partner on the supplier list.
    std::optional<bool> isSupplier{};
    std::optional<bool> isCustomer{};
    std::optional<QString> email{};

    ZARV_STORED_RECORD(CustomerSupplierModel, 27)
    static constexpr auto equality = Equality::identity;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(registerNo, 1, "register_no"),
            ZARV_FIELD(className, 2, "class_name"),
            ZARV_FIELD(lastName, 3, "last_name"),
            ZARV_FIELD(name, 4, "name"),
            ZARV_FIELD(code, 5, "code"),
            ZARV_FIELD(systemCode, 6, "system_code"),
            ZARV_FIELD(tags, 8, "tags"),
            ZARV_FIELD(isPerson, 9, "is_person"),
            ZARV_FIELD(isActive, 10, "is_active"),
            ZARV_FIELD(isForeign, 11, "is_foreign"),
            ZARV_FIELD(phone, 12, "phone"),
            ZARV_FIELD(isSystem, 13, "is_system"),
            ZARV_FIELD(isTaxable, 14, "is_taxable"),
            ZARV_FIELD(lastUpdatedFormat, 15, "last_updated_format"),
            ZARV_FIELD(txnCount, 16, "txn_count"),
            ZARV_FIELD(flag, 17, "flag"),
            ZARV_FIELD(lastPurchase, 18, "last_purchase"),
            ZARV_FIELD(picturePath, 19, "picture_path"),
            ZARV_FIELD(smallPicturePath, 20, "small_picture_path"),
            ZARV_FIELD(customerCategoryKey, 21, "customer_category_key"),
            ZARV_FIELD(customerCategoryValue, 22, "customer_category_value"),
            ZARV_FIELD(discount, 23, "discount"),
            ZARV_FIELD(registeredDate, 24, "registered_date"),
            ZARV_FIELD(isSupplier, 25, "is_supplier"),
            ZARV_FIELD(isCustomer, 26, "is_customer"),
            ZARV_FIELD(email, 27, "email"),
        };
    }

    /// On the supplier list: `isSupplier` is exactly true.
    bool isOnSupplierList() const { return isSupplier == true; }
};

} // namespace zarv
