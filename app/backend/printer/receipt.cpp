/*
 * Holds the record definitions of the receipt and its lines.
 */
#include "backend/printer/receipt.h"

namespace zarv::zarvpos_printer {

ZARV_RECORD_DEFINITIONS(ReceiptItem)
ZARV_RECORD_DEFINITIONS(Receipt)

} // namespace zarv::zarvpos_printer
