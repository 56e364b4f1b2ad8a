/*
 * Shows a searchable list in a dialog and suspends the caller until that dialog has closed. The
 * pick does not travel through the route's result: the list's save callback writes the key into a
 * shared string, which the coroutine reads after closing.
 */
#include "features/appointments/presentation/appointment_product_picker.h"

#include "kit/dialogs/dialog_handler.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"

#include <memory>

namespace zarv {

QCoro::Task<std::optional<QString>> pickAppointmentProduct(DialogService& dialogs, const QList<AppointmentSaleProduct>& products,
                                                           CheckSelectionOption preselected)
{
    auto handler = std::make_shared<DialogHandler>();
    // Held by both the save callback and the coroutine, so it lives as long as either needs it.
    // Still empty after closing means nothing was chosen.
    auto chosen = std::make_shared<QString>();
    auto* list = new DefaultCheckSelection({.title = QStringLiteral("Бараа"),
                                            .subtitle = QStringLiteral("Захиалгад оруулах бараа сонгоно уу"),
                                            .searchable = true,
                                            .handler = handler,
                                            .preselected = std::move(preselected),
                                            .onSave = [chosen](const CheckSelectionOption& option) {
                                                if (option)
                                                    *chosen = option->key;
                                            },
                                            .height = 500,
                                            .options = buildProductSelectionOptions(products)});
    DialogRoute* route = dialogs.showCustomDialogBox(list, QString(), {.handler = handler});
    if (!route)
        co_return std::nullopt;
    // Awaited for its timing alone; the value it yields is dropped.
    QCoro::Task<std::optional<QVariant>> closing = route->result();
    co_await std::move(closing);
    if (chosen->isEmpty())
        co_return std::nullopt;
    co_return *chosen;
}

} // namespace zarv
