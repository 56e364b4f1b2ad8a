#pragma once

#include "backend/network/local_shift_report_builder.h"
#include "foundation/records/sale/transaction_sync_hive_model.h"
#include "utilities/date_time.h"

#include <memory>
#include <optional>

namespace zarv {

class StorageService;

/// The shift report of an appointment business, built from the accepted sales of the
/// "transaction" box: per cashier the paid, cash, card, QPay, loan and return totals, the bill
/// count, the discount, the card amounts per bank and every sale line. Same shape as the
/// back-office's report; always succeeds. Runs synchronously over the whole box.
class AppointmentShiftReportBuilder : public LocalShiftReportBuilder {
public:
    /// Takes the store from the service locator unless given.
    explicit AppointmentShiftReportBuilder(std::shared_ptr<StorageService> storage = nullptr);

    QCoro::Task<GenericResponse> buildShiftReport(QString shiftDate, qint64 shiftIndex) override;

    /// The report itself (the task above wraps it).
    GenericResponse build(const QString& shiftDate, qint64 shiftIndex) const;

    /// The sale's shift number equals `shiftIndex` (a sale without one never matches) and,
    /// when it carries a shift date, that date equals `shiftDate` (both trimmed).
    static bool txnMatchesShift(const TransactionSyncHiveModel& sale, qint64 shiftIndex, const QString& shiftDate);
    /// "local_time", else "date", whichever first is not blank and reads as a date-time.
    static std::optional<DateTime> parseTxnDateTime(const TransactionSyncHiveModel& sale);
    /// The requested shift is closed when the stored "SHIFT_INDEX" names another one (a
    /// missing or unreadable stored number counts as the requested one).
    bool shiftReportQueryIsClosed(qint64 shiftIndex) const;

private:
    std::shared_ptr<StorageService> storage() const;

    std::shared_ptr<StorageService> m_storage;
};

} // namespace zarv
