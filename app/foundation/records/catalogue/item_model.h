#pragma once

#include "foundation/records/key_value_pair.h"
#include "foundation/records/record.h"
#include "foundation/records/stored_place.h"

#include <QString>

#include <optional>

namespace zarv {

/// One catalogue item (a product or a service) as the backend sends it and as the box
/// "ITEMS" keeps it under its `pk`. Every field is optional. The sale screens, the cart and
/// the sale-line builder read it; the sync, the product editor and the stock updates write it.
///
/// An item is mutable (callers assign its fields after reading it, for example `imagePath`,
/// `totalQty` and `stockQr`) and has no field-wise equality: it equals only itself, and its
/// hash comes from its address. A copy is a separate item. An item read with readStored (or
/// stored with putStored) knows its box and key, and `save` writes it back there.
///
/// Stored as record type 24: 49 fields, indices 0 to 48 in order. An older form of the
/// record stored a flag at index 48; the box-open migration of "ITEMS" clears such a flag
/// before the box is read, so this reader refuses it like any other wrong kind.
struct ItemModel {
    std::optional<QString> pk{};
    /// Record status; "10" means active.
    std::optional<QString> flag{};
    std::optional<QString> name{};
    std::optional<QString> code{};
    std::optional<QString> description{};
    std::optional<double> depreciation{};
    std::optional<QString> measure{};
    /// Display text of the item type ("Бараа"); the machine value is itemTypeKey.
    std::optional<QString> itemType{};
    /// Tag identifiers (the pk of ItemTagModel records), of any kind as sent.
    std::optional<ValueList> tags{};
    /// Only items with exactly true are saleable.
    std::optional<bool> isForSale{};
    std::optional<bool> isPackageItem{};
    /// Subject to the capital-city tax; absent counts as false.
    std::optional<bool> isCapitalTaxable{};
    std::optional<bool> isVatFree{};
    std::optional<Number> capitalTax{};
    /// Unit sale price with taxes included.
    std::optional<double> price{};
    std::optional<Number> priceWithVat{};
    /// Wholesale unit price; absent counts as 0.
    std::optional<double> wholeSalePrice{};
    /// Quantity from which the wholesale price applies; absent or 0 means none.
    std::optional<double> wholeSaleQty{};
    std::optional<QString> picturePath{};
    std::optional<QString> smallPicturePath{};
    std::optional<QString> publicInventoryCategoryFormat{};
    /// Code of the item's VAT-bearing public category; the sale line's classification code.
    std::optional<QString> publicInventoryCategoryCode{};
    /// pk of the item's ItemCategoryModel.
    std::optional<QString> inventoryCategoryKey{};
    std::optional<ValueMap> inventoryCategoryParent{};
    /// "has_vat", "vat_free" or "vat_zero".
    std::optional<QString> vatType{};
    std::optional<QString> barcode{};
    /// pk of the item's UomModel.
    std::optional<QString> uomId{};
    std::optional<QString> inventoryCategoryValue{};
    std::optional<bool> isForPurchase{};
    std::optional<bool> outOfStock{};
    /// Further picture paths; the first one, when present, is the picture shown.
    std::optional<QList<QString>> picturePaths{};
    /// Stock on hand on this terminal, integer or real as sent.
    std::optional<Number> totalQty{};
    std::optional<QString> publicInventoryCategory{};
    /// "product" or "service".
    std::optional<QString> itemTypeKey{};
    /// All barcodes; each entry holds at least "barcode" and "type".
    std::optional<QList<ValueMap>> barcodes{};
    /// For VAT-free and zero-rated items: key = pk of the public category, value = its code.
    std::optional<KeyValuePair> taxProductCode{};
    /// Customs declaration number.
    std::optional<QString> decNo{};
    /// Item number within the customs declaration.
    std::optional<qint64> itemNo{};
    std::optional<QList<ValueMap>> inventoryCategoryIds{};
    std::optional<QString> uomName{};
    std::optional<double> standardCost{};
    std::optional<bool> isMeatProduct{};
    std::optional<DateTime> lastUpdatedDate{};
    std::optional<bool> isKblp{};
    /// Shown and ordered first in the easy sale mode.
    std::optional<bool> isEasyMode{};
    /// Full address of the picture shown; set on the terminal (setImagePath).
    std::optional<QString> imagePath{};
    /// Stock QR code assigned by the stock QR check.
    std::optional<QString> stockQr{};
    std::optional<bool> isLocked{};
    std::optional<qint64> popularity{};

    /// The box and key the item was read from or last stored under; not a field.
    StoredPlace<ItemModel> storedPlace{};

