/*
 * Builds the receipt-like page of one sale from plain widgets. The constructor calls rebuild,
 * which makes either the empty state or the page, and buildPage stacks the buttons, the shop and
 * bill rows, the items, the totals and the payments in one column inside a scroll area.
 * transactionActionArea decides from the record, the mode and the viewer which buttons exist, and
 * buildActions turns that decision into widgets. The page does not follow later changes of the
 * sale: another record needs a new page, and setBusy just swaps the content for a loading block
 * and back.
 */
#include "features/transactions/presentation/transaction_detail_view.h"

#include "backend/domain/pos_service.h"
#include "features/transactions/domain/failed_txn_resend.h"
#include "foundation/runtime/service_locator.h"
#include "kit/basics/kit_icons.h"
#include "kit/controls/one_line_label.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/controls/qir_loading.h"
#include "utilities/qir_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zarv {

namespace {

QLabel* styled(QLabel* label, int size, bool bold, Qt::Alignment align)
{
    QFont font = label->font();
    font.setPixelSize(size);
    font.setBold(bold);
    label->setFont(font);
    // Vertical centring is added here, so callers pass the horizontal side alone.
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

QLabel* text(const QString& value, int size = 14, bool bold = false, Qt::Alignment align = Qt::AlignLeft)
{
    return styled(new QLabel(value), size, bold, align);
}

/// A text that takes the width its row leaves it and is cut with "…" beyond it, so that a
/// long name never pushes the amounts beside it off the page.
QLabel* cutText(const QString& value, int size = 14, bool bold = false)
{
    return styled(new OneLineLabel(value), size, bold, Qt::AlignLeft);
}

/// A row with `left` at the left and `right` (when given) at the right.
QWidget* pair(const QString& left, const std::optional<QString>& right = std::nullopt, bool bold = false)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    // The left text alone has a stretch, so the right one keeps its natural width and the left one
    // is cut first when the row gets narrow.
    layout->addWidget(cutText(left, 14, bold), 1);
    if (right)
        layout->addWidget(text(*right, 14, bold, Qt::AlignRight));
    return row;
}

QWidget* dotted()
{
    // The 200 dashes stand for a line of whatever width the row has. The ignored horizontal size
    // policy below lets the layout cut them; without it their full text width would widen the
    // column.
    auto* line = text(QString(200, QLatin1Char('-')), 12);
    line->setStyleSheet(QStringLiteral("color:#9E9E9E"));
    line->setMinimumWidth(0);
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return line;
}

QWidget* itemRow(const LinesModel& line)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    // The stretches 2, 1 and 1 repeat those of the heading row in buildPage; change both together
    // or the columns no longer line up.
    layout->addWidget(cutText(line.name.value_or(QStringLiteral("N/A"))), 2);
    layout->addWidget(text(QirUtils::quantity(line.quantity) + QStringLiteral(" * ") + QirUtils::currency(line.unitPriceUnDiscounted), 14,
                           false, Qt::AlignRight),
                      1);
    auto* totals = new QVBoxLayout;
    // The total is the one before the discount, and the discount stands below it as its own
    // negative line. A line without a discount, or with 0, gets no second row.
    totals->addWidget(text(QirUtils::currency(line.totalPriceUndiscounted), 14, false, Qt::AlignRight));
    if (line.discountAmount.value_or(0) > 0)
        totals->addWidget(text(QStringLiteral("Хямдрал: -") + QirUtils::currency(line.discountAmount), 12, false, Qt::AlignRight));
    layout->addLayout(totals, 1);
    return row;
}

QirDynamicButton* actionButton(const QString& label, std::function<void()> onTap)
{
    QirDynamicButtonSettings settings;
    settings.label = label;
    settings.fullWidth = true;
    settings.buttonStyle = QirButtonStyle::second;
    settings.onTap = std::move(onTap);
    return new QirDynamicButton(settings);
}

