#pragma once

#include "features/inventory/domain/category_notifier.h"
#include "features/inventory/domain/product_form_model.h"
#include "foundation/records/catalogue/item_category_model.h"
#include "foundation/records/catalogue/public_item_category_model.h"
#include "foundation/records/system/info_model.h"

#include <QList>
#include <QString>

#include <optional>

namespace zarv {

/// What the category form reads when it opens: the three classification lists and the
/// categories that may be a parent (CategoryNotifier::parentCategories).
struct CategoryFormCatalogue {
    QList<PublicItemCategoryModel> hasVat{};
    QList<PublicItemCategoryModel> vatFree{};
    QList<PublicItemCategoryModel> vatZero{};
    QList<ItemCategoryModel> parentCategories{};
};

/// The state and the rules of the category form without its widgets: the defaults, the
/// fill from an edited category, the VAT type rules, the capital-tax switch, the silent
/// check of the save action and the arguments of the save.
///
/// The parent choices leave out the edited category and every category whose `parentId`
/// names it, so that a save never closes a loop in the tree.
class CategoryFormModel {
public:
    /// A new category (no `category`): type "product", VAT type "has_vat", city tax off,
    /// nothing chosen, empty texts. An edited one fills the form from its fields.
    CategoryFormModel(std::optional<ItemCategoryModel> category, bool canEdit, CategoryFormCatalogue catalogue);

    QString name{};
    QString code{};
    QString priority{};

    bool canEdit() const { return m_canEdit; }
    bool isEdit() const { return m_category.has_value(); }
    const std::optional<ItemCategoryModel>& category() const { return m_category; }
    const CategoryFormCatalogue& catalogue() const { return m_catalogue; }
    /// Whether the code suggestion is asked for: a new category, or one with an empty code.
    bool needsCode() const;

    const QString& itemType() const { return m_itemType; }
    void chooseItemType(const QString& key);

    /// The parent choices: parentCategories without the edited category and its children.
    const QList<ItemCategoryModel>& parentChoices() const { return m_parentChoices; }
    const std::optional<ItemCategoryModel>& parent() const { return m_parent; }
    void chooseParent(const QString& pk);

    const QString& vatType() const { return m_vatType; }
    /// Chooses a VAT type: leaving "vat_free" or "vat_zero" clears the exempt/zero entry,
    /// leaving "has_vat" for either clears the unified one; the same type clears nothing.
    void chooseVatType(const QString& key);
    const std::optional<PublicItemCategoryModel>& publicCategory() const { return m_publicCategory; }
    void choosePublicCategory(const QString& pk);
    const std::optional<PublicItemCategoryModel>& taxProductCode() const { return m_taxProductCode; }
    /// An entry of the VAT-exempt list (VAT type "vat_free") or of the zero-rated one ("vat_zero").
    void chooseTaxProductCode(const QString& pk);

    bool isCapitalTaxable() const { return m_isCapitalTaxable; }
    /// The switch: off always; on only on a POS that pays the capital-city tax. The refusal's
    /// toast otherwise.
    std::optional<QString> switchCapitalTax(bool on, const std::optional<InfoModel>& pos);

    /// The silent check of the save action: editable, a name and a code (not trimmed), a
    /// unified entry, and the exempt/zero entry for "vat_free" and "vat_zero".
    bool validate() const;
    /// The priority as a whole number: 0 for an empty text or anything but digits.
    static qint64 priorityOf(const QString& text);
    /// The arguments of CategoryNotifier::upsertCategory.
    CategoryUpsert upsert() const;

private:
    void fillFrom(const ItemCategoryModel& category);

    std::optional<ItemCategoryModel> m_category;
    bool m_canEdit = true;
    CategoryFormCatalogue m_catalogue;
    QList<ItemCategoryModel> m_parentChoices;
    QString m_itemType = QStringLiteral("product");
    QString m_vatType = QStringLiteral("has_vat");
    std::optional<PublicItemCategoryModel> m_publicCategory;
    std::optional<PublicItemCategoryModel> m_taxProductCode;
    std::optional<ItemCategoryModel> m_parent;
    bool m_isCapitalTaxable = false;
};

} // namespace zarv
