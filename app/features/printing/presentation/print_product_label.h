#pragma once

#include "features/printing/presentation/print_document_view.h"
#include "foundation/notifiers/lifetime.h"
#include "foundation/records/catalogue/item_model.h"

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace zarv {

class PrinterServiceWrapper;

/// Shelf price labels, one per item, stacked in order: each 576 px wide with a black
/// border, in the label template of the printer configuration ("2", "3", anything else 1),
/// scaled for the label paper. Printed with PrinterServiceWrapper::printImage and
/// `labelPrint`. Ready (`onReadyToPrint`, once) after its first frame and the read of the
/// template and label paper, so that a capture never takes the defaults.
class PrintProductLabel : public PrintDocumentView {
public:
    /// Takes the printer facade from the service locator.
    PrintProductLabel(QList<ItemModel> labelItems, std::function<void()> onReadyToPrint, QString extraText,
                      QWidget* parent = nullptr);
    ~PrintProductLabel() override;

    QString labelTemplate() const { return m_template; }
    double paperWidthPx() const { return m_paperWidth; }
    bool configurationKnown() const { return m_configKnown; }

private:
    QCoro::Task<> readConfiguration(std::shared_ptr<PrinterServiceWrapper> printer);
    void rebuild();
    void tellWhenReady();

    QList<ItemModel> m_items;
    std::function<void()> m_onReadyToPrint;
    QString m_extraText;
    QString m_template = QStringLiteral("1");
    double m_paperWidth = 576;
    double m_finalPixelsPerPx = 1.0;
    bool m_configKnown = false;
    bool m_frameDrawn = false;
    bool m_told = false;
    Lifetime m_lifetime; ///< ended first in the destructor
};

} // namespace zarv
