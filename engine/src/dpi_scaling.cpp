/*
 * Multiplies a rectangle's position and size by dpi over kBaseDpi; each result is cut toward zero,
 * not rounded.
 */
#include "engine/dpi_scaling.h"

namespace zarv::engine {

WindowRect ScaleToPhysical(const WindowRect& logical, unsigned dpi)
{
    const double factor = static_cast<double>(dpi) / kBaseDpi;
    const auto scale = [factor](int v) { return static_cast<int>(v * factor); };
    return {scale(logical.x), scale(logical.y), scale(logical.width), scale(logical.height)};
}

} // namespace zarv::engine
