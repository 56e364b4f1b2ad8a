/*
 * Turns already loaded report data into read-only widget trees: one for the shift report with
 * tables per user, one for ERP session payments and product revenue. ShiftReportRows and
 * ErpSessionReport first reduce the JSON to typed rows and totals; the helpers here format those
 * as text and stack cards, headings and tables in a column. Nothing is kept between calls and no
 * signals are connected, so changed data shows up only when a view is built again. Widgets are
 * created under the parent that is passed in, and Qt's parent ownership frees them with it.
 */
#include "features/shift/presentation/shift_report_view.h"

#include "features/shift/domain/erp_session_report.h"
#include "features/shift/domain/shift_report_rows.h"
#include "features/shift/presentation/reports/report_widgets.h"

#include "kit/basics/kit_text.h"
#include "kit/l10n/app_localizations.h"
#include "kit/layout/card_flow_layout.h"
#include "utilities/qir_utils.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zarv {

namespace {

using Json = nlohmann::ordered_json;

// One tile of the summary grid. The value is already formatted text, so money and plain counts can
// share a grid; badge is an ARGB colour whose alpha is not shown.
struct SummaryCard {
    QString title;
    QString value;
    QRgb badge;
};

QString amount(double value)
{
    return QirUtils::currency(value);
}

// Fixed two decimals keep a column of quantities uniform: 3 becomes "3.00" and 1.255 kg-style
// fractions are cut to two places. QString::number ignores the locale, so the separator is a point
// and thousands are not grouped.
QString quantity(double value)
{
    return QString::number(value, 'f', 2);
}

QLabel* label(const QString& text, QWidget* parent, double size = 14, FontWeight weight = FontWeight::w400,
              QRgb colour = 0xFF212121)
{
    auto* l = new QLabel(text, parent);
    setTextLook(l, size, weight, colour);
    return l;
}

// Each card is a frame with a title and badge on top and the value below. Stylesheet rules are
// tied to the object name because a bare border rule on the frame would also reach the labels
// inside it.
QWidget* summaryGrid(const QList<SummaryCard>& cards, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("reportSummaryRow"));
    // The cards wrap into further rows where they do not fit side by side.
    auto* line = new CardFlowLayout(row, 12);
    for (const SummaryCard& card : cards) {
        auto* frame = new QFrame(row);
        frame->setObjectName(QStringLiteral("reportSummaryCard"));
        frame->setStyleSheet(QStringLiteral("#reportSummaryCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"));
        auto* column = new QVBoxLayout(frame);
        auto* head = new QHBoxLayout;
        QLabel* title = label(card.title, frame, 13, FontWeight::w500, 0xFF616161);
        title->setObjectName(QStringLiteral("reportCardTitle"));
        // The stretch of 1 gives the title all spare width, which pushes the badge to the right
        // edge.
        head->addWidget(title, 1);
        auto* badge = new QLabel(frame);
        // The badge has no text, so without a fixed size it would have next to no area to paint.
        badge->setFixedSize(28, 28);
        // name() yields the #rrggbb form without alpha, which a stylesheet accepts: 0xFFBBDEFB
        // becomes #bbdefb.
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(QColor::fromRgba(card.badge).name()));
        head->addWidget(badge);
        column->addLayout(head);
        QLabel* value = label(card.value, frame, 20, FontWeight::w700, 0xFF212121);
        value->setObjectName(QStringLiteral("reportCardValue"));
        column->addWidget(value);
        line->addWidget(frame);
    }
    return row;
}

