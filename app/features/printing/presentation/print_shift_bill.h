#pragma once

#include "features/printing/presentation/print_bill_widget.h"

#include <nlohmann/json.hpp>

namespace zarv {

class StorageService;

/// The printed shift-close report, 520 px wide: the summary, or with `isDetailed` one
/// section per seller. Ready one second (process clock) after its first frame, when
/// `onReadyToPrint` is called with no capture key; discarding it cancels that.
class PrintShiftBill : public PrintDocumentView {
public:
    /// `data`: the shift report data, one entry per seller keyed by the seller's name. The
    /// POS information service and the store come from the service locator, the shift from
    /// `scope`'s shift notifier.
    PrintShiftBill(ProviderScope& scope, nlohmann::ordered_json data, ReadyToPrintCallback onReadyToPrint,
                   bool isDetailed, QWidget* parent = nullptr);

private:
    void rebuild();

    ProviderScope& m_scope;
    nlohmann::ordered_json m_data;
    ReadyToPrintCallback m_onReadyToPrint;
    bool m_isDetailed = false;
    std::shared_ptr<PosService> m_posService;
    std::shared_ptr<StorageService> m_storage;
};

} // namespace zarv
