/*
 * Prints the paper that belongs to a sale by laying widgets out off screen and handing them to the
 * printer as images. printOwedReceipts goes through receipts still owed, rebuilds each one, prints
 * it with printReceipt and forgets it only after success. afterPrint follows a printed receipt
 * with the optional customer copy, the merchant copy of a card payment and the cash drawer, in
 * that order. Layouts are held through QPointer across waits, because their host window may delete
 * them meanwhile.
 */
#include "features/payments/presentation/sale_receipt_print.h"

#include "backend/printing/printer_service_exception.h"
#include "backend/domain/user_service.h"
#include "backend/state/settings_notifier.h"
#include "backend/storage/storage_service.h"
#include "backend/upload/sale_steps.h"
#include "backend/upload/txn_notifier.h"
#include "features/payments/domain/sale_completion_hooks.h"
#include "features/printing/printing_feature.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "utilities/app_paths.h"
#include "utilities/clock.h"
#include "utilities/format.h"
#include "utilities/qir_utils.h"
#include "utilities/secret_mask.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <memory>

namespace zarv {

namespace {

constexpr int kOffscreenLeft = -5000;

QString exceptionText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

/// Where the copies are laid out: the main window, 5000 left of its screens; a window of
/// their own (never shown on screen) without one.
QWidget* offscreenHost()
{
    if (const auto dialogs = getIt.find<DialogService>(); dialogs && dialogs->window())
        return dialogs->window();
    return nullptr;
}

/// Lays `layout` out off screen at the copies' width, shown so that it renders.
void placeOffscreen(QWidget* layout)
{
    layout->setFixedWidth(kCopyWidth);
    layout->adjustSize();
    // Without a parent the layout is a window of its own, and this attribute lets it be shown and
    // rendered without appearing to the user.
    if (!layout->parentWidget())
        layout->setAttribute(Qt::WA_DontShowOnScreen);
    layout->move(kOffscreenLeft, 0);
    layout->show();
    // Sized again because showing a widget applies its style and fonts, which can change the
    // height it needs.
    layout->adjustSize();
}

/// Prints an off-screen layout after `wait` and removes it; failures are logged only.
QCoro::Task<> printCopy(QWidget* layout, std::chrono::milliseconds wait, QString what)
{
    // The host window may be destroyed during the wait and take the layout with it. The pointer is
    // then null, and the delete at the end does nothing.
    QPointer<QWidget> copy(layout);
    try {
        placeOffscreen(layout);
        co_await sleepFor(wait);
        const std::shared_ptr<PaymentPrinter> printer = paymentPrinter();
        if (!co_await printer->printImage(copy, std::nullopt))
            logWarning(QStringLiteral("[SaleReceiptPrint] the %1 did not print").arg(what));
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[SaleReceiptPrint] the %1 failed: %2").arg(what, exceptionText(error)));
    }
    delete copy.data();
}

QFrame* divider(QWidget* parent, int thickness)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(thickness);
    line->setStyleSheet(QStringLiteral("background: black;"));
    return line;
}

QLabel* dotted(QWidget* parent)
{
    auto* line = new QLabel(QString(64, QLatin1Char('-')), parent);
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(QStringLiteral("color: black;"));
    return line;
}

QString text(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

} // namespace

// Returns how many receipts printed. Receipts are handled one after another, and one that fails
// does not stop the next.
QCoro::Task<int> SaleReceiptPrint::printOwedReceipts(ProviderScope& scope)
{
    constexpr std::chrono::milliseconds kLayoutWait{5000};
    constexpr std::chrono::milliseconds kLayoutPoll{20};
    int printed = 0;
    const auto storage = getIt.find<StorageService>();
    for (TransactionSyncModel sale : owedReceipts::all()) {
        const QString bill = sale.billNo.value_or(QString());
        // Owed from the sale's first write, before the upload gave it its printed form: the
        // sale's time and its seller's name as the receipt shows them.
        bool epoch = false;
        // A date made only of digits is read as seconds: "1700000000" becomes 1700000000000 ms and
        // is then formatted. A date that is already formatted does not parse as a number and stays
        // as it is.
        const qint64 seconds = sale.date.value_or(QString()).toLongLong(&epoch);
        if (epoch)
            sale.date = Format::format(DateTime::fromMillisecondsSinceEpoch(seconds * 1000));
        // The field holds the seller's key at this point. It stays unchanged when no user matches
        // or the matching user has no name.
        if (const auto users = getIt.find<UserService>(); users && sale.inventoryPosUser)
            for (const UserModel& user : users->getUsers())
                if (user.pk == sale.inventoryPosUser && user.name)
                    sale.inventoryPosUser = user.name;
        if (!storage || !isBillStoredAsSale(*storage, bill)) {
            logWarning(QStringLiteral("[SaleReceiptPrint] the owed receipt of bill %1 has no stored sale; it is dropped").arg(bill));
            // Forgotten rather than kept, or the same bill would come up again on each later run.
            owedReceipts::forget(bill);
            continue;
        }
        logWarning(QStringLiteral("[SaleReceiptPrint] the receipt of bill %1 was owed when the till stopped; it prints now").arg(bill));
        // Shared with both callbacks, which belong to the layout. Having nothing to print also
        // sets the flag, so that case does not wait for the deadline.
        auto ready = std::make_shared<bool>(false);
        PrintBillWidget::Inputs inputs;
        inputs.datas = {sale};
        inputs.onReadyToPrint = [ready](QPointer<QWidget>) { *ready = true; };
        inputs.onNothingToPrint = [ready] { *ready = true; };
        QPointer<QWidget> layout(new PrintBillWidget(scope, std::move(inputs), offscreenHost()));
        layout->setObjectName(QStringLiteral("saleReceipt"));
        placeOffscreen(layout);
        const DateTime deadline = Clock::instance().now() + kLayoutWait;
        // Polls every 20 ms for up to 5000 ms, so about 250 times at most. The wait also ends when
        // the layout is deleted; after the deadline the layout goes to the printer as it stands.
        while (!*ready && layout && Clock::instance().now() < deadline)
            co_await sleepFor(kLayoutPoll);
        bool done = false;
        if (layout) {
            auto printing = printReceipt(layout, {sale});
            done = co_await printing;
        }
        delete layout.data();
        if (!done) {
            logError(QStringLiteral("[SaleReceiptPrint] the owed receipt of bill %1 did not print; it stays owed").arg(bill));
            continue;
        }
        // Done only after the print succeeded: a stop between the two steps can print a receipt
        // twice but does not lose it.
        owedReceipts::forget(bill);
        passSaleStep(SaleStep::receiptPrinted);
        ++printed;
    }
    co_return printed;
}

// Card details alone are not enough: an absent or empty trace number means no merchant copy.
bool SaleReceiptPrint::hasMerchantCopy(const TransactionSyncModel& sale)
{
    return sale.cardTxnInfo && !sale.cardTxnInfo->traceNo.value_or(QString()).isEmpty();
}

// Gives false both when the printer reports failure and when something raises, but only the second
// case shows a toast. printOwedReceipts takes either one as still owed.
QCoro::Task<bool> SaleReceiptPrint::printReceipt(QPointer<QWidget> key, QList<TransactionSyncModel> records)
{
    try {
        const std::optional<QString> billNo = records.isEmpty() ? std::nullopt : records.first().billNo;
        const std::shared_ptr<PaymentPrinter> printer = paymentPrinter();
        co_return co_await printer->printImage(key, billNo);
    } catch (...) {
        const QString shown = shownPrintFailure(std::current_exception(), QStringLiteral("[SaleReceiptPrint] the receipt failed"),
                                                QStringLiteral("Баримт хэвлэхэд алдаа гарлаа. Принтерийн холболтыг шалгана уу."));
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showErrorToastMessage(shown);
    }
    co_return false;
}

// The scope is taken by reference and must outlive the awaited prints. The first record alone
// decides on the merchant copy and the drawer, while the customer copy gets all records.
QCoro::Task<> SaleReceiptPrint::afterPrint(ProviderScope& scope, QList<TransactionSyncModel> records)
{
    if (records.isEmpty())
        co_return;
    const TransactionSyncModel sale = records.first();
    if (scope.read(printCustomerCopyProvider).state()) {
        PrintBillWidget::Inputs inputs;
        inputs.datas = records;
        inputs.isCustomerCopy = true;
        // printCopy logs its failures, so a customer copy that does not print holds back neither
        // the merchant copy nor the drawer.
        co_await printCopy(new PrintBillWidget(scope, std::move(inputs), offscreenHost()), SaleReceiptWaits::kCustomerCopy,
                           QStringLiteral("customer copy"));
    }
    if (hasMerchantCopy(sale))
        co_await printCopy(new MerchantCopyView(sale, offscreenHost()), SaleReceiptWaits::kMerchantCopy,
                           QStringLiteral("merchant copy"));
    // An absent amount counts as 0 and leaves the drawer shut; a mixed payment with any cash part
    // opens it.
    if (sale.cashPaid.value_or(0.0) > 0) {
        // Not awaited by the sale: the drawer's answer only goes to the log.
        auto openDrawer = []() -> QCoro::Task<> {
            try {
                const std::shared_ptr<PaymentPrinter> printer = paymentPrinter();
                co_await printer->openCashbox();
            } catch (const std::exception& error) {
                logWarning(QStringLiteral("[SaleReceiptPrint] the cash drawer did not open: ") + exceptionText(error));
            }
        };
        // The lambda captures nothing, so its coroutine can go on after afterPrint has returned
        // and the lambda object is gone; a capture would dangle there.
        startDetached(openDrawer(), QStringLiteral("[SaleReceiptPrint] cash drawer"));
    }
}

// Builds the slip from top to bottom, so the order of the calls below is the order on paper. Each
// step also appends to m_rows, which thus mirrors the printed rows as text.
MerchantCopyView::MerchantCopyView(const TransactionSyncModel& sale, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("merchantCopy"));
    setAutoFillBackground(true);
    // Black on white is set explicitly, so that a dark theme does not reach the paper; the
    // background is painted only because autoFillBackground is on.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);

