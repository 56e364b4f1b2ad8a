/*
 * Converts product data between the form's options map, the request body, the server's reply and
 * the stored item form. The functions share no state and work on their arguments alone. For a
 * save, readImageListEntry() and serviceUnit() settle the pictures and the unit, and productBody()
 * takes the unit and the picture paths as already decided. For a reply, replyItemId() finds the id
 * and normalisedReadBack() reshapes the record. They lean on valueAt(), which treats an absent
 * key, a null and a map that is no object alike.
 */
#include "features/inventory/domain/product_save_form.h"

#include <QRegularExpression>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The value must be a text, because get() throws for any other kind. The callers here test
// is_string() first.
QString textOf(const Json& json)
{
    return QString::fromStdString(json.get<std::string>());
}

/// A flag of the options map: absent and null give nothing.
std::optional<bool> flagOf(const Json& map, const char* key)
{
    if (!map.is_object())
        return std::nullopt;
    const auto found = map.find(key);
    // A value of another kind, such as 1 or "true", counts as not set, so the caller's fallback
    // applies.
    if (found == map.end() || found->is_null() || !found->is_boolean())
        return std::nullopt;
    return found->get<bool>();
}

/// The value under `key` when present and not null.
const Json* valueAt(const Json& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    const auto found = map.find(key);
    // The pointer leads into `map` and holds only while that map lives and gets no new or erased
    // keys.
    return found == map.end() || found->is_null() ? nullptr : &*found;
}

/// A reference's "key" as the stored item form keeps it: a text; a whole number becomes its
/// digits; anything else stays as sent.
Json keyText(const Json& key)
{
    // A key of 42 becomes "42", so it can be compared with the text pks of the stored records.
    if (key.is_number_integer())
        return std::to_string(key.get<qint64>());
    return key;
}

const PublicItemCategoryModel* findByPk(const QList<PublicItemCategoryModel>& categories, const QString& pk)
{
    // A category without a pk matches nothing, so the pk of a returned record may be read without
    // another test.
    for (const PublicItemCategoryModel& category : categories)
        if (category.pk && *category.pk == pk)
            return &category;
    return nullptr;
}

Json optionalText(const std::optional<QString>& text)
{
    return text ? Json(utf8(*text)) : Json(nullptr);
}

} // namespace

ImageListEntry readImageListEntry(const Json& entry)
{
    if (entry.is_string())
        return KeptImage{textOf(entry)};
    if (!entry.is_object())
        return std::monostate{};
    if (flagOf(entry, "is_uploaded").value_or(false)) {
        const Json* name = valueAt(entry, "name");
        // Only an absent or null "name" falls back to "file". A name of another kind, such as a
        // number, makes the entry skipped.
        const Json* stored = name ? name : valueAt(entry, "file");
        if (stored && stored->is_string())
            return KeptImage{textOf(*stored)};
        return std::monostate{};
    }
    const Json* file = valueAt(entry, "file");
    if (!file || !file->is_object())
        return std::monostate{};
    const Json* path = valueAt(*file, "path");
    if (!path || !path->is_string() || textOf(*path).isEmpty())
        return std::monostate{};
    const QString localPath = textOf(*path);
    const Json* name = valueAt(*file, "name");
    QString fileName = name && name->is_string() ? textOf(*name) : QString();
    // Cutting at both separators handles either path style: "pics/a.png" and "C:\pics\a.png" both
    // give "a.png".
    if (fileName.isEmpty())
        fileName = localPath.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    return NewImage{localPath, fileName};
}

std::optional<std::optional<QString>> serviceUnit(const QList<UomModel>& units, const std::optional<QString>& chosen)
{
    using Unit = std::optional<std::optional<QString>>;
    // The outer optional says whether a unit could be settled, the inner one whether there is an
    // id. Building in place keeps the outer one filled even when `chosen` is none.
    if (units.isEmpty())
        return Unit(std::in_place, chosen);
    for (const UomModel& unit : units) {
        // Once units are stored, `chosen` plays no part in the result.
        if (unit.uomCategory && unit.uomCategory->value(QStringLiteral("key")) == Value(QStringLiteral("unit")))
            return Unit(std::in_place, unit.pk.value_or(QString()));
    }
    return std::nullopt;
}

