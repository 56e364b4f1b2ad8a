// The master-data sync of a generated catalogue: sync start, pages, sync end, categories.
#include "routes_sync.h"

#include "route_support.h"

#include <QCryptographicHash>

#include <memory>
#include <string>

namespace zarv::fake {

namespace {

std::string num(int value)
{
    return std::to_string(value);
}

// Gives the digest as 40 lowercase hex digits; user() sends this as the "pin" instead of the
// digits themselves.
std::string sha1(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha1).toHex().toStdString();
}

// The record depends on nothing but its arguments, so a page can be built on demand and a repeated
// request gives the same items. A changed item keeps its pk and differs in name and price: index 7
// is pk 100007 at 850, or at 950 when changed.
Json item(int index, bool changed)
{
    const int pk = 100000 + index;
    Json json = Json::object();
    json["pk"] = num(pk);
    json["flag"] = "10";
    json["name"] = (changed ? "Шинэ бараа " : "Бараа ") + num(index);
    // Two items in stock carry the letters a receipt must show legibly; the second is also
    // subject to the city tax, so that a sale of both shows both tax rows.
    if (!changed && index == 17)
        json["name"] = "Өрөмтэй сүү 1л";
    if (!changed && index == 13)
        json["name"] = "Ёотон, үзэмтэй";
    // This holds for the changed record too, although that one takes the generic name instead of
    // the special one above.
    if (index == 13)
        json["is_capital_taxable"] = true;
    json["code"] = "ITE" + num(pk);
    // As the back-office lists items: the machine value under "item_type_key", its display
    // text under "item_type".
    const bool service = index % 10 == 9;
    json["item_type"] = service ? "Үйлчилгээ" : "Бараа";
    json["item_type_key"] = service ? "service" : "product";
    json["is_for_sale"] = true;
    // Prices climb in steps of 50 and start again every 200 items, from 500 up to 10450. Index 203
    // gives 500 + 3 * 50 = 650, or 750 when changed.
    json["price"] = double(500 + (index % 200) * 50) + (changed ? 100.0 : 0.0);
    json["barcode"] = "865" + num(10000000 + index);
    // These point at the pks that unit() and category() make: 1 to 8 for units and 10 to 15 for
    // categories. The options need at least 8 units and 6 categories for every reference to
    // resolve.
    json["uom_id"] = num(1 + index % 8);
    json["inventory_category_key"] = num(10 + index % 6);
    json["vat_type"] = "has_vat";
    // Items take turns in how they carry pictures: index 0 has a single path, index 1 a list of
    // two, index 2 none at all, and so on.
    if (index % 3 == 0)
        json["picture_path"] = "items/" + num(pk) + ".png";
    if (index % 3 == 1)
        json["picture_paths"] = Json::array({"items/" + num(pk) + "-a.png", "items/" + num(pk) + "-b.png"});
    // Every fourth item comes without stock, so that a stored quantity may carry over.
    if (index % 4 != 3)
        json["total_qty"] = double(index % 50);
    json["last_updated_date"] = "2025-03-01T09:00:00";
    return json;
}

Json category(int index, bool changed)
{
    return Json{{"pk", num(10 + index)},
                {"flag", "10"},
                {"name", (changed ? "Шинэ ангилал " : "Ангилал ") + num(index)},
                {"code", "CAT" + num(10 + index)},
                {"item_type", index % 3 == 2 ? "service" : "product"},
                {"vat_type", "has_vat"},
                {"parent_id", nullptr}};
}

Json user(int index, bool changed)
{
    // The seeded users first, as the user list answers them (a manager, a cashier and a
    // waiter under the same keys), so that a sync does not rename the cashiers.
    const QList<Json> seeded = seededPosUsers();
    // Seeded users are returned as they are, even when a changed record is asked for. They take
    // the first indexes, so they count towards options.users and generated users only begin after
    // them.
    if (index < seeded.size())
        return seeded[index];
    return Json{{"pk", num(301 + index)},
                {"flag", "10"},
                {"user_level", index == 0 ? "manager" : "cashier"},
                {"status", Json{{"key", "active"}, {"value", "Идэвхтэй"}}},
                {"name", (changed ? "Шинэ хэрэглэгч " : "Хэрэглэгч ") + num(index)},
                {"code", num(1001 + index)},
                {"pin", sha1(num(1234 + index))},
                {"permission", "sale"},
                {"assigned_pos_terminal_ids", Json::array()}};
}

// The two flags run on separate cycles, so all four combinations occur: index 0 is a person and a
// supplier, index 1 is neither, index 2 only a person and index 3 only a supplier.
Json customer(int index, bool changed)
{
    return Json{{"pk", num(2001 + index)},
                {"flag", "10"},
                {"name", (changed ? "Шинэ харилцагч " : "Харилцагч ") + num(index)},
                {"register_no", num(5000000 + index)},
                {"is_person", index % 2 == 0},
                {"is_supplier", index % 3 == 0},
                {"phone", num(99000000 + index)}};
}

Json unit(int index, bool changed)
{
    // The unit categories in their list order: the first unit counts pieces.
    static const std::pair<const char*, const char*> kinds[] = {
        {"unit", "Ширхэг"}, {"weight", "Жин"}, {"time", "Хугацаа"}, {"length", "Урт"}, {"volume", "Эзлэхүүн"}};
    const auto& [key, label] = kinds[index % 5];
    return Json{{"pk", num(1 + index)},
                {"flag", "10"},
                {"name", (changed ? "нэгж* " : "нэгж ") + num(index)},
                {"ratio", 1.0},
                {"uom_category", Json{{"key", key}, {"value", label}}},
                {"uom_type", Json{{"key", "main_uom"}, {"value", "Үндсэн хэмжих нэгж"}}}};
}

Json tag(int index, bool changed)
{
    return Json{{"pk", num(61 + index)}, {"flag", "10"}, {"name", (changed ? "Шинэ шошго " : "Шошго ") + num(index)}};
}

Json bankAccount(int index, bool changed)
{
    return Json{{"pk", num(81 + index)},
                {"flag", "10"},
                {"bank_name", "Хаан банк"},
                {"account_number", num(5000100200 + index)},
                {"account_owner", changed ? "Номин Трейд ХХК*" : "Номин Трейд ХХК"}};
}

// Tables alternate between the halls with pk 41 and 42, so index / 2 is the place within a hall.
// Index 8 is in hall 41 at place 4: second column, second row, x 22 and y 16, and round with 2
// chairs because 8 % 3 is 2. Both halls exist only when options.halls is at least 2.
Json table(int index, bool changed)
{
    // The tables of each hall stand three to a row on its 60-unit floor plan; every third is
    // a round one.
    const int place = index / 2;
    const bool round = index % 3 == 2;
    return Json{{"pk", num(501 + index)},
                {"sector", num(41 + index % 2)},
                {"name", (changed ? "Ширээ* " : "Ширээ ") + num(index + 1)},
                {"chair", round ? 2 : 4},
                {"flag", "10"},
                {"x_position", 4.0 + 18.0 * (place % 3)},
                {"y_position", 4.0 + 12.0 * (place / 3)},
                {"width", round ? 7.0 : 9.0},
                {"height", 7.0},
                {"shape", round ? "circular" : "rectangle"}};
}

Json hall(int index, bool changed)
{
    return Json{{"pk", num(41 + index)},
                {"name", (changed ? "Танхим* " : "Танхим ") + num(index + 1)},
                {"description", ""},
                {"flag", "10"}};
}

// Covers every second item: row 3 belongs to item 100006. recordCount() halves the item count to
// match, so the step of 2 here and the division there must change together. The row has no pk of
// its own and is identified by "item_id".
Json stockRow(int index, bool changed)
{
    return Json{{"item_id", num(100000 + 2 * index)}, {"quantity", double(index % 40) + (changed ? 5.0 : 0.0)}, {"flag", "10"}};
}

// The route handlers share one const instance through a shared_ptr, so it lives as long as any of
// them and the caller's options need not.
struct SyncCatalogueState {
    SyncCatalogueOptions options;
};

/// The records the write routes of one server made, by sync key; a child of the server.
class WrittenSyncRecords : public QObject {
public:
    // A list keeps the order in which records were first written, and addWrittenSyncRecord() keeps
    // each pk in it once.
    QHash<QString, QList<Json>> byKey;
};

// Makes the holder on first use and finds it again by its object name. The reference stays good
// until the server is destroyed, which is why routePages() can keep a pointer to it.
WrittenSyncRecords& writtenRecords(FakeBackoffice& server)
{
    const QString name = QStringLiteral("writtenSyncRecords");
    QObject* found = server.findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
    if (!found) {
        found = new WrittenSyncRecords;
        found->setObjectName(name);
        found->setParent(&server);
    }
    // The class has no Q_OBJECT macro, so the lookup goes through QObject and the cast rests on
    // the name alone. No other direct child of the server may use that name.
    return *static_cast<WrittenSyncRecords*>(found);
}

// Treats the generated records followed by the written ones as one long list and cuts a page out
// of it. Written records are part of both full and incremental syncs.
Reply pageReply(const SyncCatalogueState& state, const QString& key, const RecordedRequest& request, const QList<Json>& written)
{
    // Any text in "since" makes the sync incremental; its value is not read as a date.
    const bool incremental = !formValue(request, QStringLiteral("since")).value_or(QString()).isEmpty();
    bool pageOk = false;
    const int page = formValue(request, QStringLiteral("page")).value_or(QString()).toInt(&pageOk);
    if (!pageOk || page < 1)
        return errorReply(QStringLiteral("page must be a number from 1"), 400);
    // An incremental sync offers the first changedRecords records in their changed form, but never
    // more than exist: with 5 changed records and 3 units, 3 units are sent.
    const int generated = incremental ? std::min(state.options.changedRecords, recordCount(state.options, key))
                                      : recordCount(state.options, key);
    const qint64 total = generated + written.size();
    // A page size below 1 would never move past the first record, so it is raised to 1.
    const int size = std::max(1, state.options.pageSize);
    // Widened before multiplying, because a large page number times the size can overflow an int.
    const qint64 first = qint64(page - 1) * size;
    Json results = Json::array();
    // With 250 generated records, 2 written ones and a page size of 100, page 3 runs from 200 to
    // 251, and its last two come from written[0] and written[1]. A page past the end skips the
    // loop and is answered with empty results.
    for (qint64 i = first; i < std::min<qint64>(first + size, total); ++i)
        results.push_back(i < generated ? generatedRecord(key, int(i), incremental) : written[i - generated]);
    Json ret = Json::object();
    ret["results"] = std::move(results);
    ret["current_count"] = std::min<qint64>(first + size, total);
    // The last page has no "next_page" at all; its absence is what ends the paging.
    if (first + size < total)
        ret["next_page"] = page + 1;
    return okReply(ret);
}

void routePages(FakeBackoffice& server, std::shared_ptr<const SyncCatalogueState> state)
{
    for (const char* name : kSyncKeys) {
        const QString key = QString::fromLatin1(name);
        // The written list is looked up on each request, so records added after registration still
        // appear. value() returns an empty list for a key with no written records and does not
        // insert one.
        routeUser(server, "GET", syncPagePath(key), [state, key, written = &writtenRecords(server)](const RecordedRequest& request) {
            return pageReply(*state, key, request, written->byKey.value(key));
        });
    }
}

} // namespace

