#pragma once

namespace zarv {

class ProviderScope;

/// Registers SaleService, CoreService, the product refresh and the template dispatcher in
/// the service locator (once), installs the core template's loaders and fills the entries of the home (initSale, F1, F2, F3, F5, F6) and
/// of the sign-in (forget the item memo, refill the item page) that the sale service owns.
void registerSaleServices(ProviderScope& session);

} // namespace zarv
