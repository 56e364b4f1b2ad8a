/*
 * Builds the paper versions of a sale as widget pages and prints them from off screen. A reprint
 * first reports busy and lets one turn of the event loop pass. It then builds its page from the
 * record, hands the page over to be shown off screen, settled and printed, and ends by clearing
 * busy and showing a toast. The receipt and the organisation copy share the same small row and
 * rule builders, so both have one width and look. The services are looked up at the moment of use,
 * and the settling wait is one value shared by all prints.
 */
#include "features/transactions/presentation/transaction_receipts.h"

#include "features/transactions/transactions_feature.h"

#include "backend/domain/pos_service.h"
#include "backend/domain/user_service.h"
#include "backend/printing/printer_service_wrapper.h"
#include "backend/services/user_prompts.h"
#include "foundation/log/log_service.h"
#include "foundation/log/shown_failure.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/one_line_label.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/qir_utils.h"
#include "utilities/secret_mask.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <qcorotimer.h>

#include <exception>
#include <memory>

namespace zarv {

namespace {

// Page width in pixels, the same for every paper size; the paper size only changes the font sizes.
constexpr int kWidth = 586;
constexpr int kOffScreenX = -5000;

/// A printed text: a QLabel, or a OneLineLabel for a text that may be cut.
template <typename Label = QLabel>
Label* printed(const QString& text, int size, QFont::Weight weight = QFont::DemiBold, Qt::Alignment align = Qt::AlignLeft)
{
    // Made without a parent: the layout that takes the label in gives it one, and with it an
    // owner.
    auto* label = new Label(text);
    QFont font = label->font();
    font.setPixelSize(size);
    font.setWeight(weight);
    label->setFont(font);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color:black"));
    return label;
}

// Adds a line with `left` at the left edge and `right` at the right one. A null `right` leaves the
// left text alone on the line, while an empty but non-null one still takes a label and the 12 px
// gap.
void row(QVBoxLayout* column, const QString& left, const QString& right, int size, QFont::Weight weight = QFont::DemiBold, int indent = 0)
{
    auto* line = new QHBoxLayout;
    line->setContentsMargins(indent, 0, 0, 0);
    line->setSpacing(12);
    // The left text gives way to the right one, cut with an ellipsis (a long shop name).
    auto* leftLabel = printed<OneLineLabel>(left, size, weight);
    // Ignored makes the layout disregard the text's own width, so a long name shrinks to what the
    // right text leaves instead of pushing it off the fixed-width page.
    leftLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(leftLabel, 1);
    if (!right.isNull())
        line->addWidget(printed(right, size, weight, Qt::AlignRight));
    column->addLayout(line);
}

// Adds a dashed rule. The 120 dashes are meant to overrun the page: with the Ignored policy their
// width counts for nothing in the layout, and the label cuts them at its edge.
void dotted(QVBoxLayout* column)
{
    QLabel* line = printed(QString(120, QLatin1Char('-')), 16, QFont::Normal);
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(line);
}

// Adds a solid black bar, 4 px high, across the column.
void thick(QVBoxLayout* column)
{
    auto* line = new QWidget;
    line->setFixedHeight(4);
    line->setStyleSheet(QStringLiteral("background:black"));
    column->addWidget(line);
}

// Makes an empty white page and points `column` at its layout. The page has no parent, so the
// caller owns it; whatever is added to `column` is deleted along with the page.
QWidget* page(QVBoxLayout*& column)
{
    auto* out = new QWidget;
    out->setFixedWidth(kWidth);
    out->setAutoFillBackground(true);
    out->setStyleSheet(QStringLiteral("background:white"));
    column = new QVBoxLayout(out);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    return out;
}

/// One item row of a receipt: name, quantity × unit price, total; the discount below it.
void addItemRow(QVBoxLayout* c, const LinesModel& line, const ReceiptStyle& style)
{
    // All three parts have stretch 1, so they share the width evenly and line up with the column
    // heads of the receipt, which are stretched the same way.
    auto* item = new QHBoxLayout;
    item->addWidget(printed(line.name.value_or(QString()), style.items), 1);
    item->addWidget(printed(QirUtils::quantity(line.quantity) + QStringLiteral(" * ") + QirUtils::currency(line.unitPriceUnDiscounted),
                            style.items, QFont::DemiBold, Qt::AlignRight),
                    1);
    item->addWidget(printed(QirUtils::currency(line.totalPriceUndiscounted), style.items, QFont::DemiBold, Qt::AlignRight), 1);
    c->addLayout(item);
    // A missing, zero or negative discount adds no second line.
    if (line.discountAmount.value_or(0) > 0) {
        QLabel* off = printed(QStringLiteral("Хямдрал: -") + QirUtils::currency(line.discountAmount), 19, QFont::Bold, Qt::AlignRight);
        QFont font = off->font();
        font.setItalic(true);
        off->setFont(font);
        c->addWidget(off);
    }
}

// Finds the first payment line with a non-empty trace number, or null when there is none. The
// pointer leads into `record`, so it is valid only while that record lives unchanged.
const PaymentLinesModel* cardLineOf(const TransactionSyncHiveModel& record)
{
    if (!record.paymentLines)
        return nullptr;
    for (const PaymentLinesModel& line : *record.paymentLines)
        if (line.traceNo && !line.traceNo->isEmpty())
            return &line;
    return nullptr;
}

// Shows the outcome to the user; without a prompts service the message is dropped silently.
void toast(bool ok, const QString& message)
{
    if (auto prompts = getIt.find<UserPrompts>())
        ok ? prompts->showSuccess(message) : prompts->showError(message);
}

/// One turn of the event loop: a printed page is built apart from the work that asked for it
/// (a return prints from inside its reply), once the screen has taken that in and painted.
QCoro::Task<> laterTurn()
{
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
}

/// Shows `layout` off screen, lets it settle, prints it on the main printer, removes it.
QCoro::Task<bool> printOffScreen(std::unique_ptr<QWidget> layout, QString billNo)
{
    // Comes before show(), since changing the flags of a visible widget hides it.
    layout->setWindowFlag(Qt::Tool);
    layout->setAttribute(Qt::WA_DontShowOnScreen);
    layout->move(kOffScreenX, 0);
    // The width is fixed, so this takes the height from the rows and the whole page is there to be
    // printed.
    layout->adjustSize();
    layout->show();
    // A wait of zero skips the timer altogether, so the page is printed without another turn of
    // the event loop.
    if (receiptSettlingWait().count() > 0) {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(receiptSettlingWait());
        co_await wait;
    }
    auto printer = getIt.find<PrinterServiceWrapper>();
    // The exception reaches the caller at its co_await, where both reprints turn it into an error
    // toast.
    if (!printer)
        throw std::runtime_error("no printer service");
    // The printer gets only a guarded pointer. The page stays owned by this coroutine, which keeps
    // it alive until the print has ended and deletes it on return or on a throw.
    const bool ok = co_await printer->printImage(QPointer<QWidget>(layout.get()), billNo);
    co_return ok;
}

} // namespace

// Only the exact text "48" picks the larger sizes; "60", "72", "80" and any other text share the
// smaller ones.
ReceiptStyle receiptStyleFor(const QString& paperSize)
{
    return paperSize == QStringLiteral("48") ? ReceiptStyle{28, 26, 32} : ReceiptStyle{22, 20, 26};
}

// Takes the record's card number, or the card line's masked one when the record has none or an
// empty one. A text of 12 or more digits and spaces counts as a whole number: "1234 5678 9012
// 3456" loses its spaces and goes through maskCardNumber as 16 digits. "1234********3456" holds
// other characters and is returned as it is.
QString merchantCopyCardNumber(const TransactionSyncHiveModel& record, const PaymentLinesModel& cardLine)
{
    const QString number = record.cardNo && !record.cardNo->isEmpty() ? *record.cardNo : cardLine.maskedPan.value_or(QString());
    // Only a masked number ever goes on paper.
    static const QRegularExpression whole(QStringLiteral("^[0-9 ]{12,}$"));
    return whole.match(number).hasMatch() ? maskCardNumber(QString(number).remove(QLatin1Char(' '))) : number;
}

// Builds the item rows alone, without a page around them. Promotion items are listed here too,
// unlike on the receipt. The widget has no parent, so the caller owns it.
QWidget* buildTransactionItemRows(const QList<LinesModel>& lines, const QString& paperSize)
{
    const ReceiptStyle style = receiptStyleFor(paperSize);
    auto* out = new QWidget;
    out->setObjectName(QStringLiteral("transactionItemRows"));
    auto* c = new QVBoxLayout(out);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(2);
    for (const LinesModel& line : lines)
        addItemRow(c, line, style);
    return out;
}

// Builds the sale's receipt, or its return slip when `isReturn` is set, which changes only the
// heading and the label of the total. Missing shop data or record texts leave their places blank
// rather than stopping the print. The caller owns the page.
QWidget* buildReceiptLayout(const TransactionSyncHiveModel& r, const std::optional<InfoModel>& info, const QString& cashier,
                            const QString& paperSize, bool isReturn)
{
    const ReceiptStyle style = receiptStyleFor(paperSize);
    QVBoxLayout* c = nullptr;
    QWidget* out = page(c);
    out->setObjectName(QStringLiteral("receiptLayout"));
    c->addWidget(printed(isReturn ? QStringLiteral("БУЦААЛТЫН ГҮЙЛГЭЭ") : QStringLiteral("ДАХИН ХЭВЛЭСЭН\nБОРЛУУЛАЛТЫН ГҮЙЛГЭЭ"), style.text,
                         QFont::DemiBold, Qt::AlignHCenter));
    row(c, QStringLiteral("ТТНэр : ") + (info ? info->companyName : QString()), QStringLiteral("ТТД : ") + r.tin.value_or(QString()), style.text);
    row(c, QStringLiteral("Дэлгүүрийн нэр : ") + (info ? info->shopName : QString()), QStringLiteral("ПОС № : ") + (info ? info->serial : QString()),
        style.text);
    row(c, QStringLiteral("Баримтын дугаар : ") + r.billNo.value_or(QString()), QStringLiteral("Худалдагч : ") + cashier, style.text);
    row(c, QStringLiteral("Огноо : ") + r.date.value_or(QString()), QString(), style.text);
    row(c, QStringLiteral("ДДТД : ") + r.billId.value_or(QString()), QString(), style.text);
    dotted(c);
    {
        auto* heads = new QHBoxLayout;
        heads->addWidget(printed(QStringLiteral("Барааны нэр/Төрөл"), style.text), 1);
        heads->addWidget(printed(QStringLiteral("Нэгж/Үнэ"), style.text, QFont::DemiBold, Qt::AlignHCenter), 1);
        heads->addWidget(printed(QStringLiteral("Нийт үнэ"), style.text, QFont::DemiBold, Qt::AlignRight), 1);
        c->addLayout(heads);
    }
    dotted(c);
    double gross = 0;
    double discount = 0;
    // Promotion items count in both sums but get no row. With a line of 5000 discounted by 500 and
    // a promotion item of 1000 discounted by 1000, one row is printed, the gross is 6000 and the
    // discount 1500.
    for (const LinesModel& line : r.lines.value_or(QList<LinesModel>())) {
        gross += line.totalPriceUndiscounted.value_or(0);
        discount += line.discountAmount.value_or(0);
        if (line.isPromotionItem.value_or(false))
            continue;
        addItemRow(c, line, style);
    }
    dotted(c);
    row(c, QStringLiteral("Нийт үнэ :"), QirUtils::currency(gross), style.text);
    row(c, QStringLiteral("НӨАТ-гүй дүн :"), QirUtils::currency(r.totalNoTax), style.text);
    row(c, QStringLiteral("НӨАТ(10%) :"), QirUtils::currency(r.totalVat), style.text);
    row(c, QStringLiteral("НХАТ(2%) :"), QirUtils::currency(r.totalCapitalTax), style.text);
    if (discount > 0)
        row(c, QStringLiteral("Нийт хямдрал :"), QirUtils::currency(discount), style.text);
    // The total is the record's own figure; it is not worked out from the two sums above.
    row(c, isReturn ? QStringLiteral("Буцаасан дүн :") : QStringLiteral("Төлөх дүн :"), QirUtils::currency(r.total), style.text);
    dotted(c);
    if (r.cashPaid.value_or(0) > 0)
        row(c, QStringLiteral("Бэлнээр :"), QirUtils::currency(r.cashPaid), style.text);
    if (r.cardPaid.value_or(0) > 0)
        row(c, QStringLiteral("Бэлэн бус :"), QirUtils::currency(r.cardPaid), style.text);
    // One indented row for each payment line that names a bank, whatever the non-cash amount
    // above; lines without a bank name are passed over.
    for (const PaymentLinesModel& line : r.paymentLines.value_or(QList<PaymentLinesModel>()))
        if (line.bankName)
            row(c, *line.bankName, QirUtils::currency(line.amount), style.text, QFont::DemiBold, 24);
    if (r.loanPaid.value_or(0) > 0)
        row(c, QStringLiteral("Зээлээр :"), Format::formatNum(r.loanPaid), style.text);
    if (r.bonusPaid.value_or(0) > 0)
        row(c, QStringLiteral("Бонус :"), QirUtils::currency(r.bonusPaid), style.text);
    if (r.change.value_or(0) > 0)
        row(c, QStringLiteral("Хариулт :"), QirUtils::currency(r.change), style.text);
    dotted(c);
    return out;
}

// Builds the organisation's copy of a card return, or gives null when no payment line has a trace
// number, so callers must check. The terminal, approval, trace and RRN values all come from the
// first such line. The caller owns the page.
QWidget* buildMerchantCopyLayout(const TransactionSyncHiveModel& r, const QString& paperSize, const DateTime& now)
{
    const PaymentLinesModel* card = cardLineOf(r);
    if (!card)
        return nullptr;
    const ReceiptStyle style = receiptStyleFor(paperSize);
    QVBoxLayout* c = nullptr;
    QWidget* out = page(c);
    out->setObjectName(QStringLiteral("merchantCopyLayout"));
    thick(c);
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("merchantLogo"));
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap image(QStringLiteral(":/assets/images/khanbank_logo2.png"));
    if (!image.isNull())
        logo->setPixmap(image.scaledToHeight(100, Qt::SmoothTransformation));
    // The height is held even when the image can't be loaded, so the rest of the copy keeps its
    // place.
    logo->setFixedHeight(100);
    c->addWidget(logo);
    c->addWidget(printed(QStringLiteral("Буцаалтын гүйлгээ"), 22, QFont::DemiBold, Qt::AlignHCenter));
    dotted(c);
    // `now` is printed only when the record has no date of its own.
    row(c, QStringLiteral("Огноо :"), r.date ? *r.date : Format::format(now), style.text);
    row(c, QStringLiteral("Терминал :"), card->terminalId.value_or(QString()), style.text);
    row(c, QStringLiteral("Мерчанд/Д :"), r.merchantId.value_or(QString()), style.text);
    row(c, QStringLiteral("Карт :"), merchantCopyCardNumber(r, *card), style.text);
    row(c, QStringLiteral("З/КОД :"), card->approvalCode.value_or(QString()), style.text);
    row(c, QStringLiteral("TraceNo :"), card->traceNo.value_or(QString()), style.text);
    row(c, QStringLiteral("RRN :"), card->refNo.value_or(QString()), style.text);
    c->addSpacing(style.text);
    dotted(c);
    // The amount is the record's whole card payment, not that of the chosen card line, and its
    // size is the same on every paper.
    row(c, QStringLiteral("ДҮН :"), QirUtils::currency(r.cardPaid), 40, QFont::ExtraBold);
    dotted(c);
    c->addWidget(printed(QStringLiteral("MERCHANT COPY"), style.heading, QFont::Bold, Qt::AlignHCenter));
    thick(c);
    return out;
}

