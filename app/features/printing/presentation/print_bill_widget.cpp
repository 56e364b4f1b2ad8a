/*
 * Builds the receipts of completed sales off screen and tells the caller once when they may be
 * captured. The constructor lays them out at the default paper size and starts two things: an
 * asynchronous read of the real size, which lays them out again, and a zero timer that marks the
 * first frame. Each ends in `tellWhenReady`, which acts only when the flags it checks allow it, so
 * the two may finish in either order.
 */
#include "features/printing/presentation/print_bill_widget.h"

#include "backend/domain/pos_service.h"
#include "backend/printing/printer_service_wrapper.h"
#include "backend/settings/settings_keys.h"
#include "backend/state/user_notifier.h"
#include "backend/storage/storage_service.h"
#include "features/printing/domain/receipt_layout.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"
#include "foundation/store/hive_manager.h"
#include "utilities/clock.h"

#include <QFileInfo>
#include <QImageReader>
#include <QTimer>

namespace zarv {

namespace {

constexpr std::chrono::milliseconds kCardReceiptDelay{500};

// Empty when there is no storage service, no such setting, or a setting that is not text; the
// receipt then has no logo.
QString storedLogoPath()
{
    const std::shared_ptr<StorageService> storage = getIt.find<StorageService>();
    if (!storage)
        return {};
    const std::optional<Value> value = HiveManager::getKeyValue(storage->configBox(), BoxKey(QString(SettingsKey::receiptLogoPath)));
    return value && value->kind() == ValueKind::text ? value->toText() : QString();
}

} // namespace

PrintBillWidget::PrintBillWidget(ProviderScope& scope, Inputs inputs, QWidget* parent)
    : PrintDocumentView(parent), m_scope(scope), m_inputs(std::move(inputs)), m_posService(getIt.find<PosService>())
{
    if (const QString path = storedLogoPath(); !path.isEmpty())
        m_logo = readLogo(path);
    rebuild();
    // Without a printer service there is no size to wait for, so the defaults count as final.
    const std::shared_ptr<PrinterServiceWrapper> printer = getIt.find<PrinterServiceWrapper>();
    if (printer)
        startDetached(readPaperSize(printer), QStringLiteral("[PrintBill] paper size"));
    else
        m_paperKnown = true;
    // Runs from the event loop, so no callback reaches the caller from inside this constructor.
    // Should the size read finish at once, `m_frameDrawn` still holds the callback back.
    QTimer::singleShot(0, this, [this] { firstFrame(); });
}

PrintBillWidget::~PrintBillWidget()
{
    m_lifetime.end();
}

QImage PrintBillWidget::readLogo(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return {};
    QImageReader reader(info.absoluteFilePath());
    // Goes by the file's content and not its suffix, so a PNG saved as ".jpg" still loads.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        logWarning(QStringLiteral("[PrintBill] the receipt logo is not a readable image: ") + reader.errorString());
    return image;
}

// The printer is taken by value so that the coroutine keeps it alive while suspended. The widget
// may be destroyed during either wait, so `alive` is tested after them before any member is
// touched.
QCoro::Task<> PrintBillWidget::readPaperSize(std::shared_ptr<PrinterServiceWrapper> printer)
{
    const Alive alive(m_lifetime);
    std::optional<double> width;
    std::optional<double> fontPx;
    try {
        width = co_await printer->getMainReceiptWidthPx();
        if (alive)
            fontPx = co_await printer->getMainReceiptFontPx();
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[PrintBill] the paper size could not be read: ") + QString::fromUtf8(error.what()));
    }
    if (!alive)
        co_return;
    // Both values or neither: if the font size fails after the width was read, the default pair
    // stays. The size counts as known even then, or a failed read would block printing for good.
    if (width && fontPx) {
        m_width = *width;
        m_fontPx = *fontPx;
        rebuild();
    }
    m_paperKnown = true;
    tellWhenReady();
}

void PrintBillWidget::rebuild()
{
    ReceiptContext context;
    context.width = m_width;
    context.fontPx = m_fontPx;
    context.isCustomerCopy = m_inputs.isCustomerCopy;
    context.posInfo = m_posService ? m_posService->posInfo() : std::nullopt;
    if (const std::optional<UserModel>& user = m_scope.read(userNotifierProvider).state().currentUser)
        context.cashierName = user->name.value_or(QString());
    // Only shrinks: at width 576 an 800 px logo becomes 576 px wide and a 300 px one is unchanged.
    // `m_logo` keeps its full size, so a later rebuild scales from the original.
    context.logo = m_logo.width() > m_width ? m_logo.scaledToWidth(int(m_width), Qt::SmoothTransformation) : m_logo;
    QList<PrintBlock> blocks;
    for (const TransactionSyncModel& sale : m_inputs.datas)
        blocks.append(receiptBlock(sale, context));
    // Gives the view one blank block of the receipt width when there are no sales.
    if (blocks.isEmpty()) {
        PrintBlock empty;
        empty.width = m_width;
        blocks.append(empty);
    }
    setBlocks(blocks);
    if (const QString missing = missingCharacters(blocks); !missing.isEmpty())
        logWarning(QStringLiteral("[PrintBill] the print font lacks: ") + missing);
}

void PrintBillWidget::firstFrame()
{
    m_frameDrawn = true;
    tellWhenReady();
}

void PrintBillWidget::tellWhenReady()
{
    if (m_told || !m_frameDrawn)
        return;
    // Tested before the paper size, since nothing will be printed and there is no reason to wait
    // for it.
    if (m_inputs.datas.isEmpty()) {
        m_told = true;
        if (m_inputs.onNothingToPrint)
            m_inputs.onNothingToPrint();
        return;
    }
    if (!m_paperKnown)
        return;
    // Set before the callback or the timer, so a later call of this method returns at the top and
    // cannot report twice.
    m_told = true;
    if (!m_inputs.onReadyToPrint)
        return;
    // Only the first sale decides on the delay; card results of later sales are not looked at.
    if (!m_inputs.datas.first().cardTxnInfo) {
        m_inputs.onReadyToPrint(m_inputs.boundaryKey);
        return;
    }
    m_delay = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
    connect(m_delay, &ClockTimer::timeout, this, [this] { m_inputs.onReadyToPrint(m_inputs.boundaryKey); });
    m_delay->start(kCardReceiptDelay);
}

} // namespace zarv
