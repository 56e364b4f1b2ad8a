#pragma once

#include "kit/controls/qir_date_field.h"
#include "utilities/date_time.h"

#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>

class QScrollArea;

namespace zarv {

/// The sales report of this terminal over a range of days (the last five when it opens): the
/// POS sale report of an ordinary POS, the ERP's product sales of an ERP-linked POS, and the
/// appointment layout of an appointment POS. Every change of the dates fetches again; only
/// the reply to the newest request is applied.
class ReportDesktopDetailScreen : public QWidget {
    Q_OBJECT
public:
    /// `title` names the report kind (ReportType); the header always reads "Борлуулалтын тайлан".
    explicit ReportDesktopDetailScreen(QString title = QString(), QWidget* parent = nullptr);

    /// Fetches the report of the title's kind for the chosen range.
    QCoro::Task<> fetchReportData();
    /// The date field's change.
    void changeDates(const DateList& dates);

    const nlohmann::ordered_json& reportData() const { return m_reportData; }
    DateTime startDate() const { return m_startDate; }
    DateTime endDate() const { return m_endDate; }
    /// Replies applied so far (tests wait on it).
    int appliedReplies() const { return m_applied; }
    /// Fetches whose reply (or failure) has come back, applied or not.
    int finishedFetches() const { return m_finished; }

private:
    QCoro::Task<> fetchSalesReport(quint64 generation);
    QCoro::Task<> fetchOdooSalesReport(quint64 generation);
    QCoro::Task<> fetchPaymentReport(quint64 generation);
    void apply(const nlohmann::ordered_json& ret);
    void rebuild();
    QWidget* buildBody();

    QString m_title;
    DateTime m_startDate;
    DateTime m_endDate;
    std::shared_ptr<DateList> m_dateRange;
    nlohmann::ordered_json m_reportData = nlohmann::ordered_json::object();
    quint64 m_generation = 0;
    int m_applied = 0;
    int m_finished = 0;
    QScrollArea* m_area = nullptr;
};

} // namespace zarv
