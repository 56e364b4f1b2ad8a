/*
 * Interprets a table's stored texts: its status as a TableState and its type as time-charged or
 * not.
 */
#include "foundation/records/sale/table_hive_model.h"

namespace zarv {

TableState TableHiveModel::state() const
{
    if (!status)
        return TableState::available;
    if (*status == QLatin1String("occupied"))
        return TableState::occupied;
    if (*status == QLatin1String("reserved"))
        return TableState::reserved;
    if (*status == QLatin1String("ordered"))
        return TableState::booked;
    if (*status == QLatin1String("inactive"))
        return TableState::inactive;
    return TableState::available;
}

bool TableHiveModel::isTimeCharged() const
{
    // An absent tableType compares unequal to the text, so it needs no check first.
    return tableType == QLatin1String("paid");
}

ZARV_RECORD_DEFINITIONS(TableHiveModel)

} // namespace zarv
