/*
 * Keeps the floor plan's halls and tables in step between the back-office and the local store, and
 * carries out commands that arrive as events. A change goes to the API first, then into its box;
 * loadFromDatabase then rereads the boxes, fills ControllerRestaurant and emits changed. A booking
 * is written to the store and passed to the order notifier. Table records are shared objects kept
 * by m_records, so callers hold the same table that the service updates. After a wait the
 * coroutines test Alive before touching members, since the service may be gone.
 */
#include "features/restaurant/data/restaurant_service.h"

#include "backend/domain/domain_toasts.h"
#include "backend/domain/pos_service.h"
#include "backend/network/api_service.h"
#include "backend/storage/storage_service.h"
#include "backend/sync/floor_plan_sync.h"
#include "features/cart/cart_feature.h"
#include "features/home/home_feature.h"
#include "features/others/others_feature.h"
#include "features/restaurant/domain/restaurant_order_list.h"
#include "features/restaurant/domain/restaurant_table.h"
#include "features/restaurant/domain/restaurant_ui_notifier.h"
#include "features/restaurant/presentation/editor/restaurant_table_edit_screen.h"
#include "features/restaurant/presentation/menu/restaurant_edit_category.h"
#include "features/sale/sale_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/custom_date_time_guest_picker.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/navigation/screen_registry.h"
#include "utilities/money.h"

#include <QDebug>
#include <QWidget>

