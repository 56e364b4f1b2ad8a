#pragma once

namespace zarv {

class ProviderScope;

/// Installs the home's Others tab page, its manager gate, the pages of the root navigator's
/// routes "settings" and "/menu_change", and the sign-in organisation panel's feedback form.
void registerOthers(ProviderScope& session);

} // namespace zarv
