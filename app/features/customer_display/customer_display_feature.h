#pragma once

// The customer-display feature: SecondaryDisplayService, which decides what the customer
// display shows, over the customer-display package (backend/customer_display/). Other
// features reach it through this header: the service (in the service locator) and the
// cart converter. The payment dialogs call showQRCode and showAppointmentPayment on it.
#include "features/customer_display/domain/cart_data_converter.h"
#include "features/customer_display/domain/secondary_display_service.h"

#include <memory>

namespace zarv {

class ProviderScope;

/// Registers SecondaryDisplayService and fills the hooks that feed it: the home's start and
/// promotional images, the sign-in's appointment images, the cart's changes, the e-receipt
/// QR sink and the shell's closing of the main window. Returning to the active state opens
/// the display again unless it is connected; quitting the application closes it.
void registerCustomerDisplay(ProviderScope& session);
/// What registerCustomerDisplay does, over `service` (the tests' service over windows and
/// screens of their own).
void installCustomerDisplay(std::shared_ptr<SecondaryDisplayService> service);

} // namespace zarv
