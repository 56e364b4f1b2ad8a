/*
 * Prints a cart as a queue of parts, one layout at a time. The constructor fills the queue; the
 * first show starts a delay, after which buildLayout renders the first part, its ready callback
 * starts printCurrent, and a success removes that part and returns to buildLayout until none is
 * left. The first entry of m_parts is therefore the current part, and it stays there on failure so
 * that a retry resumes with it. m_printing admits one print at a time, and m_done ends the whole
 * sequence.
 */
#include "features/restaurant/presentation/ordering/restaurant_bill_confirm.h"

#include "backend/printing/printer_service_wrapper.h"
#include "backend/storage/storage_service.h"
#include "features/printing/printing_feature.h"
#include "features/restaurant/domain/kitchen_ticket.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "kit/controls/busy_spinner.h"
#include "kit/controls/qir_dynamic_button.h"
#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"
#include "utilities/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace zarv::restaurant {

namespace {

const QString kMainTitle = QStringLiteral("Захиалга");
const QString kKitchenTitle = QStringLiteral("Гал тогооны захиалга");

} // namespace

QString RestaurantBillConfirm::nothingToPrintMessage()
{
    return QStringLiteral("Хэвлэх бараа алга байна.");
}

QString RestaurantBillConfirm::failedMessage()
{
    return QStringLiteral("Хэвлэж чадсангүй. Принтерээ шалгаад дахин оролдоно уу.");
}

RestaurantBillConfirm::RestaurantBillConfirm(Inputs inputs, Services services, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("RestaurantBillConfirm"));
    // A service passed in is kept; the locator fills a null one. It may still be null afterwards,
    // so the printer and storage are tested again where they are used.
    if (!m_services.printer)
        m_services.printer = getIt.find<PrinterServiceWrapper>();
    if (!m_services.storage)
        m_services.storage = getIt.find<StorageService>();
    setMinimumSize(360, 160);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // The layout is drawn here, in a box of no height, so it is rendered but never seen.
    m_stage = new QWidget(this);
    m_stage->setFixedHeight(0);
    column->addWidget(m_stage);
    m_spinner = new BusySpinner(SpinnerKind::circular, 0xFF9E9E9E, 56, this);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_text = new QLabel(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setText(m_inputs.isPreview ? QStringLiteral("Билл хэвлэж байна...")
                                       : QStringLiteral("Захиалгын мэдээлэл гал тогооруу илгээж байна!"));
    column->addWidget(m_text);
    m_failure = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_failure);
    buttons->setContentsMargins(0, 0, 0, 0);
    // Retry leaves m_parts alone. If the main ticket came out and the kitchen one failed, the
    // queue holds just the kitchen part and that is what is laid out again.
    m_retry = new QirDynamicButton({.height = 44, .label = QStringLiteral("Дахин оролдох"), .onTap = [this] {
                                        m_failed = false;
                                        m_failure->hide();
                                        m_spinner->show();
                                        m_text->setText(waitingText());
                                        buildLayout();
                                    }},
                                   m_failure);
    m_close = new QirDynamicButton({.height = 44,
                                    .label = QStringLiteral("Хаах"),
                                    .onTap = [this] { finish(false); },
                                    .buttonStyle = QirButtonStyle::second},
                                   m_failure);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_close);
    column->addWidget(m_failure);
    m_failure->hide();
    prepareParts();
}

RestaurantBillConfirm::~RestaurantBillConfirm() = default;

// The cast holds because buildLayout is the one place that sets m_layout, with a RestaurantBill.
// Null before the first layout.
RestaurantBill* RestaurantBillConfirm::layout() const
{
    return static_cast<RestaurantBill*>(m_layout.data());
}

QString RestaurantBillConfirm::waitingText() const
{
    return m_inputs.isPreview ? QStringLiteral("Билл хэвлэж байна...")
                              : QStringLiteral("Захиалгын мэдээлэл гал тогооруу илгээж байна!");
}

