#pragma once

#include <QString>

#include <optional>

namespace zarv {

/// The helpers that give amounts, quantities and names one look across the kit.
namespace QirUtils {

/// The amount in tugrik: none counts as 0; an amount with a fractional part gets two
/// decimals ("1,234.50₮"), a whole one none ("1,234,567₮"); a leading "-" when negative.
QString currency(std::optional<double> amount);
/// The quantity without grouping: none counts as 0; a whole number without decimals ("3"),
/// any other with exactly two ("2.50", "0.33").
QString quantity(std::optional<double> value);
/// "" for none or empty text; otherwise the first character upper-cased (Cyrillic included)
/// followed by the rest unchanged.
QString capitalize(const std::optional<QString>& text);

} // namespace QirUtils

} // namespace zarv
