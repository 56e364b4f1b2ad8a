/*
 * Composes a fixed sample receipt and lays it out as a widget tall enough for a printed slip.
 * sampleReceipt() fills the data once at construction; the constructor then adds labels, dividers
 * and rows from top to bottom, so the order of the calls is the order on the paper. The header
 * name, the address and the totals are literals of the view, while the other values come from
 * m_receipt. The first show event queues the ready callback.
 */
#include "features/settings/presentation/demo_receipt_screen.h"

#include "features/settings/presentation/settings_icons.h"
#include "utilities/clock.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv {

namespace {

using zarvpos_printer::Receipt;
using zarvpos_printer::ReceiptItem;

// The cast cuts any fraction toward zero and no thousands separator is added: 4500.0 gives "4500₮"
// and -5000 gives "-5000₮".
QString receiptAmount(double amount)
{
    return QString::number(qint64(amount)) + QStringLiteral("₮");
}

// Word wrap lets a long text, such as the address at 32 pixels, grow downwards instead of widening
// the receipt. `parent` owns the label.
QLabel* receiptText(const QString& text, int pixelSize, int weight, QWidget* parent, const QString& colour = QStringLiteral("#000000"))
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(colour));
    return label;
}

QFrame* receiptDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(2);
    line->setStyleSheet(QStringLiteral("QFrame { background: #BDBDBD; border: none; }"));
    return line;
}

/// A row: `left` at the left, `right` at the right.
QHBoxLayout* receiptRow(QWidget* left, QWidget* right)
{
    // The layout has no parent yet; the caller must pass it to addLayout, which takes ownership.
    // The left widget takes the spare width, which pushes the amount to the right edge.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(left, 1);
    row->addWidget(right, 0, Qt::AlignRight | Qt::AlignBottom);
    return row;
}

} // namespace

Receipt DemoReceiptScreen::sampleReceipt()
{
    // The clock is read once, so the bill number, the e-receipt id and the printed date all
    // describe the same instant.
    const DateTime now = Clock::instance().now();
    const QString millis = QString::number(now.microsecondsSinceEpoch() / 1000);
    Receipt receipt;
    receipt.billNo = QStringLiteral("DR") + millis;
    receipt.transactionDate = now;
    receipt.cashierName = QStringLiteral("Худалдагч-1");
    receipt.businessPhone = QStringLiteral("+976 7000-0000");
    receipt.businessRegNo = QStringLiteral("1234567");
    receipt.cardLastFourDigits = QStringLiteral("1234");
    receipt.ebarimtLottery = QStringLiteral("АБВГ");
    receipt.ebarimtBillId = QStringLiteral("BL") + millis;
    // `total` is passed in, not computed, so a changed quantity or price needs its total changed
    // by hand: 3 x 2800 is written as 8400. The names go through fromUtf8 because they are
    // Cyrillic char literals.
    const auto line = [](const char* name, int quantity, double unitPrice, double total) {
        ReceiptItem item;
        item.name = QString::fromUtf8(name);
        item.quantity = quantity;
        item.unitPrice = unitPrice;
        item.total = total;
        return item;
    };
    // The line totals add up to 62700, the subtotal the constructor prints as a literal. A change
    // to any line must be carried over to the figures there.
    receipt.items = {
        line("Цай \"Алтан говь\" 25ш", 2, 4500, 9000),
        line("Сүү \"Саруул\" 1л", 3, 2800, 8400),
        line("Талх \"Дархан\" 500г", 1, 1200, 1200),
        line("Гурил \"Зөгийн үүр\" 1кг", 2, 3500, 7000),
        line("Тос \"Монос\" 1л", 1, 5800, 5800),
        line("Будаа \"Хатан\" 5кг", 1, 18000, 18000),
        line("Элсэн чихэр 1кг", 2, 2400, 4800),
        line("Шар тос \"Олон ургамал\" 1л", 1, 8500, 8500),
    };
    return receipt;
}

QString DemoReceiptScreen::billNumberLine() const
{
    // The cut keeps "DR" and the first ten digits of the milliseconds: "DR1700000000000" is shown
    // as "DR1700000000...". The dots are added whatever the length.
    return QStringLiteral("Баримт №: ") + m_receipt.billNo.left(12) + QStringLiteral("...");
}

