#include "core/utilities/substring_index.h"

#include <algorithm>
#include <limits>

namespace zarv {

namespace {

/// Run numbers are used as slots directly up to this many (an alphabet of up to 127 units
/// for runs of three); beyond it they are numbered through a hash.
constexpr quint64 kDirectSlots = quint64(1) << 21;
/// Intersecting stops once this few candidates are left; testing them is cheaper.
constexpr size_t kFewCandidates = 16;

bool isDigit(QChar unit)
{
    return unit >= QLatin1Char('0') && unit <= QLatin1Char('9');
}

/// True when `text` contains `needle` (not empty, not longer than the text).
bool containsUnits(QStringView text, QStringView needle)
{
    const qsizetype last = text.size() - needle.size();
    const char16_t* haystack = text.utf16();
    const char16_t* wanted = needle.utf16();
    const qsizetype length = needle.size();
    for (qsizetype at = 0; at <= last; ++at) {
        if (haystack[at] != wanted[0])
            continue;
        if (std::equal(wanted + 1, wanted + length, haystack + at + 1))
            return true;
    }
    return false;
}

} // namespace

SubstringIndex::SubstringIndex(std::vector<QStringView> texts, Units units)
    : m_texts(std::move(texts))
    , m_units(units)
    , m_longestRun(units == Units::digits ? 4 : 3)
    , m_symbolOf(size_t(std::numeric_limits<char16_t>::max()) + 1, 0)
{
    quint32 symbols = 0;
    if (m_units == Units::digits) {
        for (char16_t digit = u'0'; digit <= u'9'; ++digit)
            m_symbolOf[digit] = ++symbols;
    } else {
        for (QStringView text : m_texts)
            for (QChar unit : text)
                if (quint32& symbol = m_symbolOf[unit.unicode()]; symbol == 0)
                    symbol = ++symbols;
    }
    m_base = quint64(symbols) + 1;
    quint64 idSpace = 1;
    for (qsizetype i = 0; i < m_longestRun; ++i)
        idSpace *= m_base;
    m_direct = idSpace <= kDirectSlots;

    // Two passes over the runs of every text: the first counts the texts under each slot,
    // the second lists them, in text order. A run met again in the same text counts once.
    std::vector<quint32> lastTextOfSlot; // position + 1 of the last text that met the slot
    std::vector<quint32> textsPerSlot;
    if (m_direct) {
        lastTextOfSlot.assign(size_t(idSpace), 0);
        textsPerSlot.assign(size_t(idSpace), 0);
    }
    const auto slotOf = [&](quint64 id) -> quint32 {
        if (m_direct)
            return quint32(id);
        const auto [found, made] = m_slotOf.try_emplace(id, quint32(textsPerSlot.size()));
        if (made) {
            textsPerSlot.push_back(0);
            lastTextOfSlot.push_back(0);
        }
        return found->second;
    };
    const auto forEachSlotOnce = [&](size_t position, quint32 marker, auto&& visit) {
        const QStringView text = m_texts[position];
        const char16_t* units = text.utf16();
        const qsizetype size = text.size();
        for (qsizetype start = 0; start < size; ++start) {
            quint64 id = 0;
            quint64 weight = 1;
            const qsizetype end = std::min(size, start + m_longestRun);
            for (qsizetype at = start; at < end; ++at) {
                const quint32 symbol = m_symbolOf[units[at]];
                if (symbol == 0)
                    break;
                id += weight * symbol;
                weight *= m_base;
                const quint32 slot = slotOf(id);
                if (lastTextOfSlot[slot] != marker) {
                    lastTextOfSlot[slot] = marker;
                    visit(slot);
                }
            }
        }
    };
    const quint32 textCount = quint32(m_texts.size());
    for (quint32 position = 0; position < textCount; ++position)
        forEachSlotOnce(position, position + 1, [&](quint32 slot) { ++textsPerSlot[slot]; });

    m_offsets.resize(textsPerSlot.size() + 1);
    quint32 total = 0;
    for (size_t slot = 0; slot < textsPerSlot.size(); ++slot) {
        m_offsets[slot] = total;
        total += textsPerSlot[slot];
    }
    m_offsets.back() = total;
    std::vector<quint32>& cursor = textsPerSlot; // reused: the next free place per slot
    std::copy(m_offsets.begin(), m_offsets.end() - 1, cursor.begin());
    m_postings.resize(total);
    for (quint32 position = 0; position < textCount; ++position)
        forEachSlotOnce(position, textCount + position + 1, [&](quint32 slot) { m_postings[cursor[slot]++] = position; });
}

quint64 SubstringIndex::runId(const char16_t* units, qsizetype length) const
{
    quint64 id = 0;
    for (qsizetype i = length - 1; i >= 0; --i)
        id = id * m_base + m_symbolOf[units[i]];
    return id;
}

SubstringIndex::Range SubstringIndex::rangeOf(quint64 id) const
{
    size_t slot;
    if (m_direct) {
        slot = size_t(id);
    } else {
        auto found = m_slotOf.find(id);
        if (found == m_slotOf.end())
            return {};
        slot = found->second;
    }
    if (slot + 1 >= m_offsets.size())
        return {};
    return Range{m_offsets[slot], m_offsets[slot + 1]};
}

std::vector<quint32> SubstringIndex::testEveryText(QStringView needle) const
{
    std::vector<quint32> found;
    for (size_t position = 0; position < m_texts.size(); ++position)
        if (m_texts[position].contains(needle))
            found.push_back(quint32(position));
    return found;
}

std::vector<quint32> SubstringIndex::find(QStringView needle) const
{
    std::vector<quint32> found;
    if (needle.isEmpty()) {
        found.resize(m_texts.size());
        for (size_t position = 0; position < found.size(); ++position)
            found[position] = quint32(position);
        return found;
    }
    if (m_symbolOf.empty())
        return found;
    const bool listed = std::all_of(needle.begin(), needle.end(), [this](QChar unit) { return m_symbolOf[unit.unicode()] != 0; });
    if (!listed) {
        // A unit that no text holds, unless it is one that is not listed at all.
        if (m_units == Units::digits && !std::all_of(needle.begin(), needle.end(), isDigit))
            return testEveryText(needle);
        return found;
    }
    const char16_t* units = needle.utf16();
    if (needle.size() <= m_longestRun) {
        const Range range = rangeOf(runId(units, needle.size()));
        found.assign(m_postings.begin() + range.begin, m_postings.begin() + range.end);
        return found;
    }

    // The needle's runs of the longest length, rarest first; the texts listed under all of
    // them are the candidates, each then tested whole.
    std::vector<Range> runs;
    for (qsizetype start = 0; start + m_longestRun <= needle.size(); ++start) {
        const Range range = rangeOf(runId(units + start, m_longestRun));
        if (range.size() == 0)
            return found;
        runs.push_back(range);
    }
    std::sort(runs.begin(), runs.end(), [](const Range& a, const Range& b) { return a.size() < b.size(); });
    std::vector<quint32> candidates(m_postings.begin() + runs.front().begin, m_postings.begin() + runs.front().end);
    for (size_t r = 1; r < runs.size() && candidates.size() > kFewCandidates; ++r) {
        const auto first = m_postings.begin() + runs[r].begin;
        const auto last = m_postings.begin() + runs[r].end;
        std::erase_if(candidates, [&](quint32 position) { return !std::binary_search(first, last, position); });
    }
    for (quint32 position : candidates)
        if (containsUnits(m_texts[position], needle))
            found.push_back(position);
    return found;
}

} // namespace zarv
