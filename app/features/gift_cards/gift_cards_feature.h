#pragma once

// The gift-card tab of the appointment shell: the loyalty gift-card programmes with their
// cards, holders and balances, for managers only. Other features use nothing of it.

namespace zarv {

class ProviderScope;

/// Installs GiftCardWrapperScreen as the home's gift-card page and adds the session's gift-card
/// list to the lists that pairing, the reset and the forced sign-out invalidate.
void registerGiftCards(ProviderScope& session);

} // namespace zarv