Json productBody(const ProductUpsert& save, const std::optional<QString>& uomId, const QStringList& picturePaths)
{
    const Json* edited = valueAt(save.productData, "product");
    // A named local, because `item` refers to it for the rest of the function when no item is
    // edited.
    const Json noItem = Json::object();
    const Json& item = edited ? *edited : noItem;
    // The form sets the two flags; where it leaves them out, an edit keeps the item's own.
    const bool isForSale = flagOf(save.productData, "isForSale").value_or(flagOf(item, "is_for_sale").value_or(true));
    const bool isForPurchase =
        flagOf(save.productData, "isForPurchase").value_or(flagOf(item, "is_for_purchase").value_or(true));
    const Json* description = valueAt(item, "description");

    Json tags = Json::array();
    for (const QString& tag : save.tags)
        tags.push_back(utf8(tag));

    // ordered_json keeps the order of insertion, so the order of these assignments is the key
    // order of the request.
    Json body = Json::object();
    body["code"] = utf8(save.code);
    body["name"] = utf8(save.name);
    body["price"] = save.price;
    body["wholesale_price"] = save.wholesalePrice;
    body["wholesale_qty"] = save.wholesaleQty;
    body["cost_method"] = "average";
    // A missing unit or category is sent as null, unlike the optional keys further down, which are
    // left out.
    body["uom_id"] = optionalText(uomId);
    body["inventory_category_id"] = optionalText(save.categoryId);
    body["barcode"] = utf8(save.barcode);
    body["description"] = description && description->is_string() ? *description : Json("");
    body["is_active"] = true;
    body["is_for_sale"] = isForSale;
    body["item_type"] = save.isProduct ? "product" : "service";
    body["tags"] = std::move(tags);
    body["is_for_purchase"] = isForPurchase;
    // Each pair holds the option's name in the form's map and then its key in the body.
    const std::pair<const char*, const char*> optional[] = {
        {"vatType", "vat_type"},
        {"isCapitalTaxable", "is_capital_taxable"},
        {"publicCategoryValue", "public_inventory_category_id"},
        {"barcodeValues", "barcode_values"},
        {"selectedTaxProductCode", "tax_product_code_id"},
    };
    for (const auto& [option, key] : optional) {
        const Json* value = valueAt(save.productData, option);
        if (!value)
            continue;
        // An empty list or text says as little as a missing one.
        const bool empty = (value->is_array() && value->empty()) || (value->is_string() && value->get_ref<const std::string&>().empty());
        // Only empty lists and texts are dropped. A false "isCapitalTaxable" is still sent.
        if (!empty)
            body[key] = *value;
    }
    if (!picturePaths.isEmpty()) {
        Json paths = Json::array();
        for (const QString& path : picturePaths)
            paths.push_back(utf8(path));
        body["picture_paths"] = std::move(paths);
    }
    return body;
}

Result<QString, QString> replyItemId(const Json& ret)
{
    const Json* id = nullptr;
    // Each step runs only when the one before found nothing or null: {"data": {"pk": null},
    // "item_id": 7} gives "7". An id of the wrong kind ends the search and leads to the error
    // below.
    if (const Json* data = valueAt(ret, "data"); data && data->is_object())
        id = valueAt(*data, "pk");
    if (!id)
        id = valueAt(ret, "pk");
    if (!id)
        id = valueAt(ret, "item_id");
    // An accepted reply without an id is a success with an empty text, so callers have to test for
    // it.
    if (!id)
        return QString();
    if (id->is_string())
        return textOf(*id);
    if (id->is_number_integer())
        return QString::number(id->get<qint64>());
    return failure(QStringLiteral("the item id of the reply is not a text: ") + QString::fromStdString(id->dump()));
}

