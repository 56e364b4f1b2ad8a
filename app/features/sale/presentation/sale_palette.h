#pragma once

#include <QColor>

namespace zarv {

/// The colours the sale and checkout screens use by name.
inline constexpr QRgb mainGreyBackColor = 0xFFEEEEEE;
/// The primary shade of the grey swatch.
inline constexpr QRgb mainGreyTextColor = 0xFF9E9E9E;
inline constexpr QRgb mainScaffoldBackgroundColor = 0xFFFFFFFF;
inline constexpr QRgb mainWhiteColor = 0xFFFFFFFF;
inline constexpr QRgb mainBlackTextColor = 0xFF000000;
/// The highlight of a selected customer or user row.
inline constexpr QRgb selectedRowColor = 0xFF2196F3;

} // namespace zarv
