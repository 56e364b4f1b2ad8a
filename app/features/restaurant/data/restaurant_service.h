#pragma once

#include "features/restaurant/domain/table_records.h"
#include "foundation/records/catalogue/pos_sector_model.h"
#include "foundation/records/sale/table_hive_model.h"
#include "foundation/store/value.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zarv {

class ApiService;
class PosService;
class ProviderScope;
class StorageService;

/// What one hall or table operation did with one item: whether the back-office and the store
/// took it, and the back-office's message when it refused.
struct FloorItemResult {
    /// The hall's or table's name as given.
    QString name;
    bool ok = false;
    QString message{};
};

/// What RestaurantService works with; the service locator's where left null.
struct RestaurantServiceParts {
    std::shared_ptr<StorageService> storage{};
    std::shared_ptr<ApiService> api{};
    std::shared_ptr<PosService> pos{};
};

/// The restaurant's process-wide service: the halls and tables of the branch mirrored from the
/// boxes "sector" and "table", their changes on the back-office (each mirrored in the store),
/// bookings, the sync of halls, and the sale module's "restaurant" commands.
///
/// Tables are shared record objects (TableRecords): what the service hands out is the object
/// the floor state and the screens hold. Every change ends with loadFromDatabase. Backend
/// operations never throw; UI thread only.
class RestaurantService : public QObject {
    Q_OBJECT
public:
    using Services = RestaurantServiceParts;

    /// `scope` is the session's: the restaurant orders and the cart facade are read from it.
    explicit RestaurantService(ProviderScope& scope, Services services = {});
    ~RestaurantService() override;

    /// Keeps `context` (the window the forms open over) and starts loadFromDatabase.
    RestaurantService& initRestaurant(QWidget* context);

    /// Reads the halls and the tables from their boxes and hands them, with the stored
    /// categories and items, to the sale module's restaurant controller.
    QCoro::Task<> loadFromDatabase();

    const QList<PosSectorModel>& sectors() const { return m_sectors; }
    QList<TableHiveModelPtr> tables() const { return m_records.tables(); }
    restaurant::TableRecords& records() { return m_records; }
    const PosSectorModel& selectedSector() const { return m_selected; }
    /// The tables of the selected hall, in list order.
    QList<TableHiveModelPtr> currentTables() const;

    /// Stores the halls of a master-data sync by the floor-plan rule ("10" replaces, any
    /// other flag removes, unmentioned halls stay), then reloads.
    void syncSectors(const QList<PosSectorModel>& halls);
    /// Selects `hall` and tells the listeners, also when it is selected already.
    void setSector(const PosSectorModel& hall);
    bool isCurrentSector(const PosSectorModel& hall) const { return hall.pk == m_selected.pk; }

    /// Creates every hall without pk on the back-office, stores it and saves its tables; a
    /// hall with a pk is left out. One result per hall created or refused.
    QCoro::Task<QList<FloorItemResult>> addSector(QList<PosSectorModel> halls);
    QCoro::Task<bool> renameSector(QString hallPk, QString name);
    QCoro::Task<bool> deleteSectorByPk(QString hallPk);
    /// Saves each table under the hall (POST for a new one, PUT for a stored one) and stores
    /// the back-office's answer; one result per table.
    QCoro::Task<QList<FloorItemResult>> saveTables(QString hallPk, QList<TableHiveModelPtr> tables);
    /// Deletes each table on the back-office and then from the store; a table without pk was
    /// never on the back-office and is only dropped from the store. One result per table.
    QCoro::Task<QList<FloorItemResult>> deleteTables(QList<TableHiveModelPtr> tables);

    /// Books `table` from the booking picker's map ("dateTime", "guestCount", "notes"). More
    /// guests than chairs are refused with a toast and change nothing.
    QCoro::Task<> bookTable(ValueMap booking, TableHiveModelPtr table);
    /// Clears the booking of `table` and drops its scheduled order.
    QCoro::Task<> cancelBooking(TableHiveModelPtr table);

    /// One event of template "restaurant" from the sale module's bus. Never throws.
    void onEvent(const ValueMap& event);
    /// Opens the kitchen-ticket and bill print dialog for a "print_image" command's data
    /// ("cart", "table_name", "is_preview"); the ordering screens install it.
    std::function<void(const ValueMap& ret)> printDialogOpener;

    /// The back-office's form of `table` saved under `hallPk`; none without a position.
    static std::optional<nlohmann::ordered_json> tableRequestRecord(const QString& hallPk, const TableHiveModel& table);

    /// The booking dialog of the "bookTable" command and of the floor's header; `afterSave`
    /// runs once the booking was handed over.
    void openBookingDialog(TableHiveModelPtr table, std::function<void()> afterSave = {});

Q_SIGNALS:
    /// The halls, the tables or the selected hall changed.
    void changed();

private:
    void menuHandler(const QString& entry);
    QCoro::Task<> saveSectorsFromTemplate(QList<PosSectorModel> halls);
    QCoro::Task<> editSector(QList<PosSectorModel> halls);
    void upsertTableFromResponse(nlohmann::ordered_json reply, const TableHiveModel& local);
    void printImage(const ValueMap& ret);

    ProviderScope& m_scope;
    Services m_services;
    QPointer<QWidget> m_context;
    PosSectorModel m_selected{};
    QList<PosSectorModel> m_sectors;
    restaurant::TableRecords m_records;
};

/// The booking picker's map of a choice.
ValueMap bookingMapOf(const DateTime& dateTime, int guestCount, const QString& notes);

} // namespace zarv
