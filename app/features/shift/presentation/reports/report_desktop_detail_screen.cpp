/*
 * Shows a sales or payment report for a date range and fetches it again whenever the range
 * changes. Construction and changeDates both draw the body from the data at hand, then start
 * fetchReportData detached. That coroutine picks one of the fetch methods, and an accepted reply
 * goes through apply, which stores it and rebuilds the body inside the scroll area. Each fetch
 * carries a generation number, and after its wait it goes on only if the widget still exists and
 * no newer fetch has begun. The body's layout depends on the POS kind and on the shape of the
 * stored reply.
 */
#include "features/shift/presentation/reports/report_desktop_detail_screen.h"

#include "features/shift/domain/report_type.h"
#include "features/shift/domain/sales_report_rows.h"
#include "features/shift/presentation/reports/report_support.h"
#include "features/shift/presentation/reports/report_widgets.h"

#include "backend/network/api_service.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/qir_responsive.h"
#include "utilities/clock.h"
#include "utilities/qir_utils.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const QString kSalesReportFailed = QStringLiteral("Борлуулалтын тайлан татахад алдаа гарлаа");
const QString kSalesReportUnsuccessful = QStringLiteral("Борлуулалтын тайлан амжилтгүй");
const QString kSalesPaymentFailed = QStringLiteral("Төлбөрийн тайлан татахад алдаа гарлаа");
const QString kSalesEmpty = QStringLiteral("Борлуулалтын мэдээлэл хоосон байна");

// Only an explicit boolean false counts as failure: a reply that is not an object, has no
// "success" key, or holds the number 0 there is not marked failed.
bool salesReplyMarkedFailed(const Json& ret)
{
    const auto it = ret.is_object() ? ret.find("success") : ret.end();
    return it != ret.end() && *it == false;
}