    ZARV_STORED_RECORD(ItemModel, 24)
    static constexpr auto equality = Equality::identity;
    /// A catalogue holds a hundred thousand items or more, and a decoded item costs several
    /// times its stored bytes: the item box keeps them encoded (see KeptEncoded).
    static constexpr bool keptEncodedInBox = true;
    static constexpr auto fields()
    {
        return FieldList{
            ZARV_FIELD(pk, 0, "pk"),
            ZARV_FIELD(flag, 1, "flag"),
            ZARV_FIELD(name, 2, "name"),
            ZARV_FIELD(code, 3, "code"),
            ZARV_FIELD(description, 4, "description"),
            ZARV_FIELD(depreciation, 5, "depreciation"),
            ZARV_FIELD(measure, 6, "measure"),
            ZARV_FIELD(itemType, 7, "item_type"),
            ZARV_FIELD(tags, 8, "tags"),
            ZARV_FIELD(isForSale, 9, "is_for_sale"),
            ZARV_FIELD(isPackageItem, 10, "is_package_item"),
            ZARV_FIELD(isCapitalTaxable, 11, "is_capital_taxable"),
            ZARV_FIELD(isVatFree, 12, "is_vat_free"),
            ZARV_FIELD(capitalTax, 13, "capital_tax"),
            ZARV_FIELD(price, 14, "price"),
            ZARV_FIELD(priceWithVat, 15, "price_with_vat"),
            ZARV_FIELD(wholeSalePrice, 16, "wholesale_price"),
            ZARV_FIELD(wholeSaleQty, 17, "wholesale_qty"),
            ZARV_FIELD(picturePath, 18, "picture_path"),
            ZARV_FIELD(smallPicturePath, 19, "small_picture_path"),
            ZARV_FIELD(publicInventoryCategoryFormat, 20, "public_inventory_category_format"),
            ZARV_FIELD(publicInventoryCategoryCode, 21, "public_inventory_category_code"),
            ZARV_FIELD(inventoryCategoryKey, 22, "inventory_category_key"),
            ZARV_FIELD(inventoryCategoryParent, 23, "inventory_category_parent"),
            ZARV_FIELD(vatType, 24, "vat_type"),
            ZARV_FIELD(barcode, 25, "barcode"),
            ZARV_FIELD(uomId, 26, "uom_id"),
            ZARV_FIELD(inventoryCategoryValue, 27, "inventory_category_value"),
            ZARV_FIELD(isForPurchase, 28, "is_for_purchase"),
            ZARV_FIELD(outOfStock, 29, "out_of_stock"),
            ZARV_FIELD(picturePaths, 30, "picture_paths"),
            ZARV_FIELD(totalQty, 31, "total_qty"),
            ZARV_FIELD(publicInventoryCategory, 32, "public_inventory_category"),
            ZARV_FIELD(itemTypeKey, 33, "item_type_key"),
            ZARV_FIELD(barcodes, 34, "barcodes"),
            ZARV_FIELD(taxProductCode, 35, "tax_product_code"),
            ZARV_FIELD(decNo, 36, "customs_dec_no"),
            ZARV_FIELD(itemNo, 37, "customs_item_no"),
            ZARV_FIELD(inventoryCategoryIds, 38, "inventory_category_ids"),
            ZARV_FIELD(uomName, 39, "uom_name"),
            ZARV_FIELD(standardCost, 40, "standard_cost"),
            ZARV_FIELD(isMeatProduct, 41, "is_meat_product"),
            ZARV_FIELD(lastUpdatedDate, 42, "last_updated_date"),
            ZARV_FIELD(isKblp, 43, "is_kblp"),
            ZARV_FIELD(isEasyMode, 44, "is_easy_mode"),
            ZARV_FIELD(imagePath, 45, "image_path"),
            ZARV_FIELD(stockQr, 46, "stock_qr"),
            ZARV_FIELD(isLocked, 47, "is_locked"),
            ZARV_FIELD(popularity, 48, "popularity"),
        };
    }

    /// The barcode type of the item's main barcode, upper-cased: the "type" of the first
    /// entry of `barcodes` whose "barcode" equals `barcode` (an entry without "barcode"
    /// matches an item without one). "UNDEFINED" when `barcodes` is absent or empty, when no
    /// entry matches, and when the matching entry has no text "type".
    QString getBarcodeType() const;

    /// The picture address the terminal shows: `imageBaseAddress` followed by the first of
    /// `picturePaths`, or, when that list is absent or empty, by `picturePath` when that is
    /// a non-empty text; nothing when the item has neither.
    std::optional<QString> imagePathUnder(const QString& imageBaseAddress) const;
    /// Sets `imagePath` to imagePathUnder(imageBaseAddress) when that gives an address, and
    /// leaves it as it was otherwise. Called before an item from the backend is stored.
    void setImagePath(const QString& imageBaseAddress);

    /// Stores the item again under the key of its box ("ITEMS"). Fails (boxClosed) for an
    /// item that has never been in a box, a copyWith copy included, and when the box is
    /// closed.
    StoreStatus save() const;
};

} // namespace zarv