/// The scrolling body around the centred column. The column keeps its side margins while its
/// texts fit; when they need more the margins give way, and only where the whole width is too
/// narrow are the texts cut with "…" (the page never scrolls sideways).
class DetailBody : public QWidget {
public:
    // The column is not owned here: it sits in this widget's layout and is deleted with it as a
    // child.
    void setColumn(QWidget* column) { m_column = column; }

protected:
    // Raises the column's minimum width to what its texts want, but never above the room there is.
    // With a size hint of 500 and 402 left between the margins the minimum is 402 and the texts
    // are cut; with 800 left it is 500 and the side stretches share the rest.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // A resize can arrive before the layout and the column are set.
        if (!m_column || !layout())
            return;
        const QMargins margins = layout()->contentsMargins();
        // Clamped at 0, because a body narrower than its margins would otherwise give a negative
        // minimum width.
        const int room = std::max(0, width() - margins.left() - margins.right());
        m_column->setMinimumWidth(std::min(m_column->sizeHint().width(), room));
    }

private:
    QWidget* m_column = nullptr;
};

} // namespace

bool hasCardLine(const TransactionSyncHiveModel& record)
{
    // An absent card amount counts as 0. The amount alone is not enough: the loop also asks for a
    // payment line with a trace number, by which the card void finds the payment.
    if (record.cardPaid.value_or(0) <= 0)
        return false;
    for (const PaymentLinesModel& line : record.paymentLines.value_or(QList<PaymentLinesModel>()))
        if (line.traceNo && !line.traceNo->isEmpty())
            return true;
    return false;
}

// The two modes offer separate sets: a failed sale can get the resend and the card return, a
// synced one the reprint and the return. The two kinds of return are therefore never set together,
// which buildActions relies on when it makes one button for both.
TransactionActionArea transactionActionArea(const TransactionSyncHiveModel& record, bool failedMode, const TransactionViewer& viewer)
{
    TransactionActionArea area;
    const bool desktopManager = !viewer.isMobile && viewer.isManager;
    // Set before the early return below, so a returned failed sale has an empty area that still
    // says one row on a manager's desktop.
    area.oneRow = desktopManager;
    if (failedMode) {
        // A returned failed card sale offers nothing more.
        if (isReturnedFailedRecord(record))
            return area;
        // The resend needs a manager on the desktop layout, while the card return is offered to a
        // manager on mobile too.
        area.resend = desktopManager;
        area.cardRefund = viewer.isManager && hasCardLine(record);
        return area;
    }
    const bool loanPart = record.loanPaid.value_or(0) > 0;
    area.reprint = true;
    // A sale with a loan part offers no return. The activity counts on the desktop alone: a
    // manager on mobile with "APPOINTMENT" has desktopManager false, so the return is still
    // offered there.
    area.refund = viewer.isManager && !loanPart && !(desktopManager && viewer.posActivity == QStringLiteral("APPOINTMENT"));
    return area;
}

TransactionDesktopDetailScreen::TransactionDesktopDetailScreen(std::optional<TransactionSyncHiveModel> record, bool failedMode,
                                                               TransactionViewer viewer, TransactionDetailActions actions, QWidget* parent)
    : QWidget(parent), m_record(std::move(record)), m_failedMode(failedMode), m_viewer(std::move(viewer)), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("TransactionDesktopDetailScreen"));
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

QString TransactionDesktopDetailScreen::emptyText()
{
    return QStringLiteral("Гүйлгээний мэдээлэл\nхоосон");
}

void TransactionDesktopDetailScreen::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    // The flag is kept even when there is no record and nothing to swap, so isBusy answers with
    // the last state set.
    m_busy = busy;
    // The page stays built while the wheel stands in its place: a reprint or a return shows
    // the same record again when it ends.
    if (!m_record)
        return;
    if (busy) {
        // The content is hidden instead of deleted. The check for an unchanged state above makes
        // sure that a second call with true does not add a second loading block.
        m_content->hide();
        m_loading = new QirLoading(QirLoadingSettings{}, this);
        m_root->addWidget(m_loading);
        m_loading->show();
    } else {
        // Deleting the block also takes it out of m_root, which leaves the hidden content as the
        // one item to show again.
        delete m_loading;
        m_loading = nullptr;
        m_content->show();
    }
}

