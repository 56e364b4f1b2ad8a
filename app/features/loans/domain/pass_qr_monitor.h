#pragma once

#include "features/loans/domain/loan_instrument_service.h"

namespace zarv {

/// The Pass QR of a loan close shown and watched by the payments feature's QR handler: the QR
/// on the customer display or in its dialog, a status check every 2 s, given up after 300 s.
/// An order left by the cashier or by a closed screen is checked once more and cancelled at
/// the service; the monitor always completes.
PassQrMonitor passQrMonitor();

} // namespace zarv
