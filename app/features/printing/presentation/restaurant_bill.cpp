/*
 * Lays out a table's bill once in the constructor and reports readiness after it is first shown.
 * Waiting for the show event means that a bill built but not shown does not call back. A zero
 * timer followed by a clock timer gives the delay.
 */
#include "features/printing/presentation/restaurant_bill.h"

#include "utilities/clock.h"
#include "utilities/format.h"

#include <QTimer>

namespace zarv {

RestaurantBill::RestaurantBill(Inputs inputs, QWidget* parent) : PrintDocumentView(parent), m_inputs(std::move(inputs))
{
    const RestaurantBillContext context{m_inputs.tableName, m_inputs.title, Format::format(Clock::instance().now())};
    // Without a cart an empty one is laid out, so the widget still has a block to show.
    setBlocks({restaurantBillBlock(m_inputs.cart ? *m_inputs.cart : TempCartModel{}, context, m_inputs.isPreview)});
}

void RestaurantBill::showEvent(QShowEvent* event)
{
    PrintDocumentView::showEvent(event);
    // A widget can be shown again after being hidden; only the first show starts the timers.
    if (m_scheduled)
        return;
    m_scheduled = true;
    // After the first frame; the timer belongs to the layout, so a discarded layout never calls.
    QTimer::singleShot(0, this, [this] {
        ClockTimer* delay = Clock::instance().createTimer(ClockTimer::Mode::SingleShot, this);
        connect(delay, &ClockTimer::timeout, this, [this] {
            if (m_inputs.onReadyToPrint)
                m_inputs.onReadyToPrint(m_inputs.boundaryKey);
        });
        delay->start(kReadyDelay);
    });
}

} // namespace zarv
