/*
 * Builds an EposHealthCheckResponse from raw JSON bytes through readRawJson; a failed read comes
 * back as JsonReadError.
 */
#include "qir_zarv_models/system/epos_health_check_response.h"

#include "qir_zarv_models/system/raw_json.h"

namespace zarv {

Result<EposHealthCheckResponse, JsonReadError> EposHealthCheckResponse::fromRawJson(QByteArrayView text)
{
    return readRawJson<EposHealthCheckResponse>(text);
}

ZARV_RECORD_DEFINITIONS(EposHealthCheckResponse)

} // namespace zarv