namespace {

qsizetype writtenIndex(const QList<Json>& records, const QString& pk)
{
    for (qsizetype i = 0; i < records.size(); ++i)
        if (textOf(records[i], "pk") == pk)
            return i;
    return -1;
}

} // namespace

// Replaces a written record with the same pk in place, so it keeps its position in the pages;
// otherwise the record goes to the end. The flag is set here whatever the caller passed.
void addWrittenSyncRecord(FakeBackoffice& server, const QString& key, Json record)
{
    record["flag"] = "10";
    QList<Json>& records = writtenRecords(server).byKey[key];
    const qsizetype at = writtenIndex(records, textOf(record, "pk"));
    if (at < 0)
        records.append(std::move(record));
    else
        records[at] = std::move(record);
}

// Acts only on records that were written before. An update of a generated record is dropped, and
// the pages go on showing the generated form.
void updateWrittenSyncRecord(FakeBackoffice& server, const QString& key, Json record)
{
    if (writtenIndex(writtenRecords(server).byKey.value(key), textOf(record, "pk")) >= 0)
        addWrittenSyncRecord(server, key, std::move(record));
}

// The record just vanishes from later pages, without any deletion mark. A pk that was never
// written, such as that of a generated record, changes nothing.
void removeWrittenSyncRecord(FakeBackoffice& server, const QString& key, const QString& pk)
{
    QList<Json>& records = writtenRecords(server).byKey[key];
    if (const qsizetype at = writtenIndex(records, pk); at >= 0)
        records.removeAt(at);
}

