/*
 * Builds the paper for a returned loan sale as an ordinary widget tree: one fixed-width page
 * holding a single vertical column that is filled strictly from top to bottom. Local helpers make
 * the bold labels, the left/right rows and the dashed rules, while the item rows come from the
 * transactions feature. Absent values become empty text or 0 instead of stopping the build. The
 * page is returned without a parent, so the caller takes ownership of it.
 */
#include "features/loans/presentation/loan_return_receipt.h"

#include "features/transactions/transactions_feature.h"
#include "utilities/format.h"
#include "utilities/qir_utils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zarv {

namespace {

constexpr int kReceiptWidth = 586;

// Callers give only the horizontal alignment, since vertical centring is added here. The label has
// no parent until a layout that belongs to the page takes it in.
QLabel* receiptText(const QString& content, int px, Qt::Alignment align = Qt::AlignLeft)
{
    auto* label = new QLabel(content);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color:black"));
    return label;
}

// The left text takes all spare width, which pushes the right one to the paper's edge at its
// natural width.
void receiptRow(QVBoxLayout* column, const QString& left, const QString& right, int px = 23)
{
    auto* row = new QHBoxLayout;
    row->addWidget(receiptText(left, px), 1);
    row->addWidget(receiptText(right, px, Qt::AlignRight));
    column->addLayout(row);
}

void dottedRule(QVBoxLayout* column, QChar dash = QLatin1Char('-'), int count = 64)
{
    QLabel* rule = receiptText(QString(count, dash), 16, Qt::AlignHCenter);
    // With the Ignored policy the row of dashes asks for no width of its own, so a long rule is
    // cut at the column's edge instead of demanding more room than the page has.
    rule->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(rule);
}

} // namespace

QWidget* buildLoanReturnReceipt(const TransactionSyncHiveModel& sale, const std::optional<InfoModel>& info, const QString& cashier)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("loanReturnReceipt"));
    page->setFixedWidth(kReceiptWidth);
    page->setAutoFillBackground(true);
    page->setStyleSheet(QStringLiteral("background:white"));
    auto* c = new QVBoxLayout(page);
    c->setContentsMargins(4, 4, 4, 4);
    c->setSpacing(2);

    c->addWidget(receiptText(QStringLiteral("БУЦААЛТЫН ГҮЙЛГЭЭ"), 23, Qt::AlignHCenter));
    dottedRule(c);
    c->addWidget(receiptText(QStringLiteral("НЭР: ") + (info ? info->shopName : QString()), 19));
    receiptRow(c, QStringLiteral("Билл# : ") + sale.billNo.value_or(QString()), QStringLiteral("Худалдагч : ") + cashier);
    c->addWidget(receiptText(QStringLiteral("ПОС# : ") + (info ? info->serial : QString()), 23));
    c->addWidget(receiptText(QStringLiteral("Огноо : ") + sale.date.value_or(QString()), 23));
    dottedRule(c);
    {
        auto* heads = new QHBoxLayout;
        heads->addWidget(receiptText(QStringLiteral("Нэр/Төрөл"), 23), 1);
        heads->addWidget(receiptText(QStringLiteral("Нэгж/Үнэ"), 23, Qt::AlignHCenter), 1);
        heads->addWidget(receiptText(QStringLiteral("Нийт үнэ"), 23, Qt::AlignRight), 1);
        c->addLayout(heads);
    }
    dottedRule(c);
    // Only lines flagged as promotion lines stay off the paper; an absent flag is a sold line.
    QList<LinesModel> printedLines;
    // A sale without lines is read as an empty list, so the rest of the receipt is still built.
    for (const LinesModel& line : sale.lines.value_or(QList<LinesModel>()))
        if (line.isPromotionItem != true)
            printedLines.append(line);
    c->addWidget(buildTransactionItemRows(printedLines, QStringLiteral("80")));
    dottedRule(c);
    receiptRow(c, QStringLiteral("НӨАТ-гүй дүн : "), Format::formatNum(sale.totalNoTax.value_or(0)));
    receiptRow(c, QStringLiteral("НӨАТ : "), Format::formatNum(sale.totalVat.value_or(0)));
    receiptRow(c, QStringLiteral("НХАТ : "), Format::formatNum(sale.totalCapitalTax.value_or(0)));
    receiptRow(c, QStringLiteral("Буцаасан дүн: "), QirUtils::currency(sale.total));
    // An absent amount counts as 0 here, so absent and zero both leave the row out: with 5000 in
    // cash and no card amount, only the cash row appears.
    if (sale.cashPaid.value_or(0) > 0)
        receiptRow(c, QStringLiteral("Бэлнээр: "), QirUtils::currency(sale.cashPaid));
    if (sale.cardPaid.value_or(0) > 0)
        receiptRow(c, QStringLiteral("Бэлэн бус: "), QirUtils::currency(sale.cardPaid));
    if (sale.loanPaid.value_or(0) > 0)
        receiptRow(c, QStringLiteral("Зээлээр: "), Format::formatNum(sale.loanPaid));
    if (sale.bonusPaid.value_or(0) > 0)
        receiptRow(c, QStringLiteral("Бонус: "), QirUtils::currency(sale.bonusPaid));
    if (sale.change.value_or(0) > 0)
        receiptRow(c, QStringLiteral("Хариулт : "), QirUtils::currency(sale.change));
    dottedRule(c, QLatin1Char('-'), 40);
    return page;
}

} // namespace zarv
