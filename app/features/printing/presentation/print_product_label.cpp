/*
 * Builds one label block per item and reports once when the labels may be captured. The
 * constructor lays them out with default settings at once, then a detached coroutine reads the
 * printer configuration and lays them out again. That read and a zero timer each set a flag and
 * call tellWhenReady, which fires when both are set, whichever comes last.
 */
#include "features/printing/presentation/print_product_label.h"

#include "backend/printing/print_page.h"
#include "backend/printing/printer_service_wrapper.h"
#include "features/printing/domain/label_layout.h"
#include "foundation/log/log_service.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/runtime/task_runner.h"

#include <QTimer>

namespace zarv {

PrintProductLabel::PrintProductLabel(QList<ItemModel> labelItems, std::function<void()> onReadyToPrint,
                                     QString extraText, QWidget* parent)
    : PrintDocumentView(parent),
      m_items(std::move(labelItems)),
      m_onReadyToPrint(std::move(onReadyToPrint)),
      m_extraText(std::move(extraText))
{
    rebuild();
    // Without a printer facade there is nothing to read, so the defaults are final and only the
    // frame is awaited.
    if (const std::shared_ptr<PrinterServiceWrapper> printer = getIt.find<PrinterServiceWrapper>())
        startDetached(readConfiguration(printer), QStringLiteral("[PrintProductLabel] configuration"));
    else
        m_configKnown = true;
    QTimer::singleShot(0, this, [this] {
        m_frameDrawn = true;
        tellWhenReady();
    });
}

PrintProductLabel::~PrintProductLabel()
{
    // Tells a read that is still suspended that the label is gone, before the members are
    // destroyed.
    m_lifetime.end();
}

QCoro::Task<> PrintProductLabel::readConfiguration(std::shared_ptr<PrinterServiceWrapper> printer)
{
    // Checked after each wait, because the label may be destroyed while the coroutine is
    // suspended. The facade is taken by value, so the coroutine keeps it alive.
    const Alive alive(m_lifetime);
    std::optional<zarvpos_printer::PrinterConfig> config;
    std::optional<double> width;
    std::optional<zarvpos_printer::PaperSize> paper;
    try {
        config = co_await printer->getConfiguration();
        if (alive)
            width = co_await printer->getLabelPaperWidthPx();
        if (alive)
            paper = co_await printer->getLabelPaperSize();
    } catch (const std::exception& error) {
        logWarning(QStringLiteral("[PrintProductLabel] the label configuration could not be read: ") +
                   QString::fromUtf8(error.what()));
    }
    if (!alive)
        co_return;
    // Both values are needed. If either read failed, the template, width and scale keep their
    // defaults, yet the label still becomes ready.
    if (width && paper) {
        if (config && !config->labelTemplate.isEmpty())
            m_template = config->labelTemplate;
        // A printable width of 72 mm gives 72 * 8 / 576 = 1, and 48 mm gives about 0.67.
        m_paperWidth = *width;
        // The pipeline shrinks the 576 px label to the printable width at 8 px per mm.
        m_finalPixelsPerPx = paperMetrics(*paper).printableWidthMm * 8 / kLabelWidth;
        rebuild();
    }
    m_configKnown = true;
    tellWhenReady();
}

void PrintProductLabel::rebuild()
{
    QList<PrintBlock> blocks;
    for (const ItemModel& item : m_items)
        blocks.append(labelBlock(item, m_template, m_paperWidth, m_extraText, m_finalPixelsPerPx));
    setBlocks(blocks);
    if (const QString missing = missingCharacters(blocks); !missing.isEmpty())
        logWarning(QStringLiteral("[PrintProductLabel] the print font lacks: ") + missing);
}

void PrintProductLabel::tellWhenReady()
{
    if (m_told || !m_frameDrawn || !m_configKnown)
        return;
    // Set before the call, so that a callback leading back here cannot fire twice.
    m_told = true;
    if (m_onReadyToPrint)
        m_onReadyToPrint();
}

} // namespace zarv
