/*
 * Holds the state of a product or service form, keeps its choices consistent with one another, and
 * turns it into a save request. The constructor sets defaults or fills the fields from an existing
 * item; the choose methods then look up entries by key in the catalogue lists given at creation. A
 * choice can change others: an item type clears the category, a category brings its tax settings,
 * and a VAT type drops classification entries. The request is built from whatever the form holds,
 * without checks of its own, so validate() has to pass before upsert() is used.
 */
#include "features/inventory/domain/product_form_model.h"

#include "backend/settings/constants.h"

#include <QLocale>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// Answers JSON null both when nothing is chosen and when the chosen entry has no pk, so the key
// stays in the body either way.
Json pkOrNull(const std::optional<PublicItemCategoryModel>& entry)
{
    return entry && entry->pk ? Json(entry->pk->toStdString()) : Json(nullptr);
}

} // namespace

// The keys are compared as literals throughout this model and choose which classification list
// applies, so a key changed here must change there too.
const QList<KeyLabel>& vatTypeList()
{
    static const QList<KeyLabel> list{{QStringLiteral("has_vat"), QStringLiteral("НӨАТ тооцно")},
                                      {QStringLiteral("vat_free"), QStringLiteral("НӨАТ-с чөлөөлөгдөх")},
                                      {QStringLiteral("vat_zero"), QStringLiteral("НӨАТ 0%")}};
    return list;
}

// Built once, at the first call, and kept in the order of itemTypeList(). The constructor relies
// on that order: index 0 is taken for a product and index 1 for a service, so the source needs at
// least two entries.
const QList<KeyLabel>& itemTypeLabels()
{
    static const QList<KeyLabel> list = [] {
        QList<KeyLabel> types;
        for (const ValueMap& entry : itemTypeList())
            types.append({entry.value(QStringLiteral("key")).toText(), entry.value(QStringLiteral("value")).toText()});
        return types;
    }();
    return list;
}

// Switching off is never refused. Switching on needs a known point of sale that pays the tax; an
// absent one counts as not paying.
std::optional<QString> capitalTaxRefusal(bool on, const std::optional<InfoModel>& pos)
{
    if (on && !(pos && pos->isCapitalTaxPayer))
        return QStringLiteral("Нийслэл хотын албан татвар төлөгч биш тул сонгох боломжгүй");
    return std::nullopt;
}

bool isKnownKey(const QList<KeyLabel>& list, const std::optional<QString>& key)
{
    if (!key)
        return false;
    for (const KeyLabel& entry : list)
        if (entry.key == *key)
            return true;
    return false;
}

// A missing reference and a null key both give none, so callers have one case to test before a
// lookup.
std::optional<QString> referenceKey(const std::optional<ValueMap>& reference)
{
    if (!reference)
        return std::nullopt;
    const Value key = reference->value(QStringLiteral("key"));
    if (key.isNull())
        return std::nullopt;
    return key.toString();
}

// An absent or unknown key gives an empty label.
QString labelOf(const QList<KeyLabel>& list, const std::optional<QString>& key)
{
    for (const KeyLabel& entry : list)
        if (key && entry.key == *key)
            return entry.label;
    return QString();
}

// The defaults come first because fillFrom() overwrites them. For an existing item the first unit
// is therefore only provisional: the lookup of the item's own unit replaces it, even when it finds
// nothing.
ProductFormModel::ProductFormModel(std::optional<ItemModel> item, bool canEdit, bool isProduct, ProductFormCatalogue catalogue)
    : m_item(std::move(item)), m_canEdit(canEdit), m_isProduct(isProduct), m_catalogue(std::move(catalogue))
{
    m_itemType = itemTypeLabels()[m_isProduct ? 0 : 1].key;
    if (!m_catalogue.units.isEmpty())
        m_unit = m_catalogue.units.first();
    if (m_item)
        fillFrom(*m_item);
}

