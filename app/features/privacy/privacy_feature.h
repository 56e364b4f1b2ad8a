#pragma once

namespace zarv {

/// Installs the contract and terms screen (route "privacy") and the sign-in's step that opens
/// the documents due for acceptance.
void registerPrivacy();

} // namespace zarv