QString syncPagePath(const QString& key)
{
    return QStringLiteral("/m25_new/v2/inventory_pos_sync_") + key + QLatin1Char('/');
}

// Ends in "page=" so that the reader can append the page number: "item" gives
// "/m25_new/v2/inventory_pos_sync_item/?since=ldd&page=".
QString syncPageUrl(const QString& key)
{
    return syncPagePath(key) + QStringLiteral("?since=ldd&page=");
}

int recordCount(const SyncCatalogueOptions& options, const QString& key)
{
    if (key == QLatin1String("item"))
        return options.items;
    // Rounded up, because the items with even indexes have a row: 5 items give 3 rows, for indexes
    // 0, 2 and 4.
    if (key == QLatin1String("stock_quant"))
        return (options.items + 1) / 2;
    if (key == QLatin1String("category"))
        return options.categories;
    if (key == QLatin1String("user"))
        return options.users;
    if (key == QLatin1String("customer"))
        return options.customers;
    if (key == QLatin1String("item_uom"))
        return options.units;
    if (key == QLatin1String("item_tag"))
        return options.tags;
    if (key == QLatin1String("tab"))
        return options.tables;
    if (key == QLatin1String("sector"))
        return options.halls;
    if (key == QLatin1String("bank_account_info"))
        return options.bankAccounts;
    return 0;
}