/// A white panel with a header row, body rows and a totals row; `widths` are the relative
/// column widths, `leftColumns` the left-aligned ones.
QWidget* table(const QStringList& header, const QList<QStringList>& rows, const QStringList& totals,
               const QList<int>& widths, const QList<int>& leftColumns, QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("reportTable"));
    panel->setStyleSheet(QStringLiteral("#reportTable { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"));
    auto* grid = new QGridLayout(panel);
    // Zero spacing lets the cell backgrounds and bottom borders touch, so a row reads as one
    // unbroken band although each cell paints its own part.
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // Captures by reference, which is fine because it is called only while this function runs.
    // Cells are placed by their index, so header, body and totals must list their columns in the
    // same order, with empty strings for blanks.
    const auto addRow = [&](int r, const QStringList& cells, const QString& background, FontWeight weight) {
        for (int c = 0; c < cells.size(); ++c) {
            QLabel* cell = label(cells.at(c), panel, 13, weight);
            cell->setObjectName(QStringLiteral("reportCell"));
            cell->setAlignment((leftColumns.contains(c) ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
            cell->setContentsMargins(6, 8, 6, 8);
            // setStyleSheet replaces the whole sheet, so the existing text is put in front to keep
            // any look already set there by label().
            cell->setStyleSheet(cell->styleSheet() + QStringLiteral(" background: %1; border-bottom: 1px solid #EEEEEE;").arg(background));
            grid->addWidget(cell, r, c);
        }
    };
    addRow(0, header, QStringLiteral("#F5F5F5"), FontWeight::w600);
    for (int r = 0; r < rows.size(); ++r)
        addRow(r + 1, rows.at(r), QStringLiteral("white"), FontWeight::w400);
    // The body starts at grid row 1, so totals land right below it: three body rows occupy 1 to 3
    // and totals go to 4. With no body rows they follow the header at 1.
    addRow(int(rows.size()) + 1, totals, QStringLiteral("#E0E0E0"), FontWeight::w700);
    // Stretch factors are shares, not pixels: with {25, 12, 15} the first column aims at 25/52 of
    // the width, though cell minimum sizes can shift that.
    for (int c = 0; c < widths.size(); ++c)
        grid->setColumnStretch(c, widths.at(c));
    return panel;
}

// Title, divider and one line of context. The margins are zero so the block lines up with its
// siblings in the view's column.
QWidget* heading(const QString& title, const QString& line, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(label(title, box, 18, FontWeight::w700));
    auto* divider = new QFrame(box);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    QLabel* info = label(line, box);
    info->setObjectName(QStringLiteral("reportHeadingLine"));
    column->addWidget(info);
    return box;
}

// Sums the totals row from the same rows it prints: counts 3 and 2 with amounts 1000 and 500 give
// 5 and 1500. An empty list still produces a header and a zero totals row, so callers that want no
// table must check first.
QWidget* paymentTable(const QList<ErpSessionReport::PaymentRow>& payments, QWidget* parent)
{
    QList<QStringList> rows;
    int count = 0;
    double sum = 0.0;
    for (const ErpSessionReport::PaymentRow& row : payments) {
        rows.append({row.label, QString::number(row.count), amount(row.amount)});
        count += row.count;
        sum += row.amount;
    }
    return table({QStringLiteral("Төлбөрийн төрөл"), QStringLiteral("Гүйлгээний тоо"), QStringLiteral("Дүн")}, rows,
                 {QStringLiteral("Нийт"), QString::number(count), amount(sum)}, {25, 12, 15}, {0}, parent);
}

} // namespace

