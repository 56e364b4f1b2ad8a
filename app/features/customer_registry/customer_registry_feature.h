#pragma once

// The local customer registry of the POS activities but appointments: its notifier (the
// list, the selection and the notes of the back-office's customers, or of the ERP partners
// the sync stored while the ERP link is on), the registry screen of the Others menu and the
// restaurant main menu, the customer form and the note form.
#include "features/customer_registry/domain/customer_notifier.h"

namespace zarv {

class ProviderScope;

/// Installs CustomerDesktopScreen as ScreenRegistry::subScreen(Screen::customers), fills
/// templateForms().customer with AddCustomerScreen, the sale service's note form
/// (SaleService::screens().addCustomerNote: CustomerNoteAdd in the dialog "Тэмдэглэл"), the
/// booking picker's customer source and the loan picker's customer list with the
/// session's CustomerNotifier.
void registerCustomerRegistry(ProviderScope& session);

} // namespace zarv
