#include "core/services/service_locator.h"

namespace zarv {

ServiceLocator getIt;

} // namespace zarv