// An empty string counts as no text, so that callers' value_or fallbacks take over instead of
// showing a blank toast.
std::optional<QString> salesReplyText(const Json& ret, const char* key)
{
    const auto it = ret.is_object() ? ret.find(key) : ret.end();
    if (it == ret.end() || !it->is_string() || it->get<std::string>().empty())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QList<ReportCardData> salesCardData(const QList<SalesReportRows::Card>& cards)
{
    static const QList<ReportBadge> badges{
        {KitIcon::weekView, {}, 0xFF1E88E5, 0xFFE3F2FD}, {KitIcon::note, {}, 0xFF8E24AA, 0xFFF3E5F5},
        {KitIcon::arrowBack, {}, 0xFFE53935, 0xFFFFEBEE}, {KitIcon::briefcase, {}, 0xFFFB8C00, 0xFFFFF3E0},
        {KitIcon::check, {}, 0xFF43A047, 0xFFE8F5E9}};
    QList<ReportCardData> entries;
    // Badges go by position and wrap around: with five badges, a sixth card (index 5) takes 5 % 5
    // = 0, the first badge again.
    for (qsizetype i = 0; i < cards.size(); ++i)
        entries.append({cards.at(i).title, cards.at(i).value, {}, badges.at(i % badges.size())});
    return entries;
}

QWidget* salesTable(const QList<SalesReportRows::SalesLine>& lines, QWidget* parent)
{
    if (lines.isEmpty())
        return reportEmptyText(kSalesEmpty, parent);
    // The cells of each row below must follow the order of these nine headings; a new column needs
    // a change in both places.
    auto* table = new ReportTable({{QStringLiteral("Г/д"), 1},
                                   {QStringLiteral("Барааны нэр"), 2, Qt::AlignLeft},
                                   {QStringLiteral("Тоо"), 1},
                                   {QStringLiteral("Борлуулах үнэ"), 1.5},
                                   {QStringLiteral("НӨАТ-гүй дүн"), 1.5},
                                   {QStringLiteral("НӨАТ"), 1},
                                   {QStringLiteral("НХАТ"), 1.5},
                                   {QStringLiteral("Хямдрал"), 1.5},
                                   {QStringLiteral("Нийт дүн"), 1.5}},
                                  parent);
    // The first column is a running number starting at 1, not a value from the report.
    int number = 0;
    for (const SalesReportRows::SalesLine& line : lines)
        table->addRow({QString::number(++number), line.name, line.count, QirUtils::currency(line.unitPrice),
                       QirUtils::currency(line.untaxed), QirUtils::currency(line.vat), QirUtils::currency(line.cityTax),
                       QirUtils::currency(line.discount), QirUtils::currency(line.total)});
    return table;
}

QWidget* erpTable(const QList<SalesReportRows::ProductLine>& lines, QWidget* parent)
{
    if (lines.isEmpty())
        return reportEmptyText(kSalesEmpty, parent);
    // Unlike the appointment table, this one has a product code column, giving six cells per row.
    auto* table = new ReportTable({{QStringLiteral("Г/д"), 0.6},
                                   {QStringLiteral("Барааны нэр"), 2.5, Qt::AlignLeft},
                                   {QStringLiteral("Код"), 1},
                                   {QStringLiteral("Тоо"), 1},
                                   {QStringLiteral("НӨАТ-гүй дүн"), 1.5},
                                   {QStringLiteral("Нийт дүн"), 1.5}},
                                  parent);
    int number = 0;
    for (const SalesReportRows::ProductLine& line : lines)
        table->addRow({QString::number(++number), line.name, line.code, line.quantity, QirUtils::currency(line.untaxed),
                       QirUtils::currency(line.total)});
    return table;
}

QWidget* appointmentTable(const QList<SalesReportRows::ProductLine>& lines, QWidget* parent)
{
    if (lines.isEmpty())
        return reportEmptyText(kSalesEmpty, parent);
    // This layout has five columns and leaves out line.code, though it takes the same ProductLine
    // type as the ERP table.
    auto* table = new ReportTable({{QStringLiteral("Г/д"), 0.6, Qt::AlignLeft},
                                   {QStringLiteral("Барааны нэр"), 3, Qt::AlignLeft},
                                   {QStringLiteral("Тоо"), 1.2, Qt::AlignLeft},
                                   {QStringLiteral("НӨАТ-гүй дүн"), 1, Qt::AlignLeft},
                                   {QStringLiteral("Нийт дүн"), 1.5, Qt::AlignLeft}},
                                  parent);
    int number = 0;
    for (const SalesReportRows::ProductLine& line : lines)
        table->addRow({QString::number(++number), line.name, line.quantity, QirUtils::currency(line.untaxed),
                       QirUtils::currency(line.total)});
    return table;
}

QWidget* salesHeading(const QString& text, QWidget* parent)
{
    // Every heading gets this object name by default; a caller that must tell one apart renames it
    // afterwards, as the refund heading does.
    QLabel* label = reportLabel(text, 18, FontWeight::w700, 0xFF111827, parent);
    label->setObjectName(QStringLiteral("reportHeading"));
    return label;
}

QWidget* salesDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    return line;
}

} // namespace