void ProductFormModel::fillFrom(const ItemModel& item)
{
    name = item.name.value_or(QString());
    code = item.code.value_or(QString());
    // The barcode list wins over the single barcode, which is used only when the list is missing
    // or empty. The list becomes one text such as "111, 222", which productData() splits again at
    // the commas.
    QStringList barcodes;
    for (const ValueMap& entry : item.barcodes.value_or(QList<ValueMap>{}))
        barcodes.append(entry.value(QStringLiteral("barcode")).toString());
    barcode = !barcodes.isEmpty() ? barcodes.join(QStringLiteral(", ")) : item.barcode.value_or(QString());
    price = item.price ? decimalText(*item.price) : QString();
    // A stored wholesale price or quantity of 0 opens as an empty field, not as "0.0".
    wholesalePrice = item.wholeSalePrice.value_or(0) > 0 ? decimalText(*item.wholeSalePrice) : QString();
    wholesaleQty = item.wholeSaleQty.value_or(0) > 0 ? decimalText(*item.wholeSaleQty) : QString();
    m_isProduct = item.itemTypeKey == QLatin1String("product");
    imageList = Json::array();
    for (const QString& path : item.picturePaths.value_or(QList<QString>{}))
        imageList.push_back(Json{{"name", path.toStdString()}, {"is_uploaded", true}});
    m_category = byPk(m_catalogue.categories, item.inventoryCategoryKey);
    // A type of another kind opens with no type chosen: the save waits until one is.
    m_itemType = isKnownKey(itemTypeLabels(), item.itemTypeKey) ? item.itemTypeKey : std::nullopt;
    m_unit = byPk(m_catalogue.units, item.uomId);

    m_isCapitalTaxable = item.isCapitalTaxable.value_or(false);
    m_vatType = isKnownKey(vatTypeList(), item.vatType) ? item.vatType : std::nullopt;
    m_publicCategory.reset();
    // The item stores the classification code, not the pk, so this lookup compares codes and the
    // first match wins.
    for (const PublicItemCategoryModel& entry : m_catalogue.hasVat)
        if (item.publicInventoryCategoryCode && entry.code == item.publicInventoryCategoryCode) {
            m_publicCategory = entry;
            break;
        }
    // The VAT type must be settled before this point, since it decides which list the key is
    // looked up in. Under "has_vat" or no type there is no list, and the tax code is cleared.
    const std::optional<QString> taxKey = item.taxProductCode ? item.taxProductCode->key : std::nullopt;
    if (m_vatType == QLatin1String("vat_free"))
        m_taxProductCode = byPk(m_catalogue.vatFree, taxKey);
    else if (m_vatType == QLatin1String("vat_zero"))
        m_taxProductCode = byPk(m_catalogue.vatZero, taxKey);
    else
        m_taxProductCode.reset();

    // A tag id without an active tag is dropped; the others are kept in order.
    m_selectedTags.clear();
    for (const Value& id : item.tags.value_or(ValueList{}))
        if (const std::optional<ItemTagModel> tag = byPk(m_catalogue.activeTags, std::optional<QString>(id.toString())))
            m_selectedTags.append(*tag);
}

// Works on the whole text after each change. Characters other than ASCII digits and points are
// dropped, a second point restores the previous text, and a leading point gains a zero, so ".5"
// becomes "0.5".
QString ProductFormModel::filterPrice(const QString& previous, const QString& typed)
{
    QString text;
    for (const QChar c : typed)
        if ((c.isDigit() && c.unicode() < 128) || c == QLatin1Char('.'))
            text.append(c);
    if (text.isEmpty())
        return text;
    if (text.count(QLatin1Char('.')) > 1)
        return previous;
    if (text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('0'));
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // Extra decimals are cut, not rounded: in "12.345" the point is at 2 with three digits after
    // it, so the text is cut to 5 characters, "12.34".
    if (point >= 0 && text.size() - point - 1 > 2)
        text.truncate(point + 3);
    return text;
}

// The shortest digits that read back as the same number, with at least one decimal: 1500 gives
// "1500.0" and 12.5 stays "12.5".
QString ProductFormModel::decimalText(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text.append(QStringLiteral(".0"));
    return text;
}

// Fills only an empty field, so a suggestion that arrives late cannot overwrite a typed or stored
// code.
void ProductFormModel::suggestCode(const QString& suggested)
{
    if (code.isEmpty())
        code = suggested;
}

