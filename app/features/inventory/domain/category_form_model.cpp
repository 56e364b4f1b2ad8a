/*
 * Holds what the user has chosen in the category form and decides what may be chosen and saved.
 * The constructor filters the parent candidates and then fills the form from an edited category.
 * The choose methods turn a key or pk into an entry of the catalogue lists, validate tells whether
 * the state can be saved, and upsert packs it for the notifier.
 */
#include "features/inventory/domain/category_form_model.h"

namespace zarv {

namespace {

/// Whether `category` may be the parent of the category `editedPk`: it is not that category
/// and its `parentId` does not name it.
bool mayBeParentOf(const ItemCategoryModel& category, const std::optional<QString>& editedPk)
{
    // A new category has no pk yet, so no candidate can be itself or its child.
    if (!editedPk)
        return true;
    if (category.pk == editedPk)
        return false;
    return category.parentId.isNull() || category.parentId.toString() != *editedPk;
}

} // namespace

CategoryFormModel::CategoryFormModel(std::optional<ItemCategoryModel> category, bool canEdit, CategoryFormCatalogue catalogue)
    : m_category(std::move(category)), m_canEdit(canEdit), m_catalogue(std::move(catalogue))
{
    const std::optional<QString> editedPk = m_category ? m_category->pk : std::nullopt;
    // The choices must be complete before fillFrom runs, because it looks the stored parent up
    // among them.
    for (const ItemCategoryModel& candidate : m_catalogue.parentCategories)
        if (mayBeParentOf(candidate, editedPk))
            m_parentChoices.append(candidate);
    if (m_category)
        fillFrom(*m_category);
}

void CategoryFormModel::fillFrom(const ItemCategoryModel& category)
{
    // An unknown stored key leaves the default "product" in place; the VAT type below keeps
    // "has_vat" in the same way.
    if (isKnownKey(itemTypeLabels(), category.itemType))
        m_itemType = *category.itemType;
    if (isKnownKey(vatTypeList(), category.vatType))
        m_vatType = *category.vatType;
    // A pk in both lists is taken as the zero-rated entry.
    const std::optional<QString> taxKey = referenceKey(category.taxProductCode);
    m_taxProductCode = byPk(m_catalogue.vatFree, taxKey);
    if (std::optional<PublicItemCategoryModel> zero = byPk(m_catalogue.vatZero, taxKey))
        m_taxProductCode = std::move(zero);
    m_publicCategory = byPk(m_catalogue.hasVat, referenceKey(category.publicInventoryCategory));
    m_isCapitalTaxable = category.isCapitalTaxable.value_or(false);
    name = category.name.value_or(QString());
    code = category.code.value_or(QString());
    // A missing priority shows as an empty text, which priorityOf turns into 0 on saving.
    priority = category.erembe ? QString::number(*category.erembe) : QString();
    if (category.parent)
        m_parent = byPk(m_parentChoices, referenceKey(category.parent));
}

bool CategoryFormModel::needsCode() const
{
    return !m_category || m_category->code.value_or(QString()).isEmpty();
}

void CategoryFormModel::chooseItemType(const QString& key)
{
    if (isKnownKey(itemTypeLabels(), key))
        m_itemType = key;
}

void CategoryFormModel::chooseParent(const QString& pk)
{
    // A pk that is not among the choices clears the parent, whereas chooseItemType ignores an
    // unknown key.
    m_parent = byPk(m_parentChoices, std::optional<QString>(pk));
}

void CategoryFormModel::chooseVatType(const QString& key)
{
    if (!isKnownKey(vatTypeList(), key) || key == m_vatType)
        return;
    // Kept because the entry to clear depends on the type being left. Going from "vat_free" to
    // "vat_zero" also clears the tax entry, since the two types choose from different lists.
    const QString previous = m_vatType;
    m_vatType = key;
    if (previous == QLatin1String("vat_free") || previous == QLatin1String("vat_zero"))
        m_taxProductCode.reset();
    else if (previous == QLatin1String("has_vat"))
        m_publicCategory.reset();
}

void CategoryFormModel::choosePublicCategory(const QString& pk)
{
    m_publicCategory = byPk(m_catalogue.hasVat, std::optional<QString>(pk));
}

void CategoryFormModel::chooseTaxProductCode(const QString& pk)
{
    // Under "has_vat" neither branch applies and the call changes nothing.
    if (m_vatType == QLatin1String("vat_free"))
        m_taxProductCode = byPk(m_catalogue.vatFree, std::optional<QString>(pk));
    else if (m_vatType == QLatin1String("vat_zero"))
        m_taxProductCode = byPk(m_catalogue.vatZero, std::optional<QString>(pk));
}

std::optional<QString> CategoryFormModel::switchCapitalTax(bool on, const std::optional<InfoModel>& pos)
{
    // A refusal leaves the switch as it was; an empty result means that the change was accepted.
    if (std::optional<QString> refusal = capitalTaxRefusal(on, pos))
        return refusal;
    m_isCapitalTaxable = on;
    return std::nullopt;
}

bool CategoryFormModel::validate() const
{
    // The unified entry is required for every VAT type. After a change from "has_vat" to
    // "vat_free" it has to be chosen again, because chooseVatType cleared it.
    if (!m_canEdit || name.isEmpty() || code.isEmpty() || !m_publicCategory)
        return false;
    const bool needsTaxCode = m_vatType == QLatin1String("vat_free") || m_vatType == QLatin1String("vat_zero");
    return !needsTaxCode || m_taxProductCode.has_value();
}

qint64 CategoryFormModel::priorityOf(const QString& text)
{
    bool ok = false;
    // A sign is accepted: "12" gives 12 and "-3" gives -3, while "1.5", an empty text or a number
    // too large for 64 bits gives 0.
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

CategoryUpsert CategoryFormModel::upsert() const
{
    // Packs the state as it stands without calling validate, so the caller has to check first.
    return CategoryUpsert{.category = m_category,
                          .name = name,
                          .code = code,
                          .priority = priorityOf(priority),
                          .isCapitalTaxable = m_isCapitalTaxable,
                          .isProduct = m_itemType == QLatin1String("product"),
                          .publicCategory = m_publicCategory,
                          .parent = m_parent,
                          .taxProductCode = m_taxProductCode,
                          .vatType = m_vatType};
}

} // namespace zarv
