// Catalogue writes, code suggestions, the stock QR check and the floor plan (tables and
// halls), kept in memory for the life of the server.
#include "api_routes.h"
#include "route_support.h"
#include "routes_sync.h"

#include <QHash>
#include <QMap>

#include <memory>

namespace zarv::fake {

namespace {

/// One kind of catalogue record: what exists, under which id the next one is created.
struct RecordTable {
    QMap<QString, Json> records;
    int nextId = 0;

    QString insert(Json record)
    {
        const QString id = QString::number(nextId++);
        record["pk"] = id.toStdString();
        records.insert(id, std::move(record));
        return id;
    }
};

struct CatalogueState {
    RecordTable products{{{seed::productId, Json{{"pk", seed::productId.toStdString()}, {"name", "Сүү 1л"}}}}, 2401};
    RecordTable categories{{{seed::categoryId, Json{{"pk", seed::categoryId.toStdString()}, {"name", "Ундаа"}}}}, 16};
    RecordTable units{{{seed::unitId, Json{{"pk", seed::unitId.toStdString()}, {"name", "ширхэг"}}}}, 9};
    RecordTable tables{{{seed::tableId, Json{{"pk", seed::tableId.toStdString()}, {"name", "Ширээ 1"}, {"sector", seed::hallId.toStdString()}}}}, 513};
    RecordTable halls{{{seed::hallId, Json{{"pk", seed::hallId.toStdString()}, {"name", "Үндсэн заал"}}}}, 43};
    QHash<QString, int> nextCode{{QStringLiteral("ITE"), 2401}, {QStringLiteral("CAT"), 16}, {QStringLiteral("customer_code"), 41}};
};

/// What the back-office says of an accepted catalogue write; the category form shows it.
constexpr const char* kSaved = "Амжилттай хадгалагдлаа";

/// Refuses a catalogue write without a branch code or a name, the way the back-office
/// reports form errors.
std::optional<Reply> refusedWrite(const Json& hdr)
{
    if (!hdr.is_object())
        return errorReply(QStringLiteral("hdr is required"), 400);
    if (!hdr.value("brc", Json()).is_string() || textOf(hdr, "brc").isEmpty())
        return errorReply(QStringLiteral("brc is required"), 200, "400");
    if (textOf(hdr, "name").trimmed().isEmpty())
        return errorReply(QStringLiteral("Нэр оруулна уу"), 200, "400", Json{{"form_error", Json{{"name", Json::array({"required"})}}}});
    return std::nullopt;
}

/// The record of the generated sync catalogue under `id` of the sync key `key` (items from
/// pk 100000, categories from pk 10), or nothing: those are the back-office's too, so
/// edits of them are accepted.
std::optional<Json> generatedSyncRecord(const char* key, const QString& id)
{
    bool isNumber = false;
    const int pk = id.toInt(&isNumber);
    if (!isNumber)
        return std::nullopt;
    const QString sync = QString::fromLatin1(key);
    if (sync == QLatin1String("item") && pk >= 100000 && pk < 100000 + 1000000)
        return generatedRecord(sync, pk - 100000);
    if (sync == QLatin1String("category") && pk >= 10 && pk < 10 + 1000)
        return generatedRecord(sync, pk - 10);
    return std::nullopt;
}

/// A created record as the sync pages of `syncKey` list it: items name their type by its
/// machine value under "item_type_key" and their category under "inventory_category_key".
Json syncedForm(const char* syncKey, Json record)
{
    if (QLatin1StringView(syncKey) == QLatin1String("item")) {
        const QString type = textOf(record, "item_type");
        record["item_type_key"] = type.isEmpty() ? "product" : type.toStdString();
        record["item_type"] = type == QLatin1String("service") ? "Үйлчилгээ" : "Бараа";
        if (record.contains("inventory_category_id"))
            record["inventory_category_key"] = record["inventory_category_id"];
        record.erase("inventory_category_id");
    }
    record.erase("brc");
    return record;
}

/// Where an insert reply carries the new record's pk: at the top of "ret" (items and
/// categories), or under "data" (units).
enum class InsertedPk { top, underData };

/// Insert and edit routes of one record kind; the edit names the record by `idKey`. An
/// inserted record is listed on the sync pages of `syncKey`; an edit of a generated sync
/// record of it is accepted as an edit of a stored one.
void registerWrites(FakeBackoffice& server, const std::shared_ptr<CatalogueState>& state, RecordTable CatalogueState::*table,
                    const QString& insertPath, const QString& editPath, const char* idKey, const char* syncKey,
                    InsertedPk inserted = InsertedPk::top)
{
    routeUser(server, "POST", insertPath, [&server, state, table, inserted, syncKey](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (std::optional<Reply> refused = refusedWrite(hdr))
            return *refused;
        const QString id = ((*state).*table).insert(hdr);
        addWrittenSyncRecord(server, QString::fromLatin1(syncKey), syncedForm(syncKey, ((*state).*table).records.value(id)));
        const Json pk{{"pk", id.toStdString()}};
        return okReply(inserted == InsertedPk::underData ? Json{{"data", pk}} : pk, kSaved);
    });
    routeUser(server, "POST", editPath, [&server, state, table, idKey, syncKey](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (std::optional<Reply> refused = refusedWrite(hdr))
            return *refused;
        RecordTable& records = (*state).*table;
        const QString id = idOf(hdr, idKey);
        if (!records.records.contains(id) && !(syncKey && generatedSyncRecord(syncKey, id)))
            return errorReply(QStringLiteral("Record not found"), 200, "404");
        Json record = hdr;
        record["pk"] = id.toStdString();
        records.records.insert(id, record);
        updateWrittenSyncRecord(server, QString::fromLatin1(syncKey), syncedForm(syncKey, record));
        return okReply(Json{{"pk", id.toStdString()}}, kSaved);
    });
}

/// A reference object of the read-back form: {"key": the id, "value": its name}.
Json reference(const Json& id, const Json& value)
{
    return Json{{"key", id.is_null() ? Json(nullptr) : id}, {"value", value}};
}

/// An item as the back-office sends it back after a save: the references as objects, the
/// barcodes as a list, and its cost method.
Json readBackForm(Json item, const CatalogueState& state)
{
    // A saved item names its type by the machine value under "item_type"; a listed one under
    // "item_type_key".
    const QString type = item.contains("item_type_key") ? textOf(item, "item_type_key") : textOf(item, "item_type");
    const Json typeKey = type.isEmpty() ? Json("product") : Json(type.toStdString());
    item["item_type"] = reference(typeKey, type == QLatin1String("service") ? "Үйлчилгээ" : "Бараа");
    item.erase("item_type_key");
    const auto nameOf = [](const RecordTable& table, const QString& id) {
        const auto found = table.records.constFind(id);
        return found == table.records.constEnd() ? Json(nullptr) : found->value("name", Json(nullptr));
    };
    const Json uomId = item.value("uom_id", Json(nullptr));
    item["uom"] = reference(uomId, nameOf(state.units, textOf(item, "uom_id")));
    item.erase("uom_id");
    const Json categoryId = item.contains("inventory_category_id") ? item["inventory_category_id"] : item.value("inventory_category_key", Json(nullptr));
    item["inventory_category"] = reference(categoryId, categoryId.is_string() ? nameOf(state.categories, QString::fromStdString(categoryId.get<std::string>())) : Json(nullptr));
    item.erase("inventory_category_id");
    item.erase("inventory_category_key");
    item["public_inventory_category"] = reference(item.value("public_inventory_category_id", Json(nullptr)), nullptr);
    item.erase("public_inventory_category_id");
    item["tax_product_code"] = reference(item.value("tax_product_code_id", Json(nullptr)), nullptr);
    item.erase("tax_product_code_id");
    item["restaurant_category"] = reference(nullptr, nullptr);
    item["cost_method"] = "average";
    if (item.contains("barcode_values") && item["barcode_values"].is_array()) {
        Json barcodes = Json::array();
        for (const Json& barcode : item["barcode_values"])
            barcodes.push_back(Json{{"barcode", barcode}, {"type", "EAN13"}});
        item["barcodes"] = barcodes;
        item.erase("barcode_values");
    }
    item.erase("brc");
    item.erase("item_id");
    return item;
}

/// "/m25_new/item_get_by_id/": the stored item (a saved one, or one of the generated sync
/// catalogue) in its read-back form under "data".
void registerItemReadBack(FakeBackoffice& server, const std::shared_ptr<CatalogueState>& state)
{
    routeUser(server, "POST", QStringLiteral("/m25_new/item_get_by_id/"), [state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!hdr.is_object() || textOf(hdr, "brc").isEmpty())
            return errorReply(QStringLiteral("brc is required"), 200, "400");
        const QString id = idOf(hdr, "item_id");
        std::optional<Json> item;
        if (const auto found = state->products.records.constFind(id); found != state->products.records.constEnd())
            item = *found;
        else
            item = generatedSyncRecord("item", id);
        if (!item)
            return errorReply(QStringLiteral("Бараа олдсонгүй"), 200, "404");
        return okReply(Json{{"data", readBackForm(*item, *state)}});
    });
}

/// The floor plan: a created table is listed on the "tab" sync pages and a created hall on
/// the "sector" ones.
void registerFloorPlan(FakeBackoffice& server, const std::shared_ptr<CatalogueState>& state)
{
    const QString tabInsert = QStringLiteral("/m25_new/pos_tab_insert/");
    // POST creates the table of {"tabs":[table]}; PUT updates it by its "pk".
    routeUser(server, "*", tabInsert, [&server, state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (!hdr.is_object() || !hdr.value("tabs", Json()).is_array() || hdr["tabs"].size() != 1 || !hdr["tabs"][0].is_object())
            return errorReply(QStringLiteral("tabs must hold one table"), 400);
        const Json& table = hdr["tabs"][0];
        if (request.method == "POST") {
            const QString id = state->tables.insert(table);
            addWrittenSyncRecord(server, QStringLiteral("tab"), state->tables.records.value(id));
            // "list" holds the saved table as the back-office answers it: a numeric pk.
            Json saved = table;
            saved["pk"] = id.toLongLong();
            return okReply(Json{{"tabs", Json::array({Json{{"pk", id.toStdString()}, {"name", table.value("name", "")}}})},
                                {"list", Json::array({saved})}},
                           "Saved");
        }
        if (request.method != "PUT")
            return Reply::json(R"({"detail":"Method not allowed."})", 405);
        const QString id = idOf(table, "pk");
        if (!state->tables.records.contains(id))
            return errorReply(QStringLiteral("Table not found"), 200, "404");
        state->tables.records.insert(id, table);
        updateWrittenSyncRecord(server, QStringLiteral("tab"), table);
        return okReply(Json{{"tabs", Json::array({table})}, {"list", Json::array({table})}}, "Saved");
    });
    const QString tabView = QStringLiteral("/m25_new/pos_tab_view/");
    routeUserPrefix(server, "DELETE", tabView, [&server, state, tabView](const RecordedRequest& request) {
        const std::optional<QString> id = pathId(request, tabView);
        if (!id || !state->tables.records.remove(*id))
            return notFound();
        removeWrittenSyncRecord(server, QStringLiteral("tab"), *id);
        return okReply(Json::object(), "Deleted");
    });
    routeUser(server, "POST", QStringLiteral("/m25_new/pos_sector_insert/"), [&server, state](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (textOf(hdr, "name").trimmed().isEmpty())
            return errorReply(QStringLiteral("Нэр оруулна уу"), 200, "400");
        const QString id = state->halls.insert(hdr);
        addWrittenSyncRecord(server, QStringLiteral("sector"), state->halls.records.value(id));
        return okReply(Json{{"pk", id.toStdString()}, {"name", hdr["name"]}}, "Saved");
    });
    const QString sectorView = QStringLiteral("/m25_new/pos_sector_view/");
    routeUserPrefix(server, "*", sectorView, [&server, state, sectorView](const RecordedRequest& request) {
        const std::optional<QString> id = pathId(request, sectorView);
        if (!id || !state->halls.records.contains(*id))
            return notFound();
        if (request.method == "DELETE") {
            state->halls.records.remove(*id);
            removeWrittenSyncRecord(server, QStringLiteral("sector"), *id);
            return okReply(Json::object(), "Deleted");
        }
        const QString name = textOf(hdrOf(request), "name");
        if (request.method != "POST" || name.trimmed().isEmpty())
            return errorReply(QStringLiteral("Нэр оруулна уу"), 200, "400");
        state->halls.records[*id]["name"] = name.toStdString();
        updateWrittenSyncRecord(server, QStringLiteral("sector"), state->halls.records[*id]);
        return okReply(Json{{"pk", id->toStdString()}, {"name", name.toStdString()}}, "Saved");
    });
}

} // namespace