Json normalisedReadBack(Json record, double wholesalePrice, double wholesaleQty, const QList<PublicItemCategoryModel>& hasVat,
                        const QList<PublicItemCategoryModel>& vatFreeThenZero)
{
    // The saved figures fill in only for absent or null ones; a 0 sent by the server stays. The
    // record must be an object or null, since operator[] with a text key throws for other kinds.
    if (!valueAt(record, "wholesale_price"))
        record["wholesale_price"] = wholesalePrice;
    if (!valueAt(record, "wholesale_qty"))
        record["wholesale_qty"] = wholesaleQty;
    if (record.contains("item_type") && record["item_type"].is_object()) {
        // A copy is needed because the next lines insert a key, which can move the entries of an
        // ordered_json, and then overwrite the object being read. {"key": "product", "value":
        // "Бараа"} becomes item_type_key "product" and item_type "Бараа".
        const Json type = record["item_type"];
        record["item_type_key"] = keyText(type.value("key", Json()));
        record["item_type"] = type.value("value", Json());
    }
    if (record.contains("vat_type") && record["vat_type"].is_object())
        record["vat_type"] = record["vat_type"].value("key", Json());
    // "uom" goes in any case, but "uom_id" is written only from an object; otherwise the record's
    // own "uom_id" stays.
    if (record.contains("uom")) {
        if (record["uom"].is_object())
            record["uom_id"] = keyText(record["uom"].value("key", Json()));
        record.erase("uom");
    }
    if (record.contains("inventory_category")) {
        if (const Json category = record["inventory_category"]; category.is_object()) {
            record["inventory_category_key"] = keyText(category.value("key", Json()));
            record["inventory_category_value"] = category.value("value", Json());
        }
        record.erase("inventory_category");
    }
    if (record.contains("public_inventory_category") && record["public_inventory_category"].is_object()) {
        const Json reference = record["public_inventory_category"];
        const Json key = keyText(reference.value("key", Json()));
        Json value = reference.value("value", Json());
        if (key.is_string()) {
            const PublicItemCategoryModel* found = findByPk(hasVat, textOf(key));
            // A match supplies the stored code and name. Without one, or with an empty pk, the key
            // itself serves as the code and the reply's value is kept. A null key writes no code.
            if (found && !found->pk->isEmpty()) {
                record["public_inventory_category_code"] = optionalText(found->code);
                value = optionalText(found->name);
            } else {
                record["public_inventory_category_code"] = key;
            }
        } else if (!key.is_null()) {
            record["public_inventory_category_code"] = key;
        }
        record["public_inventory_category"] = value;
    }
    if (record.contains("tax_product_code") && record["tax_product_code"].is_object()) {
        const Json key = keyText(record["tax_product_code"].value("key", Json()));
        Json code = nullptr;
        if (key.is_string())
            if (const PublicItemCategoryModel* found = findByPk(vatFreeThenZero, textOf(key)))
                code = optionalText(found->code);
        // This reference stays an object, but its value is now the stored category's code, or null
        // when the key is not in the list.
        record["tax_product_code"] = Json{{"key", key}, {"value", code}};
    }
    if (record.contains("restaurant_category") && record["restaurant_category"].is_object())
        record.erase("restaurant_category");
    record.erase("cost_method");
    if (!valueAt(record, "picture_paths")) {
        // The array copies the path before the new key is inserted, as the right side of an
        // assignment is evaluated first; the insertion may leave `path` dangling.
        if (const Json* path = valueAt(record, "picture_path"); path && path->is_string())
            record["picture_paths"] = Json::array({*path});
    }
    return record;
}

bool isRelativeStorePath(const QString& path)
{
    if (path.trimmed().isEmpty() || path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return false;
    if (path.contains(QLatin1Char(':')))
        return false; // a scheme ("https:") or a drive ("C:")
    // Whole segments are compared after splitting at both separators: "a\..\b.png" is refused,
    // while "a..b/c.png" passes.
    for (const QString& segment : path.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
        if (segment == QLatin1String(".."))
            return false;
    return true;
}

} // namespace zarv
