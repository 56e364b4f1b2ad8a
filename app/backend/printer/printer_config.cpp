/*
 * Holds the record definitions of PrinterConfig, whose field table is in the header.
 */
#include "backend/printer/printer_config.h"

namespace zarv::zarvpos_printer {

ZARV_RECORD_DEFINITIONS(PrinterConfig)

} // namespace zarv::zarvpos_printer
