#pragma once

#include "features/printing/presentation/print_document_view.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/records/sale/transaction_sync_model.h"

#include <QImage>
#include <QPointer>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace zarv {

class ClockTimer;
class PosService;
class PrinterServiceWrapper;
class ProviderScope;

/// Called once when a layout may be captured, with the capture key its caller gave.
using ReadyToPrintCallback = std::function<void(QPointer<QWidget> boundaryKey)>;

/// The printed receipt of one or more completed sales, one receipt block each, stacked in
/// order; white, black text, as wide as the main paper's receipt width. Never shown: the
/// caller keeps it off screen inside the widget it captures and prints that with
/// PrinterServiceWrapper::printImage once `onReadyToPrint` was called.
///
/// Ready once its first frame has passed and the paper size was read (so that the capture
/// never takes the 576 px default on narrow paper): at once, or 500 ms later (process
/// clock) when the first sale has a card result. Without sales it calls
/// `onNothingToPrint` at once instead. Discarding the layout cancels a pending callback.
class PrintBillWidget : public PrintDocumentView {
public:
    struct Inputs {
        QList<TransactionSyncModel> datas{};
        ReadyToPrintCallback onReadyToPrint{};
        QPointer<QWidget> boundaryKey{};
        /// The customer's copy: without the e-receipt parts.
        bool isCustomerCopy = false;
        std::function<void()> onNothingToPrint{};
    };

    /// Takes the POS information service and the printer facade from the service locator,
    /// the cashier from `scope`'s user notifier, the logo from the setting "receiptLogoPath".
    PrintBillWidget(ProviderScope& scope, Inputs inputs, QWidget* parent = nullptr);
    ~PrintBillWidget() override;

    double receiptWidth() const { return m_width; }
    double fontPx() const { return m_fontPx; }
    /// Whether the paper size has been read (or failed to be).
    bool paperSizeKnown() const { return m_paperKnown; }

    /// The logo at `path`: read only when it is a regular file holding an image; null
    /// otherwise (missing, a folder or device, not an image).
    static QImage readLogo(const QString& path);

private:
    QCoro::Task<> readPaperSize(std::shared_ptr<PrinterServiceWrapper> printer);
    void rebuild();
    void firstFrame();
    void tellWhenReady();

    ProviderScope& m_scope;
    Inputs m_inputs;
    std::shared_ptr<PosService> m_posService;
    QImage m_logo;
    double m_width = 576;
    double m_fontPx = 23;
    bool m_paperKnown = false;
    bool m_frameDrawn = false;
    bool m_told = false;
    ClockTimer* m_delay = nullptr;
    Lifetime m_lifetime; ///< ended first in the destructor
};

} // namespace zarv
