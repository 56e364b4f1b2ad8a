#pragma once

#include "features/appointments/domain/sale_order_helpers.h"
#include "kit/controls/default_check_selection.h"

#include <QList>
#include <QString>

#include <qcorotask.h>

#include <optional>

namespace zarv {

class DialogService;

/// Opens the product list of the appointment dialogs over `dialogs`: "Бараа", "Захиалгад
/// оруулах бараа сонгоно уу", searchable by name, code and barcode, 500 high, with
/// `preselected` marked. Completes with the pk of the chosen product once the list has
/// closed; none when it closed without a choice.
QCoro::Task<std::optional<QString>> pickAppointmentProduct(DialogService& dialogs, const QList<AppointmentSaleProduct>& products,
                                                           CheckSelectionOption preselected = {});

} // namespace zarv
