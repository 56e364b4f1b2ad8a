#pragma once

namespace zarv {

/// Installs the home's Others tab page, its manager gate and the sign-in organisation panel's
/// feedback form.
void registerOthers();

} // namespace zarv