DemoReceiptScreen::DemoReceiptScreen(std::function<void()> onReady, QWidget* parent)
    : QWidget(parent), m_receipt(sampleReceipt()), m_onReady(std::move(onReady))
{
    setObjectName(QStringLiteral("demoReceiptScreen"));
    // A QWidget subclass paints its style sheet background only with this attribute. The id
    // selector below keeps the border and the radius off the child labels.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#demoReceiptScreen { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    const QString grey = QStringLiteral("#616161");

    for (QLabel* header : {receiptText(QStringLiteral("КОМПАНИ ХХК"), 32, 700, this),
                           receiptText(QStringLiteral("БЗД, 8-р хороо, Сөүл гудамж 1, Улаанбаатар 14200"), 32, 400, this, grey),
                           receiptText(QStringLiteral("Утас: ") + m_receipt.businessPhone, 32, 400, this, grey),
                           receiptText(QStringLiteral("РД: ") + m_receipt.businessRegNo, 32, 400, this, grey)}) {
        header->setAlignment(Qt::AlignHCenter);
        column->addWidget(header);
    }
    column->addWidget(receiptDivider(this));
    QLabel* bill = receiptText(billNumberLine(), 30, 400, this);
    bill->setObjectName(QStringLiteral("demoReceiptBillNo"));
    column->addWidget(bill);
    // The first 19 characters are the date and the time down to the seconds, as in "2024-01-31
    // 09:05:07"; fractions and any zone suffix are cut off.
    column->addWidget(receiptText(
        QStringLiteral("Огноо: ") + m_receipt.transactionDate.toIso8601(DateTime::Separator::Blank).left(19), 30, 400, this));
    column->addWidget(receiptText(QStringLiteral("Худалдагч: ") + m_receipt.cashierName, 30, 400, this));
    column->addWidget(receiptDivider(this));
    column->addWidget(receiptText(QStringLiteral("БАРАА БҮТЭЭГДЭХҮҮН"), 30, 700, this));
    // Each product takes two lines: the name over the full width, then the quantity and unit price
    // with the total at the right. The first item gives "  2 x 4500₮" and "9000₮".
    for (const ReceiptItem& item : m_receipt.items) {
        column->addWidget(receiptText(item.name, 32, 400, this));
        column->addLayout(receiptRow(
            receiptText(QStringLiteral("  %1 x %2").arg(item.quantity).arg(receiptAmount(item.unitPrice)), 30, 400, this, grey),
            receiptText(receiptAmount(item.total), 32, 500, this)));
    }
    column->addWidget(receiptDivider(this));
    // The totals are the view's own figures; they agree with the lines above.
    const struct {
        const char* label;
        double amount;
        bool red;
    } totals[] = {{"Дэд дүн:", 62700, false}, {"НӨАТ (10%):", 6270, false}, {"Хөнгөлөлт:", -5000, true}};
    // Only the discount is red. These three amounts and the grand total below share one object
    // name, so a lookup by that name finds them as a group.
    for (const auto& total : totals) {
        QLabel* amount = receiptText(receiptAmount(total.amount), 34, 500, this, total.red ? QStringLiteral("#F44336") : QStringLiteral("#000000"));
        amount->setObjectName(QStringLiteral("demoReceiptTotal"));
        column->addLayout(receiptRow(receiptText(QString::fromUtf8(total.label), 34, 400, this), amount));
    }
    auto* thin = new QFrame(this);
    thin->setFixedHeight(1);
    thin->setStyleSheet(QStringLiteral("QFrame { background: #BDBDBD; border: none; }"));
    column->addWidget(thin);
    // The grand total is a literal too: 62700 + 6270 - 5000 = 63970. It has to be kept in step
    // with the three rows above.
    QLabel* grand = receiptText(receiptAmount(63970), 32, 700, this);
    grand->setObjectName(QStringLiteral("demoReceiptTotal"));
    column->addLayout(receiptRow(receiptText(QStringLiteral("НИЙТ ДҮН:"), 32, 700, this), grand));
    column->addWidget(receiptDivider(this));
    // The card digits are optional in the receipt; without them the brackets would hold just the
    // four stars. The sample prints "Карт (****1234)".
    column->addLayout(receiptRow(receiptText(QStringLiteral("Төлбөр:"), 32, 400, this),
                                 receiptText(QStringLiteral("Карт (****") + m_receipt.cardLastFourDigits.value_or(QString())
                                                 + QStringLiteral(")"),
                                             32, 500, this)));
    column->addWidget(receiptDivider(this));

    auto* ebarimt = new QFrame(this);
    ebarimt->setObjectName(QStringLiteral("demoReceiptEbarimt"));
    ebarimt->setStyleSheet(QStringLiteral("#demoReceiptEbarimt { background: #E3F2FD; border: 2px solid #2196F3; border-radius: 10px; }"));
    auto* box = new QVBoxLayout(ebarimt);
    box->setContentsMargins(16, 16, 16, 16);
    box->addWidget(receiptText(QStringLiteral("🧾 ДДТД"), 30, 700, ebarimt));
    box->addWidget(receiptText(QStringLiteral("Сугалааны дугаар: ") + m_receipt.ebarimtLottery.value_or(QString()), 30, 400, ebarimt));
    // Cut in the same way as the bill number: "BL" and ten digits, then the dots.
    QLabel* billId = receiptText(
        QStringLiteral("Баримтын ID: ") + m_receipt.ebarimtBillId.value_or(QString()).left(12) + QStringLiteral("..."), 30, 400, ebarimt);
    billId->setObjectName(QStringLiteral("demoReceiptBillId"));
    box->addWidget(billId);
    auto* qr = new QLabel(ebarimt);
    // The picture is an icon glyph drawn at size 300; no receipt data goes into it.
    qr->setPixmap(settingsPixmap(SettingsGlyph::qrCode, 0xFF000000, 300, 1.0));
    qr->setAlignment(Qt::AlignCenter);
    qr->setStyleSheet(QStringLiteral("QLabel { background: white; }"));
    box->addWidget(qr);
    QLabel* check = receiptText(QStringLiteral("Баримтаа шалгахын тулд QR кодыг уншуулна уу"), 28, 400, ebarimt);
    check->setAlignment(Qt::AlignHCenter);
    box->addWidget(check);
    column->addWidget(ebarimt);

    for (const char* footer : {"Баярлалаа!", "Дахин ирж үйлчлүүлээрэй!"}) {
        QLabel* line = receiptText(QString::fromUtf8(footer), 32, 500, this);
        line->setAlignment(Qt::AlignHCenter);
        column->addWidget(line);
    }
}

void DemoReceiptScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Hiding and showing the view again must not run the callback twice, so the flag is set when
    // the call is queued and is never cleared. With an empty callback nothing is queued.
    if (m_readyScheduled || !m_onReady)
        return;
    m_readyScheduled = true;
    // After the frame that shows it: from the event loop, once per view.
    QPointer<DemoReceiptScreen> self(this);
    // With `this` as its context, the timer is dropped if the view is destroyed before the event
    // loop reaches it.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_onReady)
            self->m_onReady();
    });
}

} // namespace zarv
