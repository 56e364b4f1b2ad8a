#include "core/utilities/substring_index.h"

#include <algorithm>
#include <limits>

namespace zarv {

namespace {

/// Run ids are used as slots directly up to this many; beyond it (an alphabet of more than
/// 127 distinct units) they are numbered through a hash.
constexpr quint64 kDirectSlots = quint64(1) << 21;
constexpr qsizetype kLongestRun = 3;

} // namespace

SubstringIndex::SubstringIndex(std::vector<QStringView> texts)
    : m_texts(std::move(texts))
    , m_symbolOf(size_t(std::numeric_limits<char16_t>::max()) + 1, 0)
{
    quint32 symbols = 0;
    for (QStringView text : m_texts)
        for (QChar unit : text)
            if (quint32& symbol = m_symbolOf[unit.unicode()]; symbol == 0)
                symbol = ++symbols;
    m_base = quint64(symbols) + 1;
    const quint64 idSpace = m_base * m_base * m_base;
    m_direct = idSpace <= kDirectSlots;

    // First pass: the slot of every run, once per text, and how many texts each slot lists.
    std::vector<quint32> textsPerSlot;
    std::vector<quint32> lastTextOfSlot; // position + 1 of the last text counted
    if (m_direct) {
        textsPerSlot.assign(size_t(idSpace), 0);
        lastTextOfSlot.assign(size_t(idSpace), 0);
    }
    std::vector<quint32> slotsInTextOrder;
    std::vector<size_t> textEnds;
    textEnds.reserve(m_texts.size());
    for (size_t position = 0; position < m_texts.size(); ++position) {
        const QStringView text = m_texts[position];
        const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
        const quint32 marker = quint32(position) + 1;
        for (qsizetype start = 0; start < text.size(); ++start) {
            const qsizetype longest = std::min(kLongestRun, text.size() - start);
            for (qsizetype length = 1; length <= longest; ++length) {
                const quint64 id = runId(units + start, length);
                quint32 slot;
                if (m_direct) {
                    slot = quint32(id);
                } else {
                    auto found = m_slotOf.constFind(id);
                    if (found == m_slotOf.constEnd()) {
                        slot = quint32(textsPerSlot.size());
                        m_slotOf.insert(id, slot);
                        textsPerSlot.push_back(0);
                        lastTextOfSlot.push_back(0);
                    } else {
                        slot = *found;
                    }
                }
                if (lastTextOfSlot[slot] != marker) {
                    lastTextOfSlot[slot] = marker;
                    ++textsPerSlot[slot];
                    slotsInTextOrder.push_back(slot);
                }
            }
        }
        textEnds.push_back(slotsInTextOrder.size());
    }
    lastTextOfSlot = {};

    // Second pass: the lists themselves, each in text order.
    m_offsets.resize(textsPerSlot.size() + 1);
    quint32 total = 0;
    for (size_t slot = 0; slot < textsPerSlot.size(); ++slot) {
        m_offsets[slot] = total;
        total += textsPerSlot[slot];
    }
    m_offsets.back() = total;
    std::vector<quint32> cursor(m_offsets.begin(), m_offsets.end() - 1);
    m_postings.resize(total);
    size_t next = 0;
    for (size_t position = 0; position < m_texts.size(); ++position)
        for (; next < textEnds[position]; ++next)
            m_postings[cursor[slotsInTextOrder[next]]++] = quint32(position);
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
        auto found = m_slotOf.constFind(id);
        if (found == m_slotOf.constEnd())
            return {};
        slot = *found;
    }
    if (slot + 1 >= m_offsets.size())
        return {};
    return Range{m_offsets[slot], m_offsets[slot + 1]};
}

bool SubstringIndex::knowsAllUnits(QStringView needle) const
{
    if (m_symbolOf.empty())
        return false;
    return std::all_of(needle.begin(), needle.end(), [this](QChar unit) { return m_symbolOf[unit.unicode()] != 0; });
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
    if (!knowsAllUnits(needle))
        return found;
    const auto* units = reinterpret_cast<const char16_t*>(needle.utf16());
    if (needle.size() <= kLongestRun) {
        const Range range = rangeOf(runId(units, needle.size()));
        found.assign(m_postings.begin() + range.begin, m_postings.begin() + range.end);
        return found;
    }
    Range rarest{0, std::numeric_limits<quint32>::max()};
    for (qsizetype start = 0; start + kLongestRun <= needle.size(); ++start) {
        const Range range = rangeOf(runId(units + start, kLongestRun));
        if (range.size() < rarest.size())
            rarest = range;
        if (rarest.size() == 0)
            return found;
    }
    for (quint32 at = rarest.begin; at < rarest.end; ++at) {
        const quint32 position = m_postings[at];
        if (m_texts[position].contains(needle))
            found.push_back(position);
    }
    return found;
}

} // namespace zarv
