#pragma once

#include "foundation/records/key_value_pair.h"
#include "foundation/records/record.h"

#include <QString>

#include <optional>

namespace zarv {

/// What the current user may do with a customer record. Stored (type 75) only inside a
/// stored PosCustomerModel.
struct ControlOperations {
    std::optional<bool> canView{};
    std::optional<bool> canEdit{};
    std::optional<bool> canDelete{};

    ZARV_STORED_RECORD(ControlOperations, 75)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(canView, 0, "can_view"),
            ZARV_FIELD(canEdit, 1, "can_edit"),
            ZARV_FIELD(canDelete, 2, "can_delete"),
        };
    }
};

/// The customer that the sale screens, the open cart, the held cart and the stored
/// restaurant order work with. The transaction builder reads `code`, `systemCode`, `pk` and
/// `registerNo` by name. Stored (type 74, store index = position in the field table) only
/// inside held carts and stored restaurant orders.
struct PosCustomerModel {
    std::optional<QString> pk{};
    /// Backend class of the record.
    std::optional<QString> className{};
    std::optional<QString> name{};
    std::optional<QString> code{};
    /// Module the record belongs to.
    std::optional<KeyValuePair> moduleCode{};
    std::optional<KeyValuePair> city{};
    std::optional<KeyValuePair> district{};
    /// Customer category, under the key "customer_category".
    std::optional<KeyValuePair> category{};
    std::optional<bool> isSystem{};
    std::optional<QString> tags{};
    std::optional<QString> lastUpdatedFormat{};
    /// Kept in whatever form the backend sent (a text, false, a number ...).
    Value address{};
    /// Kept in whatever form the backend sent.
    Value website{};
    std::optional<QString> email{};
    std::optional<QString> phone{};
    std::optional<QString> fax{};
    /// State register number.
    std::optional<QString> registerNo{};
    std::optional<bool> isTaxable{};
    std::optional<QString> lastName{};
    std::optional<QString> systemCode{};
    std::optional<QString> registeredDate{};
    std::optional<QString> expireDate{};
    std::optional<QString> lastPurchase{};
    std::optional<double> discount{};
    std::optional<QString> picturePath{};
    std::optional<QString> smallPicturePath{};
    std::optional<bool> isCustomer{};
    std::optional<bool> isPerson{};
    std::optional<bool> isActive{};
    std::optional<bool> isSupplier{};
    std::optional<bool> isForeign{};
    /// Responsible employee.
    std::optional<KeyValuePair> employee{};
    std::optional<bool> isSigo{};
    std::optional<bool> isTaxOrg{};
    std::optional<bool> isBorrower{};
    std::optional<bool> isSponsor{};
    std::optional<bool> isFinancialOrg{};
    std::optional<KeyValuePair> customerType{};
    std::optional<ControlOperations> operations{};
    std::optional<qint64> txnCount{};

    ZARV_STORED_RECORD(PosCustomerModel, 74)
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(className, 1, "class_name"),
            ZARV_FIELD(name, 2, "name"),
            ZARV_FIELD(code, 3, "code"),
            ZARV_FIELD(moduleCode, 4, "module_code"),
            ZARV_FIELD(city, 5, "city"),
            ZARV_FIELD(district, 6, "district"),
            ZARV_FIELD(category, 7, "customer_category"),
            ZARV_FIELD(isSystem, 8, "is_system"),
            ZARV_FIELD(tags, 9, "tags"),
            ZARV_FIELD(lastUpdatedFormat, 10, "last_updated_format"),
            ZARV_FIELD(address, 11, "address"),
            ZARV_FIELD(website, 12, "website"),
            ZARV_FIELD(email, 13, "email"),
            ZARV_FIELD(phone, 14, "phone"),
            ZARV_FIELD(fax, 15, "fax"),
            ZARV_FIELD(registerNo, 16, "register_no"),
            ZARV_FIELD(isTaxable, 17, "is_taxable"),
            ZARV_FIELD(lastName, 18, "last_name"),
            ZARV_FIELD(systemCode, 19, "system_code"),
            ZARV_FIELD(registeredDate, 20, "registered_date"),
            ZARV_FIELD(expireDate, 21, "expire_date"),
            ZARV_FIELD(lastPurchase, 22, "last_purchase"),
            ZARV_FIELD(discount, 23, "discount"),
            ZARV_FIELD(picturePath, 24, "picture_path"),
            ZARV_FIELD(smallPicturePath, 25, "small_picture_path"),
            ZARV_FIELD(isCustomer, 26, "is_customer"),
            ZARV_FIELD(isPerson, 27, "is_person"),
            ZARV_FIELD(isActive, 28, "is_active"),
            ZARV_FIELD(isSupplier, 29, "is_supplier"),
            ZARV_FIELD(isForeign, 30, "is_foreign"),
            ZARV_FIELD(employee, 31, "employee"),
            ZARV_FIELD(isSigo, 32, "is_sigo"),
            ZARV_FIELD(isTaxOrg, 33, "is_taxorg"),
            ZARV_FIELD(isBorrower, 34, "is_borrower"),
            ZARV_FIELD(isSponsor, 35, "is_sponsor"),
            ZARV_FIELD(isFinancialOrg, 36, "is_financialorg"),
            ZARV_FIELD(customerType, 37, "customer_type"),
            ZARV_FIELD(operations, 38, "operations"),
            ZARV_FIELD(txnCount, 39, "txn_count"),
        };
    }
};

} // namespace zarv
