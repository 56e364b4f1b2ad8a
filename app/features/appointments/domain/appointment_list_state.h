#pragma once

#include "features/appointments/domain/appointment_records.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace zarv {

/// The payment filter of the list, sent as the remaining-balance filter.
enum class AppointmentStatusFilter { all, paid, unpaid };

/// "paid" and "pending"; none for all.
std::optional<QString> remainingBalanceFilter(AppointmentStatusFilter filter);

/// A booking-date filter, both days included.
struct AppointmentDateRange {
    QDate start{};
    QDate end{};

    bool operator==(const AppointmentDateRange&) const = default;
};

/// The appointment list as the screens see it. Replaced whole; change it with copyWith
/// (foundation/records/record.h): a field not named keeps its value, and `dateRange` and
/// `errorMessage` named with std::nullopt are cleared.
struct AppointmentListState {
    static constexpr qint64 kPageSize = 50;

    /// The loaded page, in the back-office's order.
    QList<AppointmentRecord> appointments{};
    /// The shown orders: the same list as `appointments` after every load and replacement
    /// (the back-office filters).
    QList<AppointmentRecord> filteredAppointments{};
    QString searchText{};
    std::optional<AppointmentDateRange> dateRange{};
    AppointmentStatusFilter statusFilter = AppointmentStatusFilter::all;
    bool isLoading = false;
    bool isBankStatementFetching = false;
    /// The ids of the orders with an action in progress.
    QSet<QString> processingOrderIds{};
    qint64 offset = 0;
    qint64 total = 0;
    bool hasNextPage = false;
    qint64 limit = kPageSize;
    /// The text of the last failed load.
    std::optional<QString> errorMessage{};

    bool operator==(const AppointmentListState&) const = default;
};

/// One order row of the table.
struct AppointmentRowItem {
    QString orderId{};
    /// The running row number within the page, counting rows only.
    qint64 index = 0;
    /// The row stands under a group header.
    bool isGrouped = false;

    bool operator==(const AppointmentRowItem&) const = default;
};

/// The header above the orders that share one consolidated invoice.
struct AppointmentGroupHeaderItem {
    QString invoiceName{};
    QString paymentCode{};
    QString paymentStatus{};
    double amountTotal = 0;
    qint64 linkedOrderCount = 0;
    /// The members' order numbers.
    QStringList orderNames{};
    std::optional<QString> paymentCustomerName{};

    bool operator==(const AppointmentGroupHeaderItem&) const = default;
};

using AppointmentListItem = std::variant<AppointmentRowItem, AppointmentGroupHeaderItem>;

/// The table's items: the orders in list order, where orders of one payment customer that
/// share a consolidated invoice (linked to more than one order) stand together under its
/// header, at the place of the first of them.
QList<AppointmentListItem> groupAppointments(const QList<AppointmentRecord>& orders);

/// The ids of `orders`, in order.
QStringList appointmentIds(const QList<AppointmentRecord>& orders);
/// The first order of the loaded page (not only the shown one) with the id.
std::optional<AppointmentRecord> findAppointment(const AppointmentListState& state, const QString& orderId);

} // namespace zarv