// Runs once, from the constructor. It adds the new content to m_root without taking an earlier one
// out, so a second call would first have to remove the old m_content.
void TransactionDesktopDetailScreen::rebuild()
{
    if (!m_record) {
        m_content = new QWidget(this);
        auto* layout = new QVBoxLayout(m_content);
        layout->addStretch();
        auto* icon = new QLabel;
        icon->setPixmap(kitPixmap(KitIcon::note, 0xFF9E9E9E, 64));
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
        layout->addWidget(text(emptyText(), 18, false, Qt::AlignHCenter));
        layout->addStretch();
    } else {
        m_content = buildPage();
    }
    m_root->addWidget(m_content);
}

// Needs a record: m_record is read without a test, and rebuild calls this just when there is one.
QWidget* TransactionDesktopDetailScreen::buildPage()
{
    const TransactionSyncHiveModel& r = *m_record;
    auto* page = new QWidget(this);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // On mobile the coloured header is left out; the total is still in the rows below.
    if (!m_viewer.isMobile) {
        auto* header = text(QStringLiteral("Борлуулалт - ") + QirUtils::currency(r.total), 20, true, Qt::AlignHCenter);
        header->setObjectName(QStringLiteral("detailHeader"));
        header->setMinimumHeight(60);
        header->setStyleSheet(QStringLiteral("background:#F5F5F5"));
        outer->addWidget(header);
    }
    auto* scroll = new QScrollArea;
    // The body follows the width of the viewport, and that is what triggers
    // DetailBody::resizeEvent when the window changes.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new DetailBody;
    auto* centre = new QHBoxLayout(body);
    auto* columnBox = new QWidget;
    auto* column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    body->setColumn(columnBox);
    // On the desktop the stretches 1, 2 and 1 give the column about half the width, so roughly 500
    // of 1000 pixels, unless its minimum width asks for more. On mobile the side stretches are 0
    // and the column takes the whole width.
    centre->addStretch(m_viewer.isMobile ? 0 : 1);
    centre->addWidget(columnBox, 2);
    centre->addStretch(m_viewer.isMobile ? 0 : 1);

    column->addWidget(buildActions());
    // Without the service or its info the shop rows still appear, with their labels and empty
    // values.
    const std::optional<InfoModel> info = [] {
        auto pos = getIt.find<PosService>();
        return pos ? pos->posInfo() : std::nullopt;
    }();
    // A sale without a tin gets no right part in this row; the other two-part rows keep their
    // label and show an empty value.
    column->addWidget(pair(QStringLiteral("ТТН-н нэр: ") + (info ? info->companyName : QString()),
                           r.tin ? std::optional<QString>(QStringLiteral("ТТД: ") + *r.tin) : std::nullopt));
    column->addWidget(pair(QStringLiteral("Дэлгүүрийн нэр: ") + (info ? info->shopName : QString()),
                           QStringLiteral("ПОС №: ") + (info ? info->serial : QString())));
    column->addWidget(pair(QStringLiteral("Баримтын дугаар: ") + r.billNo.value_or(QString()),
                           QStringLiteral("Худалдагч: ") + r.inventoryPosUser.value_or(QString())));
    // The date is printed as the record holds it. The list screen passes a failed sale with its
    // epoch seconds already formatted.
    column->addWidget(pair(QStringLiteral("Огноо: ") + r.date.value_or(QString())));
    if (r.billId)
        column->addWidget(pair(QStringLiteral("ДДТД: ") + *r.billId));
    column->addWidget(dotted());
    {
        auto* heads = new QWidget;
        auto* layout = new QHBoxLayout(heads);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->addWidget(text(QStringLiteral("Бараа нэр/Төрөл"), 14, true), 2);
        layout->addWidget(text(QStringLiteral("Нэгж/Үнэ"), 14, true, Qt::AlignRight), 1);
        layout->addWidget(text(QStringLiteral("Нийт үнэ"), 14, true, Qt::AlignRight), 1);
        column->addWidget(heads);
    }
    column->addWidget(dotted());
    // Summed while the item rows are built, because the record's line discounts have to be added
    // up for the total row. Absent discounts count as 0, and the row appears when the sum is above
    // 0.
    double discount = 0;
    for (const LinesModel& line : r.lines.value_or(QList<LinesModel>())) {
        column->addWidget(itemRow(line));
        discount += line.discountAmount.value_or(0);
    }
    column->addWidget(dotted());
    const auto amount = [&](const QString& label, std::optional<double> value) {
        column->addWidget(pair(label, QirUtils::currency(value)));
    };
    amount(QStringLiteral("Нийт үнэ"), r.total);
    amount(QStringLiteral("НӨАТ-гүй дүн"), r.totalNoTax);
    amount(QStringLiteral("НӨАТ"), r.totalVat);
    amount(QStringLiteral("НХАТ"), r.totalCapitalTax);
    if (discount > 0)
        amount(QStringLiteral("Хямдрал"), discount);
    amount(QStringLiteral("Төлөх дүн"), r.total);
    // The loan part is taken off the paid amount, since it has a row of its own. With 10000 paid
    // in total and 4000 of it as a loan, this row shows 6000 and the loan row 4000.
    amount(QStringLiteral("Төлсөн дүн"), r.totalPaid.value_or(0) - r.loanPaid.value_or(0));
    if (r.cashPaid.value_or(0) > 0)
        amount(QStringLiteral("Бэлнээр:"), r.cashPaid);
    if (r.cardPaid.value_or(0) > 0)
        amount(QStringLiteral("Бэлэн бус:"), r.cardPaid);
    if (r.loanPaid.value_or(0) > 0)
        amount(QStringLiteral("Зээлээр:"), r.loanPaid);
    // One row for each payment line that names a bank. The comparison with "Qpay" is exact,
    // including its case.
    for (const PaymentLinesModel& line : r.paymentLines.value_or(QList<PaymentLinesModel>()))
        if (line.bankName && *line.bankName != QStringLiteral("Qpay"))
            column->addWidget(pair(QStringLiteral("Банк: ") + *line.bankName));
    column->addWidget(dotted());
    // The change brings its own closing divider, so a sale without change does not end with two
    // dividers in a row.
    if (r.change.value_or(0) > 0) {
        amount(QStringLiteral("Хариулт:"), r.change);
        column->addWidget(dotted());
    }
    // Takes up the spare height, so that a short sale keeps its rows together at the top.
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    return page;
}

