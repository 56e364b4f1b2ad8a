#pragma once

#include "features/inventory/domain/product_save_form.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/item_model.h"
#include "foundation/records/catalogue/item_tag_model.h"
#include "foundation/records/catalogue/public_item_category_model.h"
#include "foundation/records/catalogue/uom_model.h"
#include "foundation/records/system/info_model.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zarv {

/// One entry of a fixed key/label list (item types, VAT types).
struct KeyLabel {
    QString key;
    QString label;
};

/// "has_vat" "НӨАТ тооцно", "vat_free" "НӨАТ-с чөлөөлөгдөх", "vat_zero" "НӨАТ 0%".
const QList<KeyLabel>& vatTypeList();
/// The item types of the constants: "product" "Бараа", "service" "Үйлчилгээ".
const QList<KeyLabel>& itemTypeLabels();
/// Whether `key` is one of the keys of `list`.
bool isKnownKey(const QList<KeyLabel>& list, const std::optional<QString>& key);
/// The text form of the "key" entry of a record reference; none for none or a null key.
std::optional<QString> referenceKey(const std::optional<ValueMap>& reference);
/// The first record of `records` whose pk is `pk`; none for none.
template<typename R>
std::optional<R> byPk(const QList<R>& records, const std::optional<QString>& pk)
{
    if (!pk)
        return std::nullopt;
    for (const R& record : records)
        if (record.pk == pk)
            return record;
    return std::nullopt;
}
/// The label of `key` in `list`; empty for none.
QString labelOf(const QList<KeyLabel>& list, const std::optional<QString>& key);
/// The capital-tax switch of the catalogue forms: turning it off is always allowed; turning
/// it on needs a POS that pays the capital-city tax (none without POS information). The
/// refusal's toast, or nothing when the switch may move.
std::optional<QString> capitalTaxRefusal(bool on, const std::optional<InfoModel>& pos);

/// What the product form reads from the local store when it opens.
struct ProductFormCatalogue {
    QList<UomModel> units{};
    QList<ItemTagModel> activeTags{};
    QList<ItemCategoryModel> categories{};
    QList<PublicItemCategoryModel> hasVat{};
    QList<PublicItemCategoryModel> vatFree{};
    QList<PublicItemCategoryModel> vatZero{};
};

/// The state and the rules of the product and service form without its widgets: the fill
/// from an edited item, the choices with the rules that clear what depends on them, the
/// tax defaults of a category, the checks in their order, and the arguments of the save.
///
/// The chosen records are copies of the stored ones; the form never changes the store.
class ProductFormModel {
public:
    /// A check that failed: its toast (empty for a check that fails without one).
    struct Refusal {
        QString toast;
    };

    /// Opens the form: a new entry (no `item`) in product or service mode, or `item` with its
    /// own type. The first stored unit is chosen for a new entry.
    ProductFormModel(std::optional<ItemModel> item, bool canEdit, bool isProduct, ProductFormCatalogue catalogue);

    // ---- Texts ----------------------------------------------------------------------
    QString name{};
    QString code{};
    QString barcode{};
    QString price{};
    QString wholesalePrice{};
    QString wholesaleQty{};
    /// The image entries: {"name", "is_uploaded": true} for stored ones, {"is_uploaded": false,
    /// "file": {"path", "name"}} for picked ones.
    nlohmann::ordered_json imageList = nlohmann::ordered_json::array();

    /// The price filter of the three number fields: only digits and "." get in, a second
    /// "." is refused (`previous` stays), a leading "." gets a "0", at most two decimals.
    static QString filterPrice(const QString& previous, const QString& typed);
    /// The shortest decimal text of `value`, a whole number keeping one decimal ("1500.0").
    static QString decimalText(double value);

    /// A suggested code arrived: it fills the code only while the code is still empty, so a
    /// code typed first is kept.
    void suggestCode(const QString& suggested);

    // ---- Choices --------------------------------------------------------------------
    bool isProduct() const { return m_isProduct; }
    bool canEdit() const { return m_canEdit; }
    bool isEdit() const { return m_item.has_value(); }
    const std::optional<ItemModel>& item() const { return m_item; }
    const ProductFormCatalogue& catalogue() const { return m_catalogue; }

    const std::optional<QString>& itemType() const { return m_itemType; }
    /// Switches product and service mode; the category goes.
    void chooseItemType(const QString& key);

    /// The categories of the current mode ("product" or "service"), in box order.
    QList<ItemCategoryModel> categories() const;
    const std::optional<ItemCategoryModel>& category() const { return m_category; }
    /// Chooses the category of `pk` among categories() and applies its tax defaults.
    void chooseCategory(const QString& pk);
    /// The tax defaults of a category: its VAT type (when known), its capital-tax flag (false
    /// without one), its unified classification and its tax code.
    void applyCategoryDefaults(const ItemCategoryModel& category);

    const std::optional<UomModel>& unit() const { return m_unit; }
    void chooseUnit(const QString& pk);

    const std::optional<QString>& vatType() const { return m_vatType; }
    /// Chooses a VAT type and clears what the previous one held (the same type clears nothing).
    void chooseVatType(const QString& key);
    const std::optional<PublicItemCategoryModel>& publicCategory() const { return m_publicCategory; }
    void choosePublicCategory(const QString& pk);
    const std::optional<PublicItemCategoryModel>& taxProductCode() const { return m_taxProductCode; }
    /// A code of the VAT-exempt list (VAT type "vat_free") or of the zero-rated one ("vat_zero").
    void chooseTaxProductCode(const QString& pk);
    /// The tax code entries of the current VAT type; empty for "has_vat".
    QList<PublicItemCategoryModel> taxCodeChoices() const;

    bool isCapitalTaxable() const { return m_isCapitalTaxable; }
    /// The switch: turning it off is always allowed; turning it on needs a POS that pays the
    /// capital-city tax (none without POS information). The refusal's toast otherwise.
    std::optional<QString> switchCapitalTax(bool on, const std::optional<InfoModel>& pos);

    const QList<ItemTagModel>& selectedTags() const { return m_selectedTags; }

    // ---- Checks and the save ----------------------------------------------------------
    /// The checks in their order; the first that fails, or nothing when all pass.
    std::optional<Refusal> validate() const;
    /// The options map of the save, in its key order.
    nlohmann::ordered_json productData() const;
    /// The arguments of the save.
    ProductUpsert upsert() const;

    /// "Бараа"/"Үйлчилгээ" and " бүртгэж байна ..." or " шинэчилж байна ...".
    QString loadingText() const;

private:
    void fillFrom(const ItemModel& item);
    static double numberOr0(const QString& text);

    std::optional<ItemModel> m_item;
    bool m_canEdit = true;
    bool m_isProduct = true;
    ProductFormCatalogue m_catalogue;
    std::optional<QString> m_itemType;
    std::optional<ItemCategoryModel> m_category;
    std::optional<UomModel> m_unit;
    std::optional<QString> m_vatType = QStringLiteral("has_vat");
    std::optional<PublicItemCategoryModel> m_publicCategory;
    std::optional<PublicItemCategoryModel> m_taxProductCode;
    bool m_isCapitalTaxable = false;
    QList<ItemTagModel> m_selectedTags;
};

} // namespace zarv