void registerCatalogueRoutes(FakeBackoffice& server)
{
    auto state = std::make_shared<CatalogueState>();
    registerWrites(server, state, &CatalogueState::products, QStringLiteral("/m25_new/item_insert/"),
                   QStringLiteral("/m25_new/item_edit/"), "item_id", "item");
    registerWrites(server, state, &CatalogueState::categories, QStringLiteral("/m25_new/item_category_insert/"),
                   QStringLiteral("/m25_new/item_category_edit/"), "category_id", "category");
    registerItemReadBack(server, state);
    registerWrites(server, state, &CatalogueState::units, QStringLiteral("/m25_new/item_uom_insert/"),
                   QStringLiteral("/m25_new/item_uom_edit/"), "uom_id", "item_uom", InsertedPk::underData);

    const QString suggest = QStringLiteral("/b10/suggest_code/");
    routeUserPrefix(server, "GET", suggest, [state, suggest](const RecordedRequest& request) {
        const std::optional<QString> prefix = pathId(request, suggest);
        if (!prefix || !state->nextCode.contains(*prefix))
            return errorReply(QStringLiteral("Unknown code prefix"), 200, "404");
        const int number = state->nextCode[*prefix]++;
        const QString head = *prefix == QLatin1String("customer_code") ? QStringLiteral("CUS") : *prefix;
        return okReply(Json{{"code", (head + QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'))).toStdString()}});
    });
    // The products known for a barcode: the item of the generated sync catalogue that
    // carries it ("865" followed by 10000000 + its index), none for any other.
    routeUser(server, "POST", QStringLiteral("/m25_new/tank_barcode_check/"), [](const RecordedRequest& request) {
        const QString barcode = textOf(hdrOf(request), "barcode");
        Json items = Json::array();
        bool isNumber = false;
        const qint64 number = barcode.startsWith(QLatin1String("865")) ? barcode.mid(3).toLongLong(&isNumber) : 0;
        if (isNumber && barcode.size() == 11 && number >= 10000000 && number < 10000000 + 1000000)
            items.push_back(Json{{"name", generatedRecord(QStringLiteral("item"), int(number - 10000000)).value("name", "")}});
        return okReply(Json{{"items", items}});
    });
    // The article of an excise stock QR code: the seeded code belongs to a generated item of
    // the sync catalogue (its barcode is the reply's "code"); any other code finds nothing.
    routeUser(server, "POST", QStringLiteral("/m25_new/tank_stock_qr_check/"), [](const RecordedRequest& request) {
        const Json hdr = hdrOf(request);
        if (textOf(hdr, "brc").isEmpty())
            return errorReply(QStringLiteral("brc is required"), 200, "400");
        Json data = Json::array();
        if (textOf(hdr, "stock_qr") == seed::stockQr) {
            const Json item = generatedRecord(QStringLiteral("item"), seed::stockQrItemIndex);
            data.push_back(Json{{"name", item.value("name", "")},
                                {"code", item.value("barcode", "")},
                                {"packaging", seed::stockQrPackaging.toStdString()}});
        }
        return okReply(Json{{"ret", Json{{"data", data}}}});
    });
    registerFloorPlan(server, state);
}

} // namespace zarv::fake