    // A sale without card details gets an empty model, so the rows below print their labels with
    // blank values instead of failing.
    const CardTxnInfoModel card = sale.cardTxnInfo.value_or(CardTxnInfoModel{});
    QFont base = font();
    base.setPixelSize(20);
    // Works on a copy of the base font, so a larger or bold row, such as the 26 pixel amount,
    // leaves the later rows at 20.
    const auto centred = [&](const QString& value, int pixelSize, bool bold) {
        auto* label = new QLabel(value, this);
        QFont f = base;
        f.setPixelSize(pixelSize);
        f.setBold(bold);
        label->setFont(f);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
        m_rows.append(value);
    };
    // Label to the left and value to the right, with the stretch between them; in m_rows both
    // become one entry, for example "TraceNo : 123456".
    const auto pair = [&](const QString& label, const QString& value) {
        auto* row = new QHBoxLayout;
        auto* left = new QLabel(label, this);
        auto* right = new QLabel(value, this);
        left->setFont(base);
        right->setFont(base);
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(left);
        row->addStretch(1);
        row->addWidget(right);
        column->addLayout(row);
        m_rows.append(label + QLatin1Char(' ') + value);
    };
    const auto line = [&](bool dots) {
        // The cast gives both branches one pointer type, since QLabel and QFrame rows are chosen
        // in a single expression.
        column->addWidget(dots ? static_cast<QWidget*>(dotted(this)) : divider(this, 2));
        m_rows.append(dots ? QStringLiteral("…") : QStringLiteral("—"));
    };