namespace zarv {

using Json = nlohmann::ordered_json;
using restaurant::StoredTable;

namespace {

/// A delete answered "not found": nothing is under that pk at the back-office, whether an
/// earlier delete whose reply was lost removed it or somebody else did. The record is gone,
/// as the delete asked.
bool goneAlready(const GenericResponse& reply)
{
    return !reply.success && reply.httpStatusCode == 404;
}

const QString kFailed = QStringLiteral("Алдаа гарлаа");

// A string comes back without quotation marks, which dump() would add; null becomes an empty text
// and another value its JSON text, so 17 gives "17".
QString jsonText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return QString();
    return QString::fromStdString(value.dump());
}

/// The reply's "pk" as text: none when absent, null or empty; a number as its text.
std::optional<QString> parseTablePk(const Json& reply)
{
    if (!reply.is_object())
        return std::nullopt;
    const auto it = reply.find("pk");
    if (it == reply.end() || it->is_null())
        return std::nullopt;
    const QString text = jsonText(*it);
    // Empty and absent are made one case, so that callers need a single test before using the pk
    // as a key.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

/// How many guests the booking map names: an integer as it is, else its text parsed, else 1.
qint64 guestCountOf(const ValueMap& booking)
{
    // The text " 4 " gives 4 and "four" gives 1; an integer is not checked for range here.
    const Value value = booking.value(QStringLiteral("guestCount"));
    if (value.kind() == ValueKind::integer)
        return value.toInteger();
    bool ok = false;
    const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
    return ok ? parsed : 1;
}

std::shared_ptr<DialogService> dialogs()
{
    return getIt.find<DialogService>();
}

} // namespace

// The keys are those that guestCountOf and bookTable read; they must change together.
ValueMap bookingMapOf(const DateTime& dateTime, int guestCount, const QString& notes)
{
    ValueMap map;
    map.insert(QStringLiteral("dateTime"), Value(dateTime));
    map.insert(QStringLiteral("guestCount"), Value(guestCount));
    map.insert(QStringLiteral("notes"), Value(notes));
    return map;
}

RestaurantService::RestaurantService(ProviderScope& scope, Services services) : m_scope(scope), m_services(std::move(services))
{
    // Storage and API are used later without a test for null and are therefore demanded here.
    // PosService may be missing: menuHandler tests for it and needs it only to word a title.
    m_services.storage = getIt.require(m_services.storage);
    m_services.api = getIt.require(m_services.api);
    if (!m_services.pos)
        m_services.pos = getIt.find<PosService>();
}

RestaurantService::~RestaurantService() = default;

RestaurantService& RestaurantService::initRestaurant(QWidget* context)
{
    m_context = context;
    // Starts the load without waiting for it: the caller may get the service back before the data
    // is there, which changed() announces later. The lambda captures nothing and takes self as a
    // parameter, because parameters are copied into the coroutine while captures die with the
    // lambda at the end of the statement.
    [](RestaurantService* self) -> QCoro::Task<> { co_await self->loadFromDatabase(); }(this);
    return *this;
}

QCoro::Task<> RestaurantService::loadFromDatabase()
{
    // Watches whether the service still exists. Opening a box can suspend, and the service may be
    // deleted before the coroutine resumes.
    const Alive alive(this);
    StorageService& storage = *m_services.storage;
    const auto sectorBox = co_await storage.ensureBoxOpen(storage.sectorBox(), QStringLiteral("sector"));
    if (!alive)
        co_return;
    // If the box cannot be opened the halls become empty, whereas the tables below keep the
    // records read earlier.
    m_sectors = sectorBox ? sectorBox.value()->values() : QList<PosSectorModel>();
    const auto tableBox = co_await storage.ensureBoxOpen(storage.tableBox(), QStringLiteral("table"));
    if (!alive)
        co_return;
    if (tableBox)
        m_records.reload(*tableBox.value());
    ControllerRestaurant& controller = ControllerRestaurant::instance();
    controller.sectors(m_sectors);
    // The controller gets a copy of each table; changes to the shared records reach it from here
    // through the next load.
    QList<TableHiveModel> tables;
    for (const TableHiveModelPtr& table : m_records.tables())
        tables.append(*table);
    controller.tables(tables);
    const auto categoryBox = co_await storage.ensureBoxOpen(storage.categoryBox(), QStringLiteral("CATEGORY"));
    if (!alive)
        co_return;
    if (categoryBox)
        controller.categories(categoryBox.value()->values());
    const auto itemBox = co_await storage.ensureBoxOpen(storage.productBox(), QStringLiteral("ITEMS"));
    if (!alive)
        co_return;
    if (itemBox)
        controller.items();
    Q_EMIT changed();
}

// Returns the shared records themselves, not copies: a caller that changes one changes what the
// service holds.
QList<TableHiveModelPtr> RestaurantService::currentTables() const
{
    QList<TableHiveModelPtr> out;
    for (const TableHiveModelPtr& table : m_records.tables())
        if (table->sector == m_selected.pk)
            out.append(table);
    return out;
}

void RestaurantService::syncSectors(const QList<PosSectorModel>& halls)
{
    const auto box = m_services.storage->sectorBox();
    if (box && box->isOpen()) {
        const auto stored = FloorPlanSync::storeHalls(*box, halls);
        if (!stored)
            logError(QStringLiteral("[RestaurantService] syncSectors: ") + stored.error().message);
    }
    // Reads the halls back from the box instead of using the argument, so the controller shows
    // what is really stored even when storing failed. A closed box gives an empty list.
    ControllerRestaurant::instance().sectors(box && box->isOpen() ? box->values() : QList<PosSectorModel>());
    [](RestaurantService* self) -> QCoro::Task<> { co_await self->loadFromDatabase(); }(this);
}

void RestaurantService::setSector(const PosSectorModel& hall)
{
    m_selected = hall;
    Q_EMIT changed();
}

// The halls are taken by value, because the coroutine goes on using them after the caller's list
// may be gone.
QCoro::Task<QList<FloorItemResult>> RestaurantService::addSector(QList<PosSectorModel> halls)
{
    const Alive alive(this);
    QList<FloorItemResult> results;
    for (const PosSectorModel& hall : halls) {
        // A pk means the back-office already knows the hall; those are left to editSector.
        if (!hall.pk.isEmpty())
            continue;
        Json body = Json::object();
        body["name"] = hall.name.toStdString();
        const GenericResponse reply = co_await m_services.api->addSector(body);
        if (!alive)
            co_return {};
        if (!reply.success) {
            results.append({hall.name, false, reply.messageOr(kFailed)});
            continue;
        }
        // With the last argument false a malformed body gives a discarded value and no exception.
        // That value is no object, so reply.ret is used, as it is for a body without "ret".
        Json raw = Json::parse(reply.body.toStdString(), nullptr, false);
        const Json ret = raw.is_object() && raw.contains("ret") ? raw["ret"] : reply.ret;
        auto created = PosSectorModel::fromJson(ret);
        // The pk is the key in the box, so a reply without one cannot be stored and counts as
        // failed.
        if (!created || created.value().pk.isEmpty()) {
            results.append({hall.name, false, kFailed});
            continue;
        }
        const auto box = m_services.storage->sectorBox();
        if (!box || !box->put(BoxKey(created.value().pk), created.value()).ok()) {
            results.append({hall.name, false, kFailed});
            continue;
        }
        // Tells only about the hall: its tables are saved by a coroutine of their own, whose
        // results do not come back here.
        results.append({hall.name, true});
        // The tables need the pk the back-office has just given, as the hall in the argument has
        // none.
        QList<TableHiveModelPtr> tables = hall.tabs.value_or(QList<TableHiveModelPtr>());
        [](RestaurantService* self, QString pk, QList<TableHiveModelPtr> tables) -> QCoro::Task<> {
            co_await self->saveTables(pk, tables);
        }(this, created.value().pk, tables);
    }
    co_await loadFromDatabase();
    co_return results;
}

QCoro::Task<bool> RestaurantService::renameSector(QString hallPk, QString name)
{
    const Alive alive(this);
    const GenericResponse reply = co_await m_services.api->editSector(hallPk, name);
    if (!alive)
        co_return {};
    if (!reply.success) {
        DomainToasts::error(reply.messageOr(kFailed));
        co_return false;
    }
    const auto box = m_services.storage->sectorBox();
    if (box && box->isOpen()) {
        // Only the name of the stored copy is changed, so its other fields survive; a hall that is
        // not in the box is not created.
        if (std::optional<PosSectorModel> stored = box->get(BoxKey(hallPk))) {
            stored->name = name;
            if (!box->put(BoxKey(hallPk), *stored))
                logError(QStringLiteral("[RestaurantService] the renamed hall could not be stored: ") + hallPk);
        }
    }
    co_await loadFromDatabase();
    if (!alive)
        co_return {};
    DomainToasts::success(QStringLiteral("Амжилттай хадгаллаа"));
    co_return true;
}

QCoro::Task<bool> RestaurantService::deleteSectorByPk(QString hallPk)
{
    const Alive alive(this);
    const GenericResponse reply = co_await m_services.api->deleteSector(hallPk);
    if (!alive)
        co_return {};
    // "Not found" goes on like a success, so that the local copy is removed as well and not kept
    // for good.
    if (!reply.success && !goneAlready(reply)) {
        DomainToasts::error(reply.messageOr(kFailed));
        co_return false;
    }
    StorageService& storage = *m_services.storage;
    const auto box = co_await storage.ensureBoxOpen(storage.sectorBox(), QStringLiteral("sector"));
    if (!alive)
        co_return {};
    if (box) {
        if (!box.value()->remove(BoxKey(hallPk)))
            logError(QStringLiteral("[RestaurantService] the deleted hall could not be removed: ") + hallPk);
        if (m_selected.pk == hallPk) {
            // Read after the removal, so the deleted hall cannot be chosen again; the first
            // remaining one becomes the selection.
            const QList<PosSectorModel> remaining = box.value()->values();
            if (!remaining.isEmpty())
                m_selected = remaining.first();
            Q_EMIT changed();
        }
    }
    co_await loadFromDatabase();
    if (!alive)
        co_return {};
    DomainToasts::success(QStringLiteral("Амжилттай устгалаа"));
    co_return true;
}

std::optional<Json> RestaurantService::tableRequestRecord(const QString& hallPk, const TableHiveModel& table)
{
    // Both coordinates are needed; saveTables turns the missing record into a failed result for
    // this table.
    if (!table.xPosition || !table.yPosition)
        return std::nullopt;
    Json record = Json::object();
    record["sector"] = hallPk.toStdString();
    record["name"] = table.name.toStdString();
    // Positions are sent with two decimals: 10.456 goes out as 10.46.
    record["x_position"] = roundHalfAwayFromZero(*table.xPosition, 2);
    record["y_position"] = roundHalfAwayFromZero(*table.yPosition, 2);
    // An unknown chair count is left out of the record, while an unknown width, height or shape is
    // sent as an explicit null.
    if (table.peopleCount)
        record["chair"] = *table.peopleCount;
    record["width"] = table.width ? Json(*table.width) : Json();
    record["height"] = table.height ? Json(*table.height) : Json();
    record["shape"] = table.shape ? Json(table.shape->toStdString()) : Json();
    record["rotation"] = table.rotate.value_or(0.0);
    record["table_type"] = table.tableType.value_or(QStringLiteral("free")).toStdString();
    record["inventory_item_id"] = table.inventoryItemId.value_or(QString()).toStdString();
    record["time_rate"] = table.timeRate.value_or(0);
    // The pk goes along only for a table that already has one; saveTables picks putTab or addTab
    // by the same field.
    if (table.pk)
        record["pk"] = table.pk->toStdString();
    return record;
}

QCoro::Task<QList<FloorItemResult>> RestaurantService::saveTables(QString hallPk, QList<TableHiveModelPtr> tables)
{
    const Alive alive(this);
    QList<FloorItemResult> results;
    for (const TableHiveModelPtr& table : tables) {
        if (!table)
            continue;
        const std::optional<Json> record = tableRequestRecord(hallPk, *table);
        if (!record) {
            // A table without a position cannot be sent; the others still are.
            results.append({table->name, false, QStringLiteral("Ширээний байрлал тодорхойгүй байна.")});
            continue;
        }
        // Each table is sent as a list of one, {"tabs": [record]}, so that a refusal concerns that
        // table alone and gets its own result.
        const Json body = Json{{"tabs", Json::array({*record})}};
        // A co_await inside a conditional expression miscompiles with g++ 12: one per branch.
        GenericResponse reply;
        if (table->pk)
            reply = co_await m_services.api->putTab(body);
        else
            reply = co_await m_services.api->addTab(body);
        if (!alive)
            co_return results;
        if (!reply.success) {
            results.append({table->name, false, reply.messageOr(kFailed)});
            continue;
        }
        // The table as sent goes along with each entry of the reply, since upsertTableFromResponse
        // combines the two.
        if (reply.ret.is_object() && reply.ret.contains("list") && reply.ret["list"].is_array())
            for (const Json& entry : reply.ret["list"])
                upsertTableFromResponse(entry, *table);
        results.append({table->name, true});
    }
    co_await loadFromDatabase();
    co_return results;
}

void RestaurantService::upsertTableFromResponse(Json reply, const TableHiveModel& local)
{
    const std::optional<QString> pk = parseTablePk(reply);
    if (!pk)
        return;
    // The reply is a copy of its own and can be rewritten: pk and a sector that is not null become
    // strings whatever kind they came in, so 17 becomes "17" before fromJson or applyServerData
    // reads it.
    reply["pk"] = pk->toStdString();
    if (reply.contains("sector") && !reply["sector"].is_null() && !reply["sector"].is_string())
        reply["sector"] = jsonText(reply["sector"]).toStdString();
    const auto box = m_services.storage->tableBox();
    if (!box || !box->isOpen())
        return;
    const BoxKey key(*pk);
    // The shared object of this key is filled in place further down, so whoever already holds the
    // table sees the new data without fetching it again.
    TableHiveModelPtr object = m_records.objectFor(key);
    if (!box->contains(key)) {
        auto built = TableHiveModel::fromJson(reply);
        if (!built) {
            logError(QStringLiteral("[RestaurantService] unreadable table in reply: ") + built.error().message);
            return;
        }
        TableHiveModel fresh = built.value();
        // fromJson has already taken over the reply, so an empty object is passed in its place
        // here and only the local table adds its data.
        restaurant::applyServerData(fresh, Json::object(), local);
        *object = fresh;
    } else {
        // Works on a copy of the stored table and assigns it only after applyServerData has
        // succeeded; a reply with a value of the wrong kind leaves the shared record as it was.
        TableHiveModel merged = *box->find(key);
        if (!restaurant::applyServerData(merged, reply, local)) {
            logError(QStringLiteral("[RestaurantService] table ") + *pk + QStringLiteral(": a reply value has the wrong kind"));
            return;
        }
        *object = merged;
    }
    if (!m_records.save(*box, object))
        logError(QStringLiteral("[RestaurantService] could not store table ") + *pk);
}

QCoro::Task<QList<FloorItemResult>> RestaurantService::deleteTables(QList<TableHiveModelPtr> tables)
{
    const Alive alive(this);
    qDebug().noquote() << QStringLiteral("ustsan tabiin urt: ") + QString::number(tables.size());
    QList<FloorItemResult> results;
    const auto box = m_services.storage->tableBox();
    for (const TableHiveModelPtr& table : tables) {
        if (!table)
            continue;
        const std::optional<BoxKey> key = m_records.keyOf(table.get());
        if (table->pk && !table->pk->isEmpty()) {
            const GenericResponse reply = co_await m_services.api->deleteTab(*table->pk);
            if (!alive)
                co_return {};
            // A real refusal keeps the table in the store, so the store and the back-office go on
            // agreeing.
            if (!reply.success && !goneAlready(reply)) {
                results.append({table->name, false, reply.messageOr(kFailed)});
                continue;
            }
        }
        // A table without pk never reached the back-office: it goes from the store alone.
        const bool removed = !key || !box || box->remove(*key).ok();
        // A table without a key has nothing in the store to remove and counts as deleted.
        results.append({table->name, removed, removed ? QString() : kFailed});
    }
    co_await loadFromDatabase();
    co_return results;
}

QCoro::Task<> RestaurantService::saveSectorsFromTemplate(QList<PosSectorModel> halls)
{
    QList<TableHiveModelPtr> tables;
    for (const PosSectorModel& hall : halls)
        tables += hall.tabs.value_or(QList<TableHiveModelPtr>());
    [](RestaurantService* self, QList<TableHiveModelPtr> t) -> QCoro::Task<> { co_await self->deleteTables(t); }(this, tables);
    // The same list can go to both calls: addSector takes the halls without a pk, editSector those
    // whose pk is among the loaded halls.
    [](RestaurantService* self, QList<PosSectorModel> h) -> QCoro::Task<> { co_await self->addSector(h); }(this, halls);
    [](RestaurantService* self, QList<PosSectorModel> h) -> QCoro::Task<> { co_await self->editSector(h); }(this, halls);
    co_return;
}

QCoro::Task<> RestaurantService::editSector(QList<PosSectorModel> halls)
{
    const Alive alive(this);
    for (const PosSectorModel& hall : halls) {
        // Compares with the halls of the last load, so a hall unknown here is not renamed and its
        // tables are not sent.
        const bool stored = std::any_of(m_sectors.begin(), m_sectors.end(), [&](const PosSectorModel& s) { return s.pk == hall.pk; });
        if (!stored)
            continue;
        const GenericResponse reply = co_await m_services.api->editSector(hall.pk, hall.name);
        if (!alive)
            co_return;
        // Tables follow only when the back-office has accepted the hall.
        if (reply.success)
            [](RestaurantService* self, QString pk, QList<TableHiveModelPtr> t) -> QCoro::Task<> {
                co_await self->saveTables(pk, t);
            }(this, hall.pk, hall.tabs.value_or(QList<TableHiveModelPtr>()));
    }
}

QCoro::Task<> RestaurantService::bookTable(ValueMap booking, TableHiveModelPtr table)
{
    const Alive alive(this);
    if (!table)
        co_return;
    const qint64 guests = guestCountOf(booking);
    // As many guests as seats are allowed: with four seats, 4 pass and 5 are refused. Without a
    // known seat count there is no limit.
    if (table->peopleCount && guests > *table->peopleCount) {
        DomainToasts::error(QStringLiteral("Суудлын тооноос их зочин оруулах боломжгүй."));
        co_return;
    }
    const Value when = booking.value(QStringLiteral("dateTime"));
    table->status = QStringLiteral("ordered");
    // A value of another kind leaves the booking without a date instead of a wrong one.
    table->bookedDate = when.kind() == ValueKind::dateTime ? std::optional<DateTime>(when.toDateTime()) : std::nullopt;
    table->guests = guests;
    table->isActive = true;
    // A table that m_records does not know has no key, so the booking ends here without being
    // stored and without an order.
    const std::optional<BoxKey> key = m_records.keyOf(table.get());
    if (!key)
        co_return;
    const auto box = m_services.storage->tableBox();
    if (!box || !m_records.save(*box, table)) {
        qDebug().noquote() << QStringLiteral("Error updating table: the table could not be stored");
        co_return;
    }
    co_await loadFromDatabase();
    if (!alive)
        co_return;
    const Value notes = booking.value(QStringLiteral("notes"));
    // The order is created only after the table is stored. It carries the id from tableIdOf, by
    // which cancelBooking later finds the orders to delete.
    auto& orders = m_scope.read(restaurant::restaurantNotifierProvider);
    co_await orders.createOrder(guests, notes.isNull() ? std::nullopt : std::optional<QString>(notes.toText()), *table,
                                restaurant::tableIdOf(*table, key));
    if (!alive)
        co_return;
    if (orders.state().error)
        qDebug().noquote() << QStringLiteral("Failed to create scheduled RestaurantOrder on booking: ") + *orders.state().error;
    DomainToasts::success(QStringLiteral("Ширээ захиалга амжилттай бүртгэгдлээ."));
}

QCoro::Task<> RestaurantService::cancelBooking(TableHiveModelPtr table)
{
    const Alive alive(this);
    if (!table)
        co_return;
    // Undoes the four fields that bookTable sets.
    table->isActive = false;
    table->status = QString();
    table->bookedDate.reset();
    table->guests.reset();
    const std::optional<BoxKey> key = m_records.keyOf(table.get());
    if (!key)
        co_return;
    const auto box = m_services.storage->tableBox();
    if (box)
        m_records.save(*box, table);
    // Uses the same tableIdOf as the booking, otherwise the orders made for it would not be found.
    co_await m_scope.read(restaurant::restaurantNotifierProvider).deleteOrdersByTableId(restaurant::tableIdOf(*table, key));
    if (!alive)
        co_return;
    co_await loadFromDatabase();
    if (!alive)
        co_return;
    DomainToasts::success(QStringLiteral("Ширээ захиалга амжилттай цуцлагдлаа."));
}

void RestaurantService::openBookingDialog(TableHiveModelPtr table, std::function<void()> afterSave)
{
    const auto service = dialogs();
    if (!table || !service)
        return;
    auto handler = std::make_shared<DialogHandler>();
    CustomDateTimeGuestPickerSettings settings;
    settings.customers = bookingCustomerSource();
    if (table->peopleCount)
        settings.seatLimit = int(*table->peopleCount);
    // The dialog can outlive the service, so its callbacks hold a QPointer and not this.
    QPointer<RestaurantService> self(this);
    settings.onSave = [self, table, afterSave](const BookingChoice& choice) {
        if (self)
            [](QPointer<RestaurantService> s, ValueMap m, TableHiveModelPtr t) -> QCoro::Task<> {
                if (s)
                    co_await s->bookTable(m, t);
            }(self, bookingMapOf(choice.dateTime, choice.guestCount, choice.notes), table);
        // Runs as soon as the booking has been started, not when it is finished; bookTable reports
        // the outcome with its own message.
        if (afterSave)
            afterSave();
    };
    // For a table already booked the save button is worded as a change of time, and an extra
    // button cancels the booking.
    if (table->status == QLatin1String("ordered")) {
        settings.saveLabel = QStringLiteral("Цаг өөрчлөх");
        QirDynamicButtonSettings cancel;
        cancel.label = QStringLiteral("Захиалга цуцлах");
        cancel.buttonStyle = QirButtonStyle::second;
        cancel.height = 50;
        cancel.borderRadius = 10;
        cancel.fullWidth = true;
        cancel.onTap = [self, table] {
            if (self)
                [](QPointer<RestaurantService> s, TableHiveModelPtr t) -> QCoro::Task<> {
                    if (s)
                        co_await s->cancelBooking(t);
                }(self, table);
        };
        settings.extraButton = new QirDynamicButton(cancel);
    }
    service->showCustomDialogBox(new CustomDateTimeGuestPicker(settings), QStringLiteral("Огноо сонгох"), {.handler = handler});
}

void RestaurantService::printImage(const ValueMap& ret)
{
    if (printDialogOpener) {
        printDialogOpener(ret);
        return;
    }
    logError(QStringLiteral("[Restaurant] the bill and kitchen-ticket dialog is not installed"));
}

void RestaurantService::onEvent(const ValueMap& event)
{
    try {
        const QString command = event.value(QStringLiteral("command")).toText();
        const Value ret = event.value(QStringLiteral("ret"));
        // No return is needed after this branch or the next two: their commands match none of the
        // names in the chain below.
        if (command == QLatin1String("change_sectors")) {
            QList<PosSectorModel> halls;
            for (const Value& v : ret.toList())
                if (const auto* hall = v.recordIf<PosSectorModel>())
                    halls.append(*hall);
            saveSectorsFromTemplate(halls);
        }
        if (command == QLatin1String("menu"))
            menuHandler(ret.toText());
        if (command == QLatin1String("change_cart"))
            menuHandler(ret.toText());

        const ValueMap& data = ret.toMap();
        if (command == QLatin1String("add_item")) {
            // The cart gets its own copy, because the pointer leads into the event's data.
            if (const auto* item = data.value(QStringLiteral("item")).recordIf<ItemModel>())
                if (const auto cart = getIt.find<CartBHService>())
                    cart->addItem(std::make_shared<ItemModel>(*item));
        } else if (command == QLatin1String("change_order_type") || command == QLatin1String("remove_item") ||
                   command == QLatin1String("set_table") || command == QLatin1String("pop_table") ||
                   command == QLatin1String("remove_from_tempcart") || command == QLatin1String("set_done_item_status")) {
            // Handled by the screens themselves; nothing to do here.
        } else if (command == QLatin1String("bookTable")) {
            // The shared record matters because bookTable can find a key only for an object that
            // m_records holds.
            if (const auto* table = data.value(QStringLiteral("table")).recordIf<TableHiveModel>()) {
                // The command carries a copy: book the shared record of the same table.
                TableHiveModelPtr shared = table->pk ? m_records.byPk(*table->pk) : nullptr;
                openBookingDialog(shared ? shared : std::make_shared<TableHiveModel>(*table));
            }
        } else if (command == QLatin1String("print_image")) {
            printImage(data);
        } else if (command == QLatin1String("log_out")) {
            if (const auto service = dialogs())
                DefaultSystemLogout::show(*service, m_scope, service->window());
        }
    } catch (...) {
        // A malformed event ends its handling; the bus goes on.
    }
}

void RestaurantService::menuHandler(const QString& entry)
{
    // Takes over the page in either case: without a dialog service nobody would own it, so it is
    // deleted.
    const auto showFullscreen = [](QWidget* page, const QString& title) {
        if (const auto service = dialogs())
            service->showFullscreenDialogBox(page, title, {.handler = std::make_shared<DialogHandler>()});
        else
            delete page;
    };
    const auto subScreen = [this, showFullscreen](Screen screen, const QString& title) {
        const auto* factory = ScreenRegistry::subScreen(screen);
        if (!factory) {
            logError(QStringLiteral("[Restaurant] no screen is installed for the command's page %1").arg(int(screen)));
            return;
        }
        showFullscreen((*factory)(m_scope, [] {}, nullptr), title);
    };
    if (entry == QLatin1String("category")) {
        if (const auto service = dialogs()) {
            QPointer<RestaurantService> self(this);
            // The close callback is passed to the page's constructor, when the page's address is
            // not known yet. It therefore goes through this shared holder, filled right after
            // construction; the QPointer in it becomes null when the page is deleted.
            auto shown = std::make_shared<QPointer<QWidget>>();
            // The categories are handed over as a function, so the page can read the current list
            // again; it is empty once the service is gone.
            auto* page = new restaurant::RestaurantEditCategory(
                [self]() { return self ? self->m_scope.read(restaurant::restaurantUiNotifierProvider).categories() : QList<ItemCategoryModel>(); },
                [shown] {
                    if (*shown)
                        closeDialog(*shown);
                });
            *shown = page;
            service->showFullscreenDialogBox(page, QString(), {.handler = std::make_shared<DialogHandler>(), .withTitle = false});
        }
    } else if (entry == QLatin1String("item")) {
        QirSaleState::instance().addProduct(false);
    } else if (entry == QLatin1String("sector_table")) {
        // Only the title depends on this; without PosService or its info the wording for tables is
        // used.
        const std::optional<InfoModel> info = m_services.pos ? m_services.pos->posInfo() : std::nullopt;
        const bool hotel = info && info->posActivity == QLatin1String("HOTEL");
        if (const auto service = dialogs()) {
            // Screen and dialog share one handler, so it has to exist before the screen is made.
            auto handler = std::make_shared<DialogHandler>();
            service->showFullscreenDialogBox(new restaurant::RestaurantTableEditScreen(m_scope, handler),
                                             hotel ? QStringLiteral("Заал, Өрөө бүртгэл") : QStringLiteral("Заал, Ширээ бүртгэл"),
                                             {.handler = handler});
        }
    } else if (entry == QLatin1String("report")) {
        // The reports page the restaurant menu's "Тайлан" shows.
        if (HomePages::hasPage(HomePage::reports))
            showFullscreen(HomePages::create(HomePage::reports, m_scope, HomePageContext{}, nullptr), QStringLiteral("Тайлан"));
        else
            logError(QStringLiteral("[Restaurant] the reports page is not installed"));
    } else if (entry == QLatin1String("settings")) {
        subScreen(Screen::settings, QStringLiteral("Тохиргоо"));
    } else if (entry == QLatin1String("help")) {
        subScreen(Screen::info, QStringLiteral("Тусламж"));
    }
    // "main_menu", "register" and anything else: nothing.
}

} // namespace zarv
