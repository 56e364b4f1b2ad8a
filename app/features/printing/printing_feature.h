#pragma once

// The print layouts other features hand to PrinterServiceWrapper::printImage: the sale
// receipt (PrintBillWidget), the shift-close report (PrintShiftBill) and the price labels
// (PrintProductLabel) and the restaurant's order ticket and bill (RestaurantBill). Each builds
// a row model of what it prints (domain/) and draws it.
#include "features/printing/presentation/print_bill_widget.h"
#include "features/printing/presentation/print_product_label.h"
#include "features/printing/presentation/print_shift_bill.h"
#include "features/printing/presentation/restaurant_bill.h"

namespace zarv {

class ProviderScope;

/// Installs the printing services in getIt, in the start-up order: the payment
/// configuration service (unless one is registered), the older printer service and the
/// printer facade; then starts them without holding up the start-up: the facade's package
/// start (the stored printer configuration), the older service's Bluetooth reconnection and
/// system-printer search, the payment service's start hook.
///
/// Other features print through the facade, `PrinterServiceWrapper`
/// (backend/printing/printer_service_wrapper.h, below the features, so that every feature
/// that prints reaches it without depending on this one), looked up in getIt; the layouts
/// size themselves with its paper tables.
void registerPrinting(ProviderScope& session);

} // namespace zarv
