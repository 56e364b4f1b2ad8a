/*
 * Orders, prints and hashes box keys; the order has to agree with SQLite's ORDER BY k, on which
 * BoxFile::readAll relies to deliver entries in key order.
 */
#include "foundation/store/box_key.h"

namespace zarv {

namespace {

/// Maps a UTF-16 code unit so that comparing mapped units gives code-point order: the
/// surrogates (which encode code points above U+FFFF) move above U+E000..U+FFFF.
char16_t codePointOrderUnit(char16_t unit)
{
    // U+10000 starts with the surrogate 0xD800, which maps to 0xF800, while U+FFFD maps to 0xF7FD,
    // so U+10000 correctly sorts last.
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return char16_t(unit + 0x2000);
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    return unit;
}

} // namespace

std::strong_ordering compareUtf8Order(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return codePointOrderUnit(x) <=> codePointOrderUnit(y);
    }
    // With no differing unit, one text is a prefix of the other and the shorter comes first.
    return a.size() <=> b.size();
}

std::strong_ordering operator<=>(const BoxKey& a, const BoxKey& b)
{
    if (a.isInt() != b.isInt())
        return a.isInt() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (a.isInt())
        return std::get<0>(a.m_key) <=> std::get<0>(b.m_key);
    return compareUtf8Order(std::get<1>(a.m_key), std::get<1>(b.m_key));
}

QString BoxKey::debugText() const
{
    if (isInt())
        return QString::number(std::get<0>(m_key));
    return QLatin1Char('"') + std::get<1>(m_key) + QLatin1Char('"');
}

size_t qHash(const BoxKey& key, size_t seed)
{
    if (key.isInt())
        return ::qHash(key.toInt(), seed);
    // The altered seed keeps text hashes apart from integer hashes.
    return ::qHash(key.toText(), seed ^ 0x9e3779b9u);
}

} // namespace zarv
