#pragma once

namespace zarv {

/// A service with no state and no operations of its own, registered by the start-up and
/// looked up by nobody.
class NotificationService {};

} // namespace zarv
