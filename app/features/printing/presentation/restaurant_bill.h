#pragma once

#include "features/printing/domain/restaurant_bill_layout.h"
#include "features/printing/presentation/print_bill_widget.h"

#include <memory>

namespace zarv {

/// The printed order ticket or bill of a restaurant table, 600 px wide, white. Ready 500 ms
/// (process clock) after its first frame, when `onReadyToPrint` is called once with
/// `boundaryKey`; discarding the layout cancels that.
class RestaurantBill : public PrintDocumentView {
public:
    struct Inputs {
        QPointer<QWidget> boundaryKey{};
        std::shared_ptr<TempCartModel> cart{};
        QString tableName{};
        QString title{};
        ReadyToPrintCallback onReadyToPrint{};
        bool isPreview = false;
    };
    static constexpr std::chrono::milliseconds kReadyDelay{500};

    explicit RestaurantBill(Inputs inputs, QWidget* parent = nullptr);

    const Inputs& inputs() const { return m_inputs; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Inputs m_inputs;
    bool m_scheduled = false;
};

} // namespace zarv
