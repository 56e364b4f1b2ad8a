/*
 * Reads a card terminal's health-check answer by handing its text to the shared raw-JSON reader
 * and returning that result unchanged.
 */
#include "foundation/records/system/epos_health_check_response.h"

#include "foundation/records/system/raw_json.h"

namespace zarv {

Result<EposHealthCheckResponse, JsonReadError> EposHealthCheckResponse::fromRawJson(QByteArrayView text)
{
    return readRawJson<EposHealthCheckResponse>(text);
}

ZARV_RECORD_DEFINITIONS(EposHealthCheckResponse)

} // namespace zarv
