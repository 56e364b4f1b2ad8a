#pragma once

namespace zarv::engine {

/// The DPI of a monitor at 100 % scale.
inline constexpr unsigned kBaseDpi = 96;

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowRect&) const = default;
};

/// A rectangle in logical pixels turned into physical ones for a monitor of `dpi`: each value
/// times dpi / 96 (in double precision), truncated toward zero.
WindowRect ScaleToPhysical(const WindowRect& logical, unsigned dpi);

} // namespace zarv::engine