// Asks the printer service for the main paper size and gives it as the text receiptStyleFor
// expects. "80" stands when there is no service, no configuration or a standard exception, so a
// failed lookup still lets a receipt be built.
QCoro::Task<QString> loadMainPaperSize()
{
    QString size = QStringLiteral("80");
    try {
        if (auto printer = getIt.find<PrinterServiceWrapper>()) {
            const std::optional<zarvpos_printer::PrinterConfig> config = co_await printer->getConfiguration();
            if (config) {
                switch (config->mainPaperSize.value()) {
                case zarvpos_printer::PaperSize::mm48: size = QStringLiteral("48"); break;
                case zarvpos_printer::PaperSize::mm60: size = QStringLiteral("60"); break;
                case zarvpos_printer::PaperSize::mm72: size = QStringLiteral("72"); break;
                case zarvpos_printer::PaperSize::mm80: size = QStringLiteral("80"); break;
                }
            }
        }
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[Reprint] the paper size stays 80: ") + QString::fromUtf8(error.what()));
    }
    co_return size;
}

// Returns a reference to the one shared wait, so assigning to it changes every later print; it
// starts at 500 ms, and zero turns the wait off.
std::chrono::milliseconds& receiptSettlingWait()
{
    static std::chrono::milliseconds wait{500};
    return wait;
}