QWidget* buildShiftReportView(const ShiftReportViewInputs& inputs, QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("shiftReportView"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    // Cards and user tables both derive from this one map, so they describe the same set of users.
    const Json perUser = ShiftReportRows::perUserMap(inputs.report);
    column->addWidget(heading(AppLocalizations().menuReports(),
                              QStringLiteral("Огноо: ") + inputs.selectedDate + QStringLiteral(" · Ээлж: ")
                                  + inputs.selectedShiftKey.value_or(QString()),
                              view));
    const std::optional<QString> start = ShiftReportRows::text(inputs.report, "shift_start");
    const std::optional<QString> end = ShiftReportRows::text(inputs.report, "shift_end");
    // One known end is enough to show the range; the line is left out only when both are absent.
    if (start || end) {
        QLabel* range = label(ShiftReportRows::formatShiftTimeRange(start, end), view, 12, FontWeight::w400, 0xFF757575);
        range->setObjectName(QStringLiteral("reportTimeRange"));
        column->addWidget(range);
    }

    const ShiftReportRows::ShiftTotals totals = ShiftReportRows::shiftTotals(perUser);
    QList<SummaryCard> cards = {{QStringLiteral("Борлуулалт"), amount(totals.sales), 0xFFBBDEFB},
                                {QStringLiteral("Гүйлгээний тоо"), QString::number(totals.bills), 0xFFC8E6C9},
                                {QStringLiteral("Буцаалт"), amount(totals.returns), 0xFFFFCDD2},
                                {QStringLiteral("Хямдрал"), amount(totals.discount), 0xFFFFE0B2}};
    // The two receipt cards need a non-empty report object from a POS that is not ERP-linked;
    // otherwise the grid stays at four cards instead of showing receipt figures without a source.
    if (!inputs.erpLinked && inputs.report.is_object() && !inputs.report.empty()) {
        const auto count = [&](const char* key) { return QString::number(int(ShiftReportRows::number(inputs.report, key))); };
        cards.append({QStringLiteral("И-баримттай"),
                      amount(ShiftReportRows::number(inputs.report, "ebarimt_total")) + QStringLiteral(" (") + count("ebarimt_count")
                          + QStringLiteral(" ш)"),
                      0xFFD1C4E9});
        cards.append({QStringLiteral("И-баримтгүй"),
                      amount(ShiftReportRows::number(inputs.report, "no_receipt_total")) + QStringLiteral(" (")
                          + count("no_receipt_count") + QStringLiteral(" ш)"),
                      0xFFCFD8DC});
    }
    column->addWidget(summaryGrid(cards, view));
    column->addWidget(label(QStringLiteral("Дэлгэрэнгүй"), view, 16, FontWeight::w700));

    const QStringList header = {QStringLiteral("№"),           QStringLiteral("Код"),           QStringLiteral("Барааны нэр"),
                                QStringLiteral("Нэгж үнэ"),    QStringLiteral("Буцаалтын тоо"), QStringLiteral("Буцаалтын дүн"),
                                QStringLiteral("Борлуулсан тоо"), QStringLiteral("Борлуулалтын дүн"), QStringLiteral("Хямдрал"),
                                QStringLiteral("Нийт дүн")};
    for (const ShiftReportRows::UserTable& user : ShiftReportRows::userTables(perUser)) {
        QLabel* title = label(user.user, view, 15, FontWeight::w600);
        title->setObjectName(QStringLiteral("reportUserTitle"));
        column->addWidget(title);
        QList<QStringList> rows;
        // Restarts for each user, so row numbers count within a table and not across the report.
        int n = 0;
        for (const ShiftReportRows::ItemRow& row : user.rows)
            rows.append({QString::number(++n), row.code, row.name, amount(row.unitPrice), quantity(row.returnQuantity),
                         amount(row.returnAmount), quantity(row.quantity), amount(row.total), amount(row.discount),
                         amount(row.net)});
        const ShiftReportRows::ItemRow& t = user.totals;
        // Must keep the ten columns of the header. Code, name and unit price stay blank because a
        // sum of them has no meaning.
        const QStringList sums = {QStringLiteral("Нийт"), QString(), QString(), QString(), quantity(t.returnQuantity),
                                  amount(t.returnAmount), quantity(t.quantity), amount(t.total), amount(t.discount),
                                  amount(t.net)};
        // The shares add up to 120, so at 900 pixels one unit is about 7.5: roughly 45 for the row
        // number and 150 for the name.
        QWidget* grid = table(header, rows, sums, {6, 10, 20, 12, 12, 12, 12, 12, 12, 12}, {1, 2}, view);
        // Room to breathe, but never narrower than its cells.
        grid->setMinimumWidth(std::max(900, grid->minimumSizeHint().width()));
        column->addWidget(sidewaysScroll(grid, view));
    }
    // Takes up spare height at the bottom, so a short report stays at the top instead of being
    // spread out.
    column->addStretch(1);
    return view;
}

// Payments are required, revenue is optional. The payment and revenue sections disappear when they
// have no rows, while the overall cards and the per-session heading are shown regardless.
QWidget* buildErpSessionReportView(const Json& sessionPayments, const std::optional<Json>& sessionRevenue,
                                   const QString& selectedDate, QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("erpSessionReportView"));
    auto* column = new QVBoxLayout(view);
    column->setSpacing(12);
    const ErpSessionReport::Report report = ErpSessionReport::build(sessionPayments);
    column->addWidget(heading(QStringLiteral("Төлбөрийн тайлан"), QStringLiteral("Огноо: ") + selectedDate, view));
    column->addWidget(summaryGrid({{QStringLiteral("Нийт төлбөр"), amount(report.totalPaid), 0xFFBBDEFB},
                                   {QStringLiteral("Гүйлгээний тоо"), QString::number(report.transactions), 0xFFC8E6C9},
                                   {QStringLiteral("Ээлжийн тоо"), QString::number(report.sessions), 0xFFFFE0B2}},
                                  view));
    if (!report.payments.isEmpty()) {
        column->addWidget(label(QStringLiteral("Төлбөрийн төрлөөр"), view, 16, FontWeight::w700));
        column->addWidget(paymentTable(report.payments, view));
    }
    const QList<ErpSessionReport::ProductRow> products = ErpSessionReport::revenue(sessionRevenue);
    if (!products.isEmpty()) {
        double qty = 0.0, untaxed = 0.0, total = 0.0;
        QList<QStringList> rows;
        for (const ErpSessionReport::ProductRow& p : products) {
            rows.append({p.name, quantity(p.qty), amount(p.untaxed), amount(p.total)});
            qty += p.qty;
            untaxed += p.untaxed;
            total += p.total;
        }
        // Uses the total accumulated in the loop above, so the card and the table's last row
        // agree.
        column->addWidget(summaryGrid({{QStringLiteral("Нийт борлуулалт"), amount(total), 0xFFD1C4E9}}, view));
        column->addWidget(label(QStringLiteral("Борлуулалт (бараагаар)"), view, 16, FontWeight::w700));
        column->addWidget(table({QStringLiteral("Бараа"), QStringLiteral("Тоо"), QStringLiteral("Дүн (НӨАТгүй)"),
                                 QStringLiteral("Нийт дүн")},
                                rows, {QStringLiteral("Нийт"), quantity(qty), amount(untaxed), amount(total)}, {30, 12, 16, 16},
                                {0}, view));
    }
    column->addWidget(label(QStringLiteral("Ээлж тус бүрээр"), view, 16, FontWeight::w700));
    for (int i = 0; i < report.perSession.size(); ++i) {
        // Numbered by position in the list from 1, not by a session identifier.
        column->addWidget(label(QStringLiteral("Ээлж ") + QString::number(i + 1), view, 15, FontWeight::w600));
        // A session without payments still gets its table, with zero totals, so the numbering has
        // no gaps.
        column->addWidget(paymentTable(report.perSession.at(i), view));
    }
    column->addStretch(1);
    return view;
}

} // namespace zarv
