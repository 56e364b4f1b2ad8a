/*
 * Shows how sales were paid over a range of days: it asks the back office for a report, keeps the
 * reply as JSON and redraws the whole body from it. Opening the screen or choosing dates starts a
 * fetch, and an accepted reply replaces m_reportData and leads to rebuild(). Taps on a row or a
 * column heading change m_expandedRows or the stored data and also end in rebuild(), without a new
 * request. The shape of the stored data decides which of two tables is drawn. Body widgets are
 * replaced at each rebuild, so lasting state belongs in the members.
 */
#include "features/shift/presentation/reports/report_payment_type_detail_screen.h"

#include "features/shift/domain/shift_report_rows.h"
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
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;
using namespace PaymentTypeReportRows;

const QString kPaymentTypeFailed = QStringLiteral("Төлбөрийн тайлан татахад алдаа гарлаа");
const QString kPaymentTypeEmpty = QStringLiteral("Төлбөрийн хэрэгслээр тайлан хоосон байна");

QString paymentMoney(double amount)
{
    return QirUtils::currency(amount);
}

/// The badge of a payment method by its kind.
ReportBadge paymentBadge(const QString& kind)
{
    // A badge has either an icon or a glyph: with std::nullopt the card draws the text, otherwise
    // the text stays empty. The first colour is the mark's, the second its background.
    if (kind == QLatin1String("cash"))
        return {std::nullopt, QStringLiteral("₮"), 0xFFFF9500, 0xFFFFF4E8};
    if (kind == QLatin1String("card") || kind == QLatin1String("bank_register_payment"))
        return {KitIcon::card, {}, 0xFFFF6B81, 0xFFFFEEF1};
    if (kind == QLatin1String("qpay"))
        return {std::nullopt, QStringLiteral("QR"), 0xFF34C759, 0xFFE5F8EB};
    // A kind not matched above, an empty or new one included, ends here, so its card still gets a
    // badge.
    return {std::nullopt, QStringLiteral("🏛"), 0xFF0EA5E9, 0xFFE0F2FE};
}

QPushButton* paymentLinkButton(const QString& text, std::function<void()> onTap)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QStringLiteral("paymentNonCashButton"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #1E63D6; background: transparent; border: none; font-size: 13px; "
                                         "font-weight: 500; text-decoration: underline; padding: 4px 0; min-width: 0; "
                                         "min-height: 0; text-align: right; }"));
    QObject::connect(button, &QPushButton::clicked, button, [tap = std::move(onTap)] { tap(); });
    return button;
}

} // namespace