QWidget* TransactionDesktopDetailScreen::buildActions()
{
    const TransactionSyncHiveModel& r = *m_record;
    const TransactionActionArea area = transactionActionArea(r, m_failedMode, m_viewer);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("detailActions"));
    // One branch is cast to the common base, because the conditional operator cannot find a shared
    // type for pointers to two different layout classes.
    QBoxLayout* layout = area.oneRow ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 8);
    // The handlers pass on the sale this page was built with. For a failed sale its date is the
    // formatted text, so the list screen's handlers for resend and return use their own stored
    // record instead.
    const TransactionSyncHiveModel record = r;
    if (area.resend)
        layout->addWidget(actionButton(QStringLiteral("Дахин илгээх"),
                                       m_actions.resend ? std::function<void()>([this, record] { m_actions.resend(record); })
                                                        : std::function<void()>()));
    if (area.refund || area.cardRefund) {
        // Tells the handler which return is meant, since both kinds share the button. It becomes
        // the failedCard argument of the return flow.
        const bool card = area.cardRefund;
        layout->addWidget(actionButton(QStringLiteral("Буцаалт хийх"),
                                       m_actions.refund ? std::function<void()>([this, record, card] { m_actions.refund(record, card); })
                                                        : std::function<void()>()));
    }
    if (area.reprint)
        layout->addWidget(actionButton(QStringLiteral("Баримт дахин хэвлэх"),
                                       m_actions.reprint ? std::function<void()>([this, record] { m_actions.reprint(record); })
                                                         : std::function<void()>()));
    return box;
}

} // namespace zarv