// The range opens at 432000 s = 5 × 86400 s, five days back from now. m_dateRange is built from
// the two dates, so it must stay declared after them in the class, because members initialise in
// declaration order.
ReportDesktopDetailScreen::ReportDesktopDetailScreen(QString title, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_startDate(Clock::instance().now() - std::chrono::duration_cast<DateTime::Microseconds>(432000s))
    , m_endDate(Clock::instance().now())
    , m_dateRange(std::make_shared<DateList>(DateList{m_startDate, m_endDate}))
{
    setObjectName(QStringLiteral("ReportDesktopDetailScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(12);

    // The date field receives the same shared list that changeDates later updates. m_area must be
    // set here before the first rebuild, which puts the body into it.
    m_area = addReportTop(column, AppLocalizations().reportSales(), QStringLiteral("salesReport"), m_dateRange,
                          [this](const DateList& chosen) { changeDates(chosen); }, this);

    // Draws the layout with an empty report first, so the screen has content while the request is
    // under way.
    rebuild();
    startDetached(fetchReportData(), QStringLiteral("[SalesReport] fetch"));
}

void ReportDesktopDetailScreen::changeDates(const DateList& dates)
{
    // When no range comes out of the choice, the old dates, the shown report and a running fetch
    // all stay as they are.
    const std::optional<std::pair<DateTime, DateTime>> range = chosenRange(dates);
    if (!range)
        return;
    m_startDate = range->first;
    m_endDate = range->second;
    // The shared list is refilled in place rather than replaced, so other holders of the pointer
    // see the new range. Both dates were copied out beforehand, so clearing cannot lose them even
    // if `dates` refers to this very list.
    m_dateRange->clear();
    m_dateRange->append(m_startDate);
    m_dateRange->append(m_endDate);
    // The old report stays visible until the new reply is applied; only m_reportData feeds the
    // body, not the dates.
    rebuild();
    startDetached(fetchReportData(), QStringLiteral("[SalesReport] fetch"));
}

QCoro::Task<> ReportDesktopDetailScreen::fetchReportData()
{
    // The widget can be destroyed while the coroutine is suspended, so members may be touched
    // after a wait only once this pointer has been checked.
    QPointer<ReportDesktopDetailScreen> guard(this);
    // Raising the counter makes earlier fetches stale. If fetch 1 is still waiting when the dates
    // change, fetch 2 sets the counter to 2, and the reply to fetch 1 is dropped because 1 != 2.
    const quint64 generation = ++m_generation;
    try {
        // The title alone decides the kind; whatever does not read as payment is fetched as a
        // sales report.
        if (ReportTypes::fromString(m_title) == ReportType::payment) {
            auto fetching = fetchPaymentReport(generation);
            co_await fetching;
        } else {
            auto fetching = fetchSalesReport(generation);
            co_await fetching;
        }
    } catch (const std::exception& e) {
        // Failures thrown by the fetch methods, including a missing ApiService, end here. The log
        // entry is written even when the screen is gone, but the toast needs the screen.
        logError(QStringLiteral("[SalesReport] ") + QString::fromUtf8(e.what()));
        if (guard)
            ReportSupport::errorToast(QStringLiteral("Тайлан татахад алдаа гарлаа"));
    }
    // Stale, failed and applied fetches are all counted, so this can run ahead of m_applied.
    if (guard)
        ++m_finished;
}

QCoro::Task<> ReportDesktopDetailScreen::fetchSalesReport(quint64 generation)
{
    if (ReportSupport::isOdooEnabled()) {
        auto fetching = fetchOdooSalesReport(generation);
        co_await fetching;
        co_return;
    }
    const auto api = getIt.find<ApiService>();
    // Throwing leads to the catch in fetchReportData, which logs and shows the general error
    // toast.
    if (!api)
        throw std::runtime_error("no back-office service");
    QPointer<ReportDesktopDetailScreen> guard(this);
    const std::optional<InfoModel> info = ReportSupport::posInfo();
    // Read before the wait, so the reply is judged by the POS mode in force when the request was
    // made.
    const bool appointment = ReportSupport::isAppointment();
    auto asking = api->reportPosSaleReport(m_startDate, m_endDate, info ? std::optional<QString>(info->pk) : std::nullopt);
    const GenericResponse reply = co_await asking;
    // The pointer is tested first, because m_generation is itself a member of the possibly deleted
    // widget. A stale reply leaves without a toast, even if it failed.
    if (!guard || generation != m_generation)
        co_return;
    if (!reply.success) {
        ReportSupport::errorToast(kSalesReportFailed);
        co_return;
    }
    // The flag inside the body is consulted only for an appointment POS; for the others a
    // successful response goes straight to apply.
    if (appointment && salesReplyMarkedFailed(reply.ret)) {
        ReportSupport::errorToast(salesReplyText(reply.ret, "error").value_or(kSalesReportUnsuccessful));
        co_return;
    }
    apply(reply.ret);
}

QCoro::Task<> ReportDesktopDetailScreen::fetchOdooSalesReport(quint64 generation)
{
    const auto api = getIt.find<ApiService>();
    if (!api)
        throw std::runtime_error("no back-office service");
    QPointer<ReportDesktopDetailScreen> guard(this);
    ErpDateRangeQuery query;
    query.brc = ReportSupport::branchCode();
    query.companyId = ReportSupport::companyId();
    query.from = m_startDate;
    query.to = m_endDate;
    auto asking = api->salesReportProductSales(query);
    const GenericResponse reply = co_await asking;
    if (!guard || generation != m_generation)
        co_return;
    if (!reply.success) {
        ReportSupport::errorToast(kSalesReportFailed);
        co_return;
    }
    // Here the body's flag counts for every POS. The toast takes the "error" text, then "message",
    // then the fixed wording, skipping empty ones.
    if (salesReplyMarkedFailed(reply.ret)) {
        ReportSupport::errorToast(
            salesReplyText(reply.ret, "error").value_or(salesReplyText(reply.ret, "message").value_or(kSalesReportUnsuccessful)));
        co_return;
    }
    apply(reply.ret);
}

QCoro::Task<> ReportDesktopDetailScreen::fetchPaymentReport(quint64 generation)
{
    const auto api = getIt.find<ApiService>();
    if (!api)
        throw std::runtime_error("no back-office service");
    QPointer<ReportDesktopDetailScreen> guard(this);
    auto asking = api->reportByPaymentType(m_startDate, m_endDate);
    const GenericResponse reply = co_await asking;
    if (!guard || generation != m_generation)
        co_return;
    // Only the response's own success is checked on this path; a flag in the body is not read.
    if (!reply.success) {
        ReportSupport::errorToast(kSalesPaymentFailed);
        co_return;
    }
    apply(reply.ret);
}

void ReportDesktopDetailScreen::apply(const Json& ret)
{
    // A reply that is not an object is stored as an empty one, so m_reportData remains an object
    // for buildBody and reportData().
    m_reportData = ret.is_object() ? ret : Json::object();
    ++m_applied;
    rebuild();
}

void ReportDesktopDetailScreen::rebuild()
{
    m_area->setWidget(buildBody()); // deletes the one before
}

QWidget* ReportDesktopDetailScreen::buildBody()
{
    // Made without a parent because QScrollArea::setWidget takes ownership of it in rebuild.
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("salesReportContent"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 20);
    column->setSpacing(12);
    column->addWidget(salesHeading(AppLocalizations().menuReports(), body));
    column->addWidget(salesDivider(body));
    // The POS mode is tested before the data's shape, so an appointment POS keeps its own layout
    // whatever the reply holds. The mode is read anew on each rebuild.
    if (ReportSupport::isAppointment()) {
        column->addWidget(reportCardRow(salesCardData(SalesReportRows::appointmentCards(m_reportData)), 12, body));
        column->addWidget(sidewaysScroll(appointmentTable(SalesReportRows::productLines(m_reportData, true), body), body));
    } else if (SalesReportRows::isErpReport(m_reportData)) {
        column->addWidget(reportCardRow(salesCardData(SalesReportRows::erpCards(m_reportData)), 12, body));
        column->addWidget(sidewaysScroll(erpTable(SalesReportRows::productLines(m_reportData, false), body), body));
    } else {
        column->addWidget(reportCardRow(salesCardData(SalesReportRows::salesCards(m_reportData)), 12, body));
        // Sales and refunds share one table builder and differ only in the key read, "data" here
        // and "return_data" below. Each shows its own empty text when it has no lines.
        column->addWidget(sidewaysScroll(salesTable(SalesReportRows::salesLines(m_reportData, "data"), body), body));
        column->addSpacing(12);
        QWidget* refund = salesHeading(AppLocalizations().refund(), body);
        refund->setObjectName(QStringLiteral("salesReportRefundHeading"));
        column->addWidget(refund);
        column->addSpacing(12);
        column->addWidget(sidewaysScroll(salesTable(SalesReportRows::salesLines(m_reportData, "return_data"), body), body));
    }
    // The stretch takes up spare height, keeping cards and tables at the top when the report is
    // short.
    column->addStretch(1);
    return body;
}

} // namespace zarv