// The category is cleared because categories() offers only those of the current kind. This happens
// even when the same type is chosen again; an unknown key changes nothing.
void ProductFormModel::chooseItemType(const QString& key)
{
    if (!isKnownKey(itemTypeLabels(), key))
        return;
    m_itemType = key;
    m_isProduct = key == QLatin1String("product");
    m_category.reset();
}

QList<ItemCategoryModel> ProductFormModel::categories() const
{
    const QString kind = m_isProduct ? QStringLiteral("product") : QStringLiteral("service");
    QList<ItemCategoryModel> kept;
    for (const ItemCategoryModel& category : m_catalogue.categories)
        if (category.itemType == kind)
            kept.append(category);
    return kept;
}

// Searches only the categories of the current kind. A pk that is not among them leaves no category
// chosen and the tax settings untouched.
void ProductFormModel::chooseCategory(const QString& pk)
{
    m_category = byPk(categories(), std::optional<QString>(pk));
    if (m_category)
        applyCategoryDefaults(*m_category);
}

void ProductFormModel::applyCategoryDefaults(const ItemCategoryModel& category)
{
    // A VAT type of another kind leaves the chosen one as it is.
    if (isKnownKey(vatTypeList(), category.vatType))
        m_vatType = category.vatType;
    m_isCapitalTaxable = category.isCapitalTaxable.value_or(false);
    m_publicCategory = byPk(m_catalogue.hasVat, referenceKey(category.publicInventoryCategory));
    // The list is picked by the category's own VAT type, not by the form's, which may have kept an
    // earlier choice. A category without a tax code clears the form's.
    const std::optional<QString> taxKey = referenceKey(category.taxProductCode);
    if (!taxKey)
        m_taxProductCode.reset();
    else if (category.vatType == QLatin1String("vat_free"))
        m_taxProductCode = byPk(m_catalogue.vatFree, taxKey);
    else if (category.vatType == QLatin1String("vat_zero"))
        m_taxProductCode = byPk(m_catalogue.vatZero, taxKey);
}

void ProductFormModel::chooseUnit(const QString& pk)
{
    m_unit = byPk(m_catalogue.units, std::optional<QString>(pk));
}

// Choosing the current type again returns early, so it clears nothing. Leaving "has_vat" drops the
// unified classification entry. Going from "vat_free" to "vat_zero" drops the tax code, because
// each of the two has its own list.
void ProductFormModel::chooseVatType(const QString& key)
{
    if (!isKnownKey(vatTypeList(), key) || m_vatType == key)
        return;
    const std::optional<QString> previous = m_vatType;
    m_vatType = key;
    if (previous == QLatin1String("has_vat"))
        m_publicCategory.reset();
    else if (previous || key == QLatin1String("has_vat"))
        m_taxProductCode.reset();
}

void ProductFormModel::choosePublicCategory(const QString& pk)
{
    m_publicCategory = byPk(m_catalogue.hasVat, std::optional<QString>(pk));
}

QList<PublicItemCategoryModel> ProductFormModel::taxCodeChoices() const
{
    if (m_vatType == QLatin1String("vat_free"))
        return m_catalogue.vatFree;
    if (m_vatType == QLatin1String("vat_zero"))
        return m_catalogue.vatZero;
    return {};
}

// With "has_vat" or no VAT type there are no choices, so the lookup finds nothing and the code is
// cleared.
void ProductFormModel::chooseTaxProductCode(const QString& pk)
{
    m_taxProductCode = byPk(taxCodeChoices(), std::optional<QString>(pk));
}

// On a refusal the flag keeps its value and the text to show is returned; none means the switch
// was made.
std::optional<QString> ProductFormModel::switchCapitalTax(bool on, const std::optional<InfoModel>& pos)
{
    if (std::optional<QString> refusal = capitalTaxRefusal(on, pos))
        return refusal;
    m_isCapitalTaxable = on;
    return std::nullopt;
}

