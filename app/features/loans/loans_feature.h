#pragma once

// The loans feature: credit sales kept by the back-office as invoices. The loan list with its
// detail, return and closing screens, the instrument that takes the money of a close, and
// the e-receipt QR banner over every page.

namespace zarv {

class ProviderScope;

/// Installs the loan list as the Others menu's Screen::loan, the Pass code dialog and QR
/// monitor of the loan instrument, and the e-receipt QR banner on the main window's overlay.
void registerLoans(ProviderScope& session);

} // namespace zarv