    line(false);
    auto* logo = new QLabel(this);
    logo->setFixedHeight(100);
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap picture(QDir(AppPaths::assetDir()).filePath(QStringLiteral("assets/images/khanbank_logo2.png")));
    if (!picture.isNull())
        logo->setPixmap(picture.scaledToHeight(100, Qt::SmoothTransformation));
    column->addWidget(logo);
    // Recorded whether or not the picture loaded; the label's fixed height keeps the space in both
    // cases.
    m_rows.append(QStringLiteral("[logo]"));
    centred(QStringLiteral("Худалдан авалт"), 20, false);
    line(true);
    // A sale without a date gets the time of printing.
    pair(QStringLiteral("Огноо :"), sale.date.value_or(Format::format(Clock::instance().now())));
    pair(QStringLiteral("Терминал :"), text(card.terminalId));
    pair(QStringLiteral("Мерчанд/Д :"), text(card.merchantId));
    // Masked before it reaches pair, so neither the label nor m_rows holds the number as stored.
    pair(QStringLiteral("Карт :"), card.cardNo ? maskedCardNumber(*card.cardNo) : QString());
    pair(QStringLiteral("З/КОД :"), text(card.approvalCode));
    pair(QStringLiteral("TraceNo :"), text(card.traceNo));
    pair(QStringLiteral("RRN :"), text(card.refNo));
    line(true);
    centred(text(card.entryMode), 20, false);
    // Only the card part: a sale with 10000 in cash and 5000 by card shows 5000 here.
    centred(QStringLiteral("ДҮН : ") + QirUtils::currency(sale.cardPaid.value_or(0.0)), 26, true);
    line(true);
    centred(QStringLiteral("MERCHANT COPY"), 20, false);
    line(false);
}

} // namespace zarv
