#pragma once

#include "features/shift/domain/payment_type_report_rows.h"

#include "kit/controls/qir_date_field.h"
#include "utilities/date_time.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>

class QScrollArea;

namespace zarv {

/// How the terminal's sales were paid over a range of days (today when it opens): the
/// table form with expandable non-cash cells, or the day-by-day form with expandable days.
/// Columns sort ascending; the open details stay with their row positions. Only the reply
/// to the newest request is applied, and every applied reply closes all details.
class ReportPaymentTypeDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportPaymentTypeDetailScreen(QString title = QString(), QWidget* parent = nullptr);

    QCoro::Task<> fetchPaymentReport();
    void changeDates(const DateList& dates);
    /// Opens or closes the details of the row at `position`.
    void toggleRow(int position);
    void sortBy(PaymentTypeReportRows::SortKey key);

    const nlohmann::ordered_json& reportData() const { return m_reportData; }
    const QList<int>& expandedRows() const { return m_expandedRows; }
    DateTime startDate() const { return m_startDate; }
    DateTime endDate() const { return m_endDate; }
    int finishedFetches() const { return m_finished; }

private:
    void rebuild();
    QWidget* buildBody();
    QWidget* buildPaymentTypeReport(QWidget* parent);
    QWidget* buildLegacyPaymentReport(QWidget* parent);
    QWidget* buildNewApiPaymentReport(QWidget* parent);

    QString m_title;
    DateTime m_startDate;
    DateTime m_endDate;
    std::shared_ptr<DateList> m_dateRange;
    nlohmann::ordered_json m_reportData = nlohmann::ordered_json::object();
    QList<int> m_expandedRows;
    quint64 m_generation = 0;
    int m_finished = 0;
    QScrollArea* m_area = nullptr;
};

} // namespace zarv