// The parameters are taken by value because the coroutine outlives the call: its own copies are
// still there after each wait, even if the caller's record has gone. The result is true only when
// the printer reported success.
QCoro::Task<bool> rePrintTransaction(TransactionSyncHiveModel record, bool isReturn, QString paperSize, std::function<void(bool)> setBusy)
{
    const auto busy = [&setBusy](bool on) {
        if (setBusy)
            setBusy(on);
    };
    // A QCoro task runs at once up to its first wait, so the caller's busy state is set before the
    // call returns and can be painted during the turn that follows.
    busy(true);
    co_await laterTurn();
    std::unique_ptr<QWidget> layout;
    // Building and printing are guarded apart, since their failures are reported differently; a
    // page that could not be built never reaches the printer.
    try {
        auto pos = getIt.find<PosService>();
        auto users = getIt.find<UserService>();
        const std::optional<UserModel> user = users ? users->currentUser() : std::nullopt;
        layout.reset(buildReceiptLayout(record, pos ? pos->posInfo() : std::nullopt, user ? user->name.value_or(QString()) : QString(),
                                        paperSize, isReturn));
    } catch (...) {
        busy(false);
        toast(false, shownFailure(QStringLiteral("[TransactionReceipts] the receipt was not printed"), QStringLiteral("Хэвлэхэд алдаа гарлаа")));
        co_return false;
    }
    bool ok = false;
    try {
        // The page is handed over for good and is already deleted when the result arrives;
        // `layout` is empty from here on.
        ok = co_await printOffScreen(std::move(layout), record.billNo.value_or(QString()));
    } catch (const std::exception& error) {
        logError(QStringLiteral("[Reprint] bill %1: %2").arg(record.billNo.value_or(QString()), QString::fromUtf8(error.what())));
        ok = false;
    }
    busy(false);
    toast(ok, ok ? QStringLiteral("Баримт амжилттай хэвлэгдлээ") : QStringLiteral("Баримт хэвлэхэд алдаа гарлаа"));
    co_return ok;
}

