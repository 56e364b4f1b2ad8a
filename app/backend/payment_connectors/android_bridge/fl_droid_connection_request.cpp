/*
 * Serialises a bridge request to JSON text; dump() without an indent keeps it on one line.
 */
#include "backend/payment_connectors/android_bridge/fl_droid_connection_request.h"

namespace zarv::fl_droid_connection {

ZARV_RECORD_DEFINITIONS(FlDroidConnectionRequest)

QString FlDroidConnectionRequest::toRawJson() const
{
    return QString::fromStdString(toJson().dump());
}

} // namespace zarv::fl_droid_connection