double ProductFormModel::numberOr0(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// Reports the first failed rule only, so the order of the checks is the order in which the user
// meets the messages. None means the form can be saved.
std::optional<ProductFormModel::Refusal> ProductFormModel::validate() const
{
    // A refusal without a text: the form may not be edited, or the item opened with an unknown
    // type and none has been chosen yet.
    if (!m_canEdit || !m_itemType)
        return Refusal{};
    if (name.isEmpty())
        return Refusal{QStringLiteral("Нэр хоосон байна")};
    if (code.isEmpty())
        return Refusal{QStringLiteral("Дотоод код хоосон байна")};
    if (price.isEmpty())
        return Refusal{QStringLiteral("Үнэ хоосон байна")};
    bool priceOk = false;
    const double sellingPrice = price.trimmed().toDouble(&priceOk);
    if (!priceOk || sellingPrice <= 0)
        return Refusal{QStringLiteral("Борлуулах үнэ 0-ээс их байх ёстой")};
    // Wholesale price and quantity go together or not at all. A price of 900 with an empty
    // quantity reads as 900 and 0 and is refused; two empty fields read as 0 and 0 and pass.
    const double wholesale = numberOr0(wholesalePrice);
    const double wholesaleQuantity = numberOr0(wholesaleQty);
    if (wholesale > 0 && wholesaleQuantity <= 0)
        return Refusal{QStringLiteral("Бөөний тоо хэмжээ 0-ээс их байх ёстой")};
    if (wholesaleQuantity > 0 && wholesale <= 0)
        return Refusal{QStringLiteral("Бөөний үнэ 0-ээс их байх ёстой")};
    if (m_isProduct && !m_unit)
        return Refusal{QStringLiteral("Хэмжих нэгж сонгоогүй")};
    if (!m_category)
        return Refusal{QStringLiteral("Ангилал сонгоогүй")};
    if (!m_publicCategory)
        return Refusal{QStringLiteral("НӨАТУС нэгдсэн ангиллын код сонгоогүй")};
    // An unset VAT type also differs from "has_vat", so it is stopped here as long as no tax code
    // is held.
    if (m_vatType != QLatin1String("has_vat") && !m_taxProductCode)
        return Refusal{QStringLiteral("Татварын ангиллын код сонгоогүй")};
    return std::nullopt;
}

// The ordered JSON type keeps the keys in the order they are set here. "product" carries the item
// as it was opened; the edits travel in the other keys and in the fields of upsert().
Json ProductFormModel::productData() const
{
    Json barcodes = Json::array();
    // Trimming removes the space after each comma, so "111, 222" gives "111" and "222".
    for (const QString& part : barcode.split(QLatin1Char(',')))
        barcodes.push_back(part.trimmed().toStdString());
    Json data = Json::object();
    data["publicCategoryValue"] = pkOrNull(m_publicCategory);
    data["selectedTaxProductCode"] = pkOrNull(m_taxProductCode);
    data["vatType"] = m_vatType ? Json(m_vatType->toStdString()) : Json(nullptr);
    data["isCapitalTaxable"] = m_isCapitalTaxable;
    data["barcodeValues"] = std::move(barcodes);
    data["imageList"] = imageList;
    data["selectedInventoryCategory"] = m_publicCategory ? m_publicCategory->toJson() : Json(nullptr);
    data["product"] = m_item ? m_item->toJson() : Json(nullptr);
    return data;
}

ProductUpsert ProductFormModel::upsert() const
{
    QStringList tags;
    for (const ItemTagModel& tag : m_selectedTags)
        if (tag.pk)
            tags.append(*tag.pk);
    // Designated initializers must follow the declaration order of ProductUpsert. The prices and
    // the quantity go through numberOr0(), so an empty wholesale field is sent as 0.
    return ProductUpsert{.productData = productData(),
                         .barcode = barcode,
                         .code = code,
                         .isProduct = m_isProduct,
                         .name = name,
                         .price = numberOr0(price),
                         .wholesalePrice = numberOr0(wholesalePrice),
                         .wholesaleQty = numberOr0(wholesaleQty),
                         .categoryId = m_category ? m_category->pk : std::nullopt,
                         .tags = tags,
                         .uomId = m_unit ? m_unit->pk : std::nullopt};
}

// The presence of an opened item decides between the wording for an update and that for a new
// entry.
QString ProductFormModel::loadingText() const
{
    return (m_isProduct ? QStringLiteral("Бараа") : QStringLiteral("Үйлчилгээ")) +
           (m_item ? QStringLiteral(" шинэчилж байна ...") : QStringLiteral(" бүртгэж байна ..."));
}

} // namespace zarv