// Without a cart the queue stays empty, which schedulePreparation later turns into a warning.
void RestaurantBillConfirm::prepareParts()
{
    if (!m_inputs.cart)
        return;
    // A preview wins over autoSplit: the whole cart becomes one untitled part, on the printer
    // chosen by isSecondPrinter.
    if (m_inputs.isPreview || !m_inputs.autoSplit) {
        m_parts.append({m_inputs.cart, m_inputs.isSecondPrinter, QString()});
        return;
    }
    // Without storage or its box the list stays empty and the split still runs with it.
    QList<QString> kitchenCategories;
    if (const auto box = m_services.storage ? m_services.storage->selectedKitchenCategory() : nullptr)
        kitchenCategories = m_services.storage->safeValues(box, QStringLiteral("SELECTED_KITCHEN_CATEGORY"));
    // A null half adds no part, so the queue gets none, one or two entries. The main part is
    // appended first and so prints first.
    const KitchenSplit split = splitCartByCategory(m_inputs.cart, kitchenCategories);
    if (split.mainCart)
        m_parts.append({split.mainCart, false, kMainTitle});
    if (split.kitchenCart)
        m_parts.append({split.kitchenCart, true, kKitchenTitle});
}

// A widget can be shown more than once, for instance after being hidden; m_started keeps a second
// show from starting another print.
void RestaurantBillConfirm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // Deferred until the show event has been handled, because an empty queue closes the dialog
    // straight away.
    QTimer::singleShot(0, this, [this] { schedulePreparation(); });
}

void RestaurantBillConfirm::schedulePreparation()
{
    if (m_parts.isEmpty()) {
        // Nothing to print (no cart, or a split cart without lines): say so instead of waiting.
        if (const auto toasts = getIt.find<ToastService>())
            toasts->showWarningToastMessage(nothingToPrintMessage());
        finish(false);
        return;
    }
    // The timer belongs to the dialog: closing it cancels the wait.
    ClockTimer* delay = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    // The timer is the sender of this slot, so it is released with deleteLater rather than deleted
    // here.
    connect(delay, &ClockTimer::timeout, this, [this, delay] {
        delay->deleteLater();
        buildLayout();
    });
    delay->start(kPrepareDelay);
}

// Also the entry point for a retry and for the next part. The m_done test stops a delay that runs
// out after the dialog has finished.
void RestaurantBillConfirm::buildLayout()
{
    if (m_parts.isEmpty() || m_done)
        return;
    // The stage holds one layout at a time; a retry or the next part starts from a fresh one.
    if (m_layout)
        delete m_layout.data();
    const Part& part = m_parts.first();
    auto* layout = new RestaurantBill({.cart = part.cart,
                                   .tableName = m_inputs.tableName,
                                   .title = part.title,
                                   .onReadyToPrint = [this](QPointer<QWidget>) { handleReady(); },
                                   .isPreview = m_inputs.isPreview},
                                  m_stage);
    // printCurrent hands m_layout to the printer, so it has to be set before the bill reports
    // itself ready.
    m_layout = layout;
    // Both values go into one arg call, so a "%1" inside the bill number is not substituted again.
    m_layout->setObjectName(QStringLiteral("bill-%1-%2")
                                .arg(part.kitchen ? QStringLiteral("kitchen") : QStringLiteral("main"), part.cart->billNo));
    m_layout->move(0, 0);
    m_layout->show();
}

// A second ready report during a print is ignored, which keeps one layout from being printed
// twice.
void RestaurantBillConfirm::handleReady()
{
    if (m_printing || m_done || m_parts.isEmpty())
        return;
    m_printing = true;
    startDetached(printCurrent(QPointer<RestaurantBillConfirm>(this)), QStringLiteral("[RestaurantPrint] print"));
}