// The members are set in the order the class declares them, and that order matters: the end date
// copies the start date, and the list copies both. The clock is read once, so both ends are the
// same instant.
ReportPaymentTypeDetailScreen::ReportPaymentTypeDetailScreen(QString title, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_startDate(Clock::instance().now())
    , m_endDate(m_startDate)
    , m_dateRange(std::make_shared<DateList>(DateList{m_startDate, m_endDate}))
{
    setObjectName(QStringLiteral("ReportPaymentTypeDetailScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(12);

    // The date field is handed the same DateList that m_dateRange points to. The returned area is
    // where rebuild() puts its content, so it must be set before the first rebuild.
    m_area = addReportTop(column, QStringLiteral("Борлуулалтын тайлан /төлбөрийн төрөл/"), QStringLiteral("paymentReport"), m_dateRange,
                          [this](const DateList& chosen) { changeDates(chosen); }, this);

    rebuild();
    // The constructor does not wait for the reply, so everything the fetch touches must be ready
    // by this line.
    startDetached(fetchPaymentReport(), QStringLiteral("[PaymentTypeReport] fetch"));
}

void ReportPaymentTypeDetailScreen::changeDates(const DateList& dates)
{
    // The range is copied out before the shared list is cleared below; `dates` may refer to that
    // very list.
    const std::optional<std::pair<DateTime, DateTime>> range = chosenRange(dates);
    if (!range)
        return;
    m_startDate = range->first;
    m_endDate = range->second;
    // The list is emptied and refilled rather than replaced, because the date field was given the
    // same object. A single chosen day D is stored as D, D.
    m_dateRange->clear();
    m_dateRange->append(m_startDate);
    m_dateRange->append(m_endDate);
    startDetached(fetchPaymentReport(), QStringLiteral("[PaymentTypeReport] fetch"));
}

// Asks for the report of m_startDate to m_endDate and applies it. The screen can be closed, or
// another fetch started, while the reply is on its way, so both are checked before the report is
// changed. A failed request ends in a toast and leaves the shown report as it was.
QCoro::Task<> ReportPaymentTypeDetailScreen::fetchPaymentReport()
{
    // Becomes null when the screen is destroyed. After a co_await no member may be touched until
    // this is tested, in the catch block as well.
    QPointer<ReportPaymentTypeDetailScreen> guard(this);
    // Fetch 1 keeps 1 in its own frame; a date change starts fetch 2 and raises the member to 2.
    // When reply 1 arrives, 1 differs from 2 and it is dropped, whichever reply comes first.
    const quint64 generation = ++m_generation;
    try {
        const auto api = getIt.find<ApiService>();
        // Thrown so that a missing service takes the same path as a failed request, through the
        // log and the toast below.
        if (!api)
            throw std::runtime_error("no back-office service");
        GenericResponse reply;
        // Only the request depends on the activity. Which table is drawn is decided later from the
        // reply itself, in buildPaymentTypeReport().
        if (ReportSupport::isAppointment()) {
            ErpDateRangeQuery query;
            query.brc = ReportSupport::branchCode();
            query.companyId = ReportSupport::companyId();
            query.from = m_startDate;
            query.to = m_endDate;
            auto asking = api->paymentsByTypeAndDate(query);
            reply = co_await asking;
        } else {
            auto asking = api->reportByPaymentType(m_startDate, m_endDate);
            reply = co_await asking;
        }
        if (!guard)
            co_return;
        // Counted before the generation test, so a dropped or refused reply is a finished fetch
        // too.
        ++m_finished;
        // A reply to an older date choice is dropped.
        if (generation != m_generation)
            co_return;
        if (!reply.success) {
            ReportSupport::errorToast(kPaymentTypeFailed);
            co_return;
        }
        const Json& ret = reply.ret;
        // For JSON that is not an object both iterators are end(), so the test below stops at its
        // first part.
        const auto success = ret.is_object() ? ret.find("success") : ret.end();
        const auto message = ret.is_object() ? ret.find("message") : ret.end();
        // The order guards each step: an iterator is compared with end() before it is read, and
        // the type is checked before get<std::string>(), which throws on other types.
        if (success != ret.end() && *success == false && message != ret.end() && message->is_string()
            && !message->get<std::string>().empty()) {
            ReportSupport::errorToast(QString::fromStdString(message->get<std::string>()));
            co_return;
        }
        m_reportData = ret.is_object() ? ret : Json::object();
        // The positions belong to the old rows and would open unrelated days in the new report.
        m_expandedRows.clear();
        rebuild();
    } catch (const std::exception& e) {
        logError(QStringLiteral("[PaymentTypeReport] ") + QString::fromUtf8(e.what()));
        if (guard) {
            ++m_finished;
            ReportSupport::errorToast(kPaymentTypeFailed);
        }
    }
}

// Only the position is stored, not a key of the day, and it is listed at most once, so a second
// tap closes the row. Positions count from 0, while the number shown in the row is one more.
void ReportPaymentTypeDetailScreen::toggleRow(int position)
{
    if (m_expandedRows.contains(position))
        m_expandedRows.removeAll(position);
    else
        m_expandedRows.append(position);
    rebuild();
}

// The stored data itself is sorted, then drawn again. With position 2 open, the third row is open
// afterwards too, whichever day now stands there.
void ReportPaymentTypeDetailScreen::sortBy(SortKey key)
{
    sortReport(m_reportData, key);
    rebuild();
}

void ReportPaymentTypeDetailScreen::rebuild()
{
    // A tap inside the old body rebuilds it: it goes once its event is over.
    QWidget* old = m_area->takeWidget();
    // takeWidget() has handed the old body over, so setWidget() finds nothing to delete. Calling
    // setWidget() alone would delete it at once, with the tapped row still in its mouse handler.
    m_area->setWidget(buildBody());
    if (old)
        old->deleteLater();
}

QWidget* ReportPaymentTypeDetailScreen::buildBody()
{
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("paymentReportContent"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    QLabel* heading = reportLabel(AppLocalizations().menuReports(), 18, FontWeight::w700, 0xFF111827, body);
    heading->setObjectName(QStringLiteral("reportHeading"));
    column->addWidget(heading);
    auto* line = new QFrame(body);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    column->addWidget(line);
    column->addWidget(buildPaymentTypeReport(body));
    column->addSpacing(20);
    // The area stretches the body to its own height; the spare room goes here, below the report,
    // instead of between its parts.
    column->addStretch(1);
    return body;
}

QWidget* ReportPaymentTypeDetailScreen::buildPaymentTypeReport(QWidget* parent)
{
    return isDayByDay(m_reportData) ? buildNewApiPaymentReport(parent) : buildLegacyPaymentReport(parent);
}

QWidget* ReportPaymentTypeDetailScreen::buildLegacyPaymentReport(QWidget* parent)
{
    const auto found = m_reportData.find("list");
    // An absent list, another JSON type and an empty array all count as no data. Below this line
    // the list has at least one day.
    if (found == m_reportData.end() || !found->is_array() || found->empty())
        return reportEmptyText(kPaymentTypeEmpty, parent);
    const Json& list = *found;
    const LegacyTotals totals = legacyTotals(list);
    const AppLocalizations texts;

    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(reportCardRow({{texts.cash(), paymentMoney(totals.cash), {}, paymentBadge(QStringLiteral("cash"))},
                                     {QStringLiteral("Бэлэн бус"), paymentMoney(totals.card), {}, paymentBadge(QStringLiteral("card"))},
                                     {texts.menuLoan(), paymentMoney(totals.loan), {}, {KitIcon::briefcase, {}, 0xFF8E24AA, 0xFFF3E5F5}},
                                     {QStringLiteral("Нийт"), paymentMoney(totals.total), {}, {KitIcon::check, {}, 0xFF43A047, 0xFFE8F5E9}}},
                                    12, box));
    column->addSpacing(20);

    // The actions hold a QPointer rather than `this`, so one that runs after the screen is gone
    // does nothing.
    QPointer<ReportPaymentTypeDetailScreen> self(this);
    const auto sorter = [self](SortKey key) {
        return [self, key] {
            if (self)
                self->sortBy(key);
        };
    };
    // The numbers are relative widths: 0.6 against 1.5 gives the first column two fifths of an
    // amount column's share. The date column passes false for the arrow, so it sorts but shows no
    // mark.
    auto* table = new ReportTable({{QStringLiteral("Г/д"), 0.6},
                                   {QStringLiteral("Огноо"), 2, Qt::AlignHCenter, sorter(SortKey::date), false},
                                   {QStringLiteral("Бэлэн"), 1.5, Qt::AlignRight, sorter(SortKey::cash)},
                                   {QStringLiteral("Бэлэн бус"), 1.5, Qt::AlignRight, sorter(SortKey::card)},
                                   {QStringLiteral("Зээл"), 1.5, Qt::AlignRight, sorter(SortKey::loan)},
                                   {QStringLiteral("Нийт дүн"), 1.5, Qt::AlignRight, sorter(SortKey::total)}},
                                  box);
    int position = 0;
    for (const Json& day : list) {
        const int p = position++;
        // Captures by reference, which holds because it is called only within this pass of the
        // loop. The labels have no parent until addWidgetRow() gives them their row.
        const auto cell = [&](const QString& text, Qt::Alignment alignment) {
            QLabel* label = reportLabel(text, 13, FontWeight::w400, 0xFF212121);
            label->setObjectName(QStringLiteral("reportCell"));
            label->setAlignment(alignment | Qt::AlignVCenter);
            padLabel(label, 16, 8, 16, 8);
            return label;
        };
        // The non-cash cell: the amount as a link, or the banks and the total above "хураангуй".
        auto* nonCash = new QWidget;
        nonCash->setObjectName(QStringLiteral("paymentNonCashCell"));
        auto* lines = new QVBoxLayout(nonCash);
        lines->setContentsMargins(8, 6, 8, 6);
        lines->setSpacing(2);
        const double card = ShiftReportRows::number(day, "card_paid");
        const bool open = m_expandedRows.contains(p);
        if (open) {
            const QList<BankLine> banks = bankLines(day, "bank_total");
            if (!banks.isEmpty()) {
                for (const BankLine& bank : banks) {
                    QLabel* entry = reportLabel(bank.name + QStringLiteral(" - ") + paymentMoney(bank.amount), 11, FontWeight::w400,
                                                0xFF4B5563, nonCash);
                    entry->setObjectName(QStringLiteral("paymentBankLine"));
                    entry->setAlignment(Qt::AlignRight);
                    lines->addWidget(entry);
                }
                QLabel* sum = reportLabel(QStringLiteral("Нийт дүн - ") + paymentMoney(card), 11, FontWeight::w700, 0xFF111827, nonCash);
                sum->setObjectName(QStringLiteral("paymentBankTotal"));
                sum->setAlignment(Qt::AlignRight);
                lines->addWidget(sum);
            }
        }
        // One button serves both states: closed, it reads as the amount and opens the cell; open,
        // it folds the cell again. Either tap goes to toggleRow(), which builds the table anew.
        QPushButton* button = paymentLinkButton(open ? QStringLiteral("хураангуй") : paymentMoney(card), [self, p] {
            if (self)
                self->toggleRow(p);
        });
        button->setParent(nonCash);
        lines->addWidget(button, 0, Qt::AlignRight);
        table->addWidgetRow({cell(QString::number(p + 1), Qt::AlignHCenter), cell(formatDate(day.value("date", Json())), Qt::AlignHCenter),
                             cell(paymentMoney(ShiftReportRows::number(day, "cash_paid")), Qt::AlignRight), nonCash,
                             cell(paymentMoney(ShiftReportRows::number(day, "loan_paid")), Qt::AlignRight),
                             cell(paymentMoney(calculateTotalAmount(day)), Qt::AlignRight)});
    }
    column->addWidget(sidewaysScroll(table, box));
    return box;
}

QWidget* ReportPaymentTypeDetailScreen::buildNewApiPaymentReport(QWidget* parent)
{
    const QList<DayRow> days = dayRows(m_reportData);
    if (days.isEmpty())
        return reportEmptyText(kPaymentTypeEmpty, parent);

    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (const auto error = m_reportData.find("statement_lines_error"); error != m_reportData.end()) {
        auto* banner = new QFrame(box);
        banner->setObjectName(QStringLiteral("paymentStatementBanner"));
        banner->setStyleSheet(QStringLiteral("#paymentStatementBanner { background: #FFF5F5; border: 1px solid #E53935; "
                                             "border-radius: 10px; }"));
        auto* row = new QHBoxLayout(banner);
        QLabel* icon = reportLabel(QStringLiteral("!"), 16, FontWeight::w900, 0xFFFFFFFF, banner);
        icon->setFixedSize(24, 24);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(icon->styleSheet() + QStringLiteral(" background: #E53935; border-radius: 12px;"));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->addWidget(reportLabel(QStringLiteral("Банкны хуулгын алдаа илэрлээ"), 14, FontWeight::w700, 0xFFB71C1C, banner));
        // A text is shown as it is; another JSON value is shown in its serialised form, since
        // get<std::string>() would throw on it.
        QLabel* detail = reportLabel(error->is_string() ? QString::fromStdString(error->get<std::string>())
                                                        : QString::fromStdString(error->dump()),
                                     13, FontWeight::w400, 0xFF7F1D1D, banner);
        detail->setObjectName(QStringLiteral("paymentStatementError"));
        detail->setWordWrap(true);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        column->addWidget(banner);
        column->addSpacing(16);
    }

    QList<ReportCardData> cards;
    for (const MethodCard& method : summaryCards(m_reportData))
        cards.append({method.label, paymentMoney(method.amount), QString::number(method.count) + QStringLiteral(" гүйлгээ"),
                      paymentBadge(method.kind)});
    const MethodCard all = totalsCard(m_reportData);
    cards.append({all.label, paymentMoney(all.amount), QString::number(all.count) + QStringLiteral(" гүйлгээ"),
                  {KitIcon::check, {}, 0xFFFFFFFF, 0x33FFFFFF}, 0xFF34C759});
    column->addWidget(reportCardRow(cards, 12, box));
    column->addSpacing(20);

    QPointer<ReportPaymentTypeDetailScreen> self(this);
    const auto sorter = [self](SortKey key) {
        return [self, key] {
            if (self)
                self->sortBy(key);
        };
    };
    auto* table = new ReportTable({{QStringLiteral("Г/д"), 1},
                                   {QStringLiteral("Огноо"), 3, Qt::AlignHCenter, sorter(SortKey::date)},
                                   {QStringLiteral("Төлбөрийн хэлбэр"), 3},
                                   {QStringLiteral("Гүйлгээний тоо"), 2},
                                   {QStringLiteral("Нийт дүн"), 3, Qt::AlignRight, sorter(SortKey::total)}},
                                  box);
    // Automatic lines would also part a day from its own details. Here lines are added by hand:
    // with two days and the first opened to three details, the order is day, three details, line,
    // day, line, totals.
    table->setAutoLines(false);
    for (int p = 0; p < days.size(); ++p) {
        const DayRow& day = days.at(p);
        const bool open = m_expandedRows.contains(p);
        if (p > 0)
            table->addLine();
        ReportRow* row = table->addRow({QString::number(p + 1), day.date, QString::number(day.forms),
                                        QString::number(day.transactions),
                                        paymentMoney(day.amount) + (open ? QStringLiteral("  ▲") : QStringLiteral("  ▼"))},
                                       open ? 0xFFF5F9FF : 0xFFFFFFFF, [self, p] {
                                           if (self)
                                               self->toggleRow(p);
                                       });
        // The row's own style names #reportRow, which no longer matches after this renaming, so
        // the background has to be stated again under the new name.
        row->setObjectName(QStringLiteral("paymentDayRow"));
        row->setStyleSheet(QStringLiteral("#paymentDayRow { background: %1; }").arg(open ? QStringLiteral("#F5F9FF")
                                                                                          : QStringLiteral("white")));
        if (!open)
            continue;
        for (const DetailLine& detail : day.details) {
            // Details get no action, and the two empty cells line them up under the payment method
            // column. A detail without a count leaves that cell blank instead of showing 0.
            ReportRow* sub = table->addRow({QString(), QString(), detail.label,
                                            detail.count ? QString::number(*detail.count) : QString(), paymentMoney(detail.amount)},
                                           0xFFFAFAFB, {}, 12, 0xFF6B7280);
            sub->setObjectName(QStringLiteral("paymentDetailRow"));
            sub->setStyleSheet(QStringLiteral("#paymentDetailRow { background: #FAFAFB; }"));
        }
    }
    table->addLine();
    // Worked out from the rows listed above, and added after the loop, so it stays last in either
    // sort order.
    const DayRow totals = dayTotals(days);
    ReportRow* sum = table->addRow({QString(), totals.date, QString::number(totals.forms), QString::number(totals.transactions),
                                    paymentMoney(totals.amount)},
                                   0xFFF0F4FF, {}, 13, 0xFF111827, FontWeight::w700);
    sum->setObjectName(QStringLiteral("paymentTotalsRow"));
    sum->setStyleSheet(QStringLiteral("#paymentTotalsRow { background: #F0F4FF; }"));
    column->addWidget(sidewaysScroll(table, box));
    return box;
}

} // namespace zarv
