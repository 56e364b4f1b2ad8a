#include "foundation/runtime/service_locator.h"

namespace zarv {

ServiceLocator getIt;

} // namespace zarv
