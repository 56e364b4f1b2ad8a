#pragma once

#include <QString>

namespace zarv {

/// The base of product picture addresses: the deployment's image store followed by "/"
/// (empty when the deployment names none). A stored picture path is appended to it.
QString productImageBase();

} // namespace zarv
