#pragma once

namespace zarv {

class ProviderScope;

/// Installs the contract and terms screen (route "privacy") and the sign-in's step that opens
/// the documents due for acceptance.
void registerPrivacy(ProviderScope& session);

} // namespace zarv