// Works as rePrintTransaction does, but with a single guard around both building and printing.
QCoro::Task<bool> rePrintMerchantCopy(TransactionSyncHiveModel record, QString paperSize, std::function<void(bool)> setBusy)
{
    const auto busy = [&setBusy](bool on) {
        if (setBusy)
            setBusy(on);
    };
    busy(true);
    co_await laterTurn();
    try {
        std::unique_ptr<QWidget> layout(buildMerchantCopyLayout(record, paperSize, Clock::instance().now()));
        // A sale without a card line has no such copy: the result is false and no toast is shown,
        // so the caller can't tell it from a failed print by the result alone.
        if (!layout) {
            busy(false);
            co_return false;
        }
        const bool ok = co_await printOffScreen(std::move(layout), record.billNo.value_or(QString()));
        busy(false);
        toast(ok, ok ? QStringLiteral("Байгууллагын хувь амжилттай хэвлэгдлээ") : QStringLiteral("Байгууллагын хувь хэвлэхэд алдаа гарлаа"));
        co_return ok;
    } catch (...) {
        busy(false);
        toast(false, shownFailure(QStringLiteral("[TransactionReceipts] the organisation copy was not printed"),
                                  QStringLiteral("Байгууллагын хувь хэвлэхэд алдаа гарлаа")));
        co_return false;
    }
}

} // namespace zarv