// Static and given a weak pointer, because the dialog can be destroyed while the print is awaited.
// The part, the printer and the callback are copied before the wait, and self is tested again
// after it.
QCoro::Task<> RestaurantBillConfirm::printCurrent(QPointer<RestaurantBillConfirm> self)
{
    const Part part = self->m_parts.first();
    const std::shared_ptr<PrinterServiceWrapper> printer = self->m_services.printer;
    // Kept apart from the dialog: a dialog closed while its last part prints still reports
    // the print, or the caller would take the lines for unprinted and print them again.
    const bool lastPart = self->m_parts.size() == 1;
    const std::function<void()> onPrintSuccess = self->m_inputs.onPrintSuccess;
    bool printed = false;
    if (printer) {
        // An exception leaves printed false, so it ends in the same failure view as a print
        // reported unsuccessful.
        try {
            auto printing = printer->printImage(QPointer<QWidget>(self->m_layout.data()), part.cart->billNo, part.kitchen);
            printed = co_await printing;
        } catch (const std::exception& e) {
            logError(QStringLiteral("❌ Restaurant print failed: ") + QString::fromUtf8(e.what()));
        }
    } else {
        logError(QStringLiteral("❌ Restaurant print failed: no printer service"));
    }
    // With two parts queued, a dialog closed during the first reports nothing, since lastPart is
    // false; closed during the second, it still reports success.
    if (!self || self->m_done) {
        if (printed && lastPart && onPrintSuccess)
            onPrintSuccess();
        co_return;
    }
    // Released before buildLayout below, or handleReady would refuse the next part's layout.
    self->m_printing = false;
    if (!printed) {
        self->showFailure();
        co_return;
    }
    // Two parts leave one here, so another round follows; in that round the removal empties the
    // queue and the success is reported.
    self->m_parts.removeFirst();
    if (!self->m_parts.isEmpty()) {
        self->buildLayout();
        co_return;
    }
    if (self->m_inputs.onPrintSuccess)
        self->m_inputs.onPrintSuccess();
    // The callback is the caller's code and may have destroyed the dialog, hence the renewed test.
    if (self)
        self->finish(true);
}

void RestaurantBillConfirm::showFailure()
{
    m_failed = true;
    m_spinner->hide();
    m_text->setText(failedMessage());
    m_failure->show();
}

// m_done is set before the signal and the close, so a slot that leads back here does nothing and
// finished is emitted once.
void RestaurantBillConfirm::finish(bool printed)
{
    if (m_done)
        return;
    m_done = true;
    Q_EMIT finished(printed);
    closeDialog(this);
}

// Without a dialog service nothing opens and onPrintSuccess is not called, so the caller's lines
// stay as they were.
void showPrintDialog(std::shared_ptr<TempCartModel> cart, bool isPreview, const QString& tableName,
                     std::optional<bool> autoSplit, bool isSecondPrinter, std::function<void()> onPrintSuccess)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs)
        return;
    auto* dialog = new RestaurantBillConfirm({.cart = std::move(cart),
                                              .tableName = tableName,
                                              .isSecondPrinter = isSecondPrinter,
                                              .isPreview = isPreview,
                                              .onPrintSuccess = std::move(onPrintSuccess),
                                              .autoSplit = autoSplit.value_or(!isPreview)});
    dialogs->showCustomDialogBox(dialog, isPreview ? QStringLiteral("Билл") : QStringLiteral("Захиалга"),
                                 {.handler = std::make_shared<DialogHandler>()});
}

void openPrintDialogForCommand(const ValueMap& ret)
{
    const bool preview = ret.value(QStringLiteral("is_preview")).toBool();
    // The cart is copied out of the command's record, so the dialog does not depend on ret after
    // this returns. A value that yields no cart becomes null and ends in the nothing-to-print
    // warning.
    const TempCartModel* cart = ret.value(QStringLiteral("cart")).recordIf<TempCartModel>();
    showPrintDialog(cart ? std::make_shared<TempCartModel>(*cart) : nullptr, preview,
                    ret.value(QStringLiteral("table_name")).toText(), !preview, false, [preview] {
                        if (const auto toasts = getIt.find<ToastService>())
                            toasts->showSuccessToastMessage(preview ? QStringLiteral("Билл амжилттай хэвлэгдлээ")
                                                                    : QStringLiteral("Захиалга амжилттай илгээгдлээ"));
                    });
}

} // namespace zarv::restaurant