Json generatedRecord(const QString& key, int index, bool changed)
{
    using Maker = Json (*)(int, bool);
    // A new sync key needs a line here and one in recordCount(). Without a maker its records would
    // be empty objects, and without a count it would have no pages.
    static const std::pair<const char*, Maker> makers[] = {
        {"item", &item},         {"category", &category}, {"user", &user},
        {"customer", &customer}, {"item_uom", &unit},     {"item_tag", &tag},
        {"tab", &table},         {"sector", &hall},       {"bank_account_info", &bankAccount},
        {"stock_quant", &stockRow},
    };
    for (const auto& [name, make] : makers)
        if (key == QLatin1String(name))
            return make(index, changed);
    return Json::object();
}

void registerSyncRoutes(FakeBackoffice& server)
{
    routePages(server, std::make_shared<SyncCatalogueState>());
}

void installSyncCatalogue(FakeBackoffice& server, const SyncCatalogueOptions& options)
{
    auto state = std::make_shared<SyncCatalogueState>(SyncCatalogueState{options});
    routePages(server, state);
    routeUser(server, "GET", QStringLiteral("/m25_new/v2/inventory_pos_sync_start/"), [state](const RecordedRequest& request) {
        // An empty "ldd" means a full sync here, while the sync end below only asks that the
        // parameter be present.
        const bool incremental = !formValue(request, QStringLiteral("ldd")).value_or(QString()).isEmpty();
        Json ret = Json::object();
        ret["server_timestamp"] = "1741341600.512";
        for (const char* name : kSyncKeys) {
            const QString key = QString::fromLatin1(name);
            const int count = recordCount(state->options, key);
            // Uses the same limit as pageReply(), so the announced count agrees with the generated
            // records in the pages. Written records are not counted here.
            ret[name] = Json{{"sync_url", syncPageUrl(key).toStdString()},
                             {"sync_item_count", incremental ? std::min(count, state->options.changedRecords) : count}};
        }
        return okReply(ret);
    });
    routeUser(server, "GET", QStringLiteral("/m25_new/v2/inventory_pos_sync_end/"), [state](const RecordedRequest& request) {
        if (!formValue(request, QStringLiteral("ldd")))
            return errorReply(QStringLiteral("ldd is required"), 400);
        return okReply(Json{{"last_downloaded_date", state->options.lastDownloadedDate}});
    });
    routeUser(server, "POST", QStringLiteral("/m20/public_inventory_item_category_list_new/"), [state](const RecordedRequest& request) {
        Json list = Json::array();
        for (int i = 0; i < state->options.categories; ++i)
            list.push_back(category(i, false));
        // The same unchanged categories are sent either way; only the member that holds them
        // depends on "vat_type".
        if (textOf(jsonBody(request), "vat_type") == QLatin1String("all"))
            return okReply(Json{{"categories", list}});
        return okReply(Json{{"data", list}});
    });
}

} // namespace zarv::fake
