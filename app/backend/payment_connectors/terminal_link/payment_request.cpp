/*
 * Expands the record definitions for the seven request types, with nested records placed before
 * the records that hold them.
 */
#include "backend/payment_connectors/terminal_link/payment_request.h"

namespace zarv::qir_connect {

ZARV_RECORD_DEFINITIONS(StockItem)
ZARV_RECORD_DEFINITIONS(LoyaltyData)
ZARV_RECORD_DEFINITIONS(PaymentServiceParams)
ZARV_RECORD_DEFINITIONS(PaymentRequest)
ZARV_RECORD_DEFINITIONS(MPMRequest)
ZARV_RECORD_DEFINITIONS(CPMRequest)
ZARV_RECORD_DEFINITIONS(InquiryRequest)

} // namespace zarv::qir_connect
