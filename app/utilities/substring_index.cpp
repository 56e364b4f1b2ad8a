#include "utilities/substring_index.h"

#include "utilities/background_worker.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace zarv {

namespace {

/// Run numbers are used as slots directly up to this many (an alphabet of up to 127 units
/// for runs of three); beyond it they are numbered through a hash.
constexpr quint64 kDirectSlots = quint64(1) << 21;
/// Runs numbered in at most this many slots (digit runs) are listed by parts of the texts
/// side by side (each part keeps a few tables of that size).
constexpr quint64 kPartedSlots = quint64(1) << 18;
/// A candidate's test costs about as much as reading this many bytes of a list.
constexpr size_t kListBytesPerTest = 8;
/// Intersecting stops once this few candidates are left; testing them is cheaper.
constexpr size_t kFewCandidates = 16;

bool isDigit(QChar unit)
{
    return unit >= QLatin1Char('0') && unit <= QLatin1Char('9');
}

/// The bytes that `value` takes as seven bits a byte.
quint32 varintSize(quint32 value)
{
    quint32 size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

quint8* writeVarint(quint8* out, quint32 value)
{
    while (value >= 0x80) {
        *out++ = quint8(value | 0x80);
        value >>= 7;
    }
    *out++ = quint8(value);
    return out;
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
    : SubstringIndex(std::make_shared<const std::vector<QStringView>>(std::move(texts)), units)
{
}

SubstringIndex::SubstringIndex(std::shared_ptr<const std::vector<QStringView>> texts, Units units)
    : m_textList(texts ? std::move(texts) : std::make_shared<const std::vector<QStringView>>())
    , m_texts(*m_textList)
    , m_units(units)
    , m_shortestRun(units == Units::digits ? 2 : 1)
    , m_longestRun(units == Units::digits ? 5 : 3)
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

    // Two passes over the runs of every text: the first measures the list under each slot,
    // the second writes them, in text order; a run met again in the same text counts once.
    // Where the slots are few (digit runs) the texts are cut into parts that both passes
    // read side by side: each part's lists go one after another under a slot, the first
    // position of a part's list written as the gap from the last one of the parts before.
    const quint32 textCount = quint32(m_texts.size());
    const bool parted = m_direct && idSpace <= kPartedSlots;
    const std::vector<std::pair<size_t, size_t>> ranges =
        parted ? rangesOf(textCount) : std::vector<std::pair<size_t, size_t>>{{0, textCount}};
    struct Part {
        size_t from = 0;
        size_t to = 0;
        /// Per slot: the position + 1 of the last text of the part that met it (0: none yet).
        std::vector<quint32> lastText;
        /// Per slot: the bytes of the part's list, then where the part writes next.
        std::vector<quint32> bytes;
        /// Per slot: the position + 1 of the part's first text that met it, then the gap it
        /// is written as.
        std::vector<quint32> first;
    };
    std::vector<Part> parts;
    for (const auto& [from, to] : ranges) {
        Part part{.from = from, .to = to};
        if (m_direct) {
            part.lastText.assign(size_t(idSpace), 0);
            part.bytes.assign(size_t(idSpace), 0);
            part.first.assign(size_t(idSpace), 0);
        }
        parts.push_back(std::move(part));
    }
    // Only one part when the slots are numbered through m_slotOf.
    const auto slotOf = [&](Part& part, quint64 id) -> quint32 {
        if (m_direct)
            return quint32(id);
        const auto [found, made] = m_slotOf.try_emplace(id, quint32(part.bytes.size()));
        if (made) {
            part.lastText.push_back(0);
            part.bytes.push_back(0);
            part.first.push_back(0);
        }
        return found->second;
    };
    // Calls visit(slot, previous) once per slot that the text at `position` meets, with the
    // position + 1 of the part's last text before it that met the slot (0: none).
    const auto forEachSlotOnce = [&](Part& part, size_t position, auto&& visit) {
        const QStringView text = m_texts[position];
        const char16_t* units = text.utf16();
        const qsizetype size = text.size();
        const quint32 marker = quint32(position) + 1;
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
                if (at - start + 1 < m_shortestRun)
                    continue;
                const quint32 slot = slotOf(part, id);
                if (part.lastText[slot] != marker) {
                    const quint32 previous = part.lastText[slot];
                    part.lastText[slot] = marker;
                    visit(slot, previous);
                }
            }
        }
    };
    const auto runParts = [&](auto&& job) {
        if (parts.size() == 1) {
            job(parts.front());
            return;
        }
        std::vector<std::function<void()>> jobs;
        for (Part& part : parts)
            jobs.push_back([&job, &part] { job(part); });
        runTogether(std::move(jobs));
    };
    runParts([&](Part& part) {
        for (size_t position = part.from; position < part.to; ++position) {
            forEachSlotOnce(part, position, [&](quint32 slot, quint32 previous) {
                if (previous == 0)
                    part.first[slot] = quint32(position) + 1;
                else
                    part.bytes[slot] += varintSize(quint32(position) - (previous - 1));
            });
        }
    });

    const size_t slotCount = parts.front().bytes.size();
    m_offsets.resize(slotCount + 1);
    quint32 total = 0;
    for (size_t slot = 0; slot < slotCount; ++slot) {
        m_offsets[slot] = total;
        quint32 lastBefore = 0; // the position + 1 of the last text of the parts before
        for (Part& part : parts) {
            if (part.first[slot] != 0) {
                const quint32 position = part.first[slot] - 1;
                const quint32 gap = lastBefore == 0 ? position : position - (lastBefore - 1);
                part.first[slot] = gap;
                part.bytes[slot] += varintSize(gap);
                lastBefore = part.lastText[slot];
            }
            const quint32 bytes = part.bytes[slot];
            part.bytes[slot] = total; // where the part writes
            total += bytes;
        }
    }
    m_offsets.back() = total;
    m_postings.resize(total);
    runParts([&](Part& part) {
        std::fill(part.lastText.begin(), part.lastText.end(), 0);
        for (size_t position = part.from; position < part.to; ++position) {
            forEachSlotOnce(part, position, [&](quint32 slot, quint32 previous) {
                const quint32 gap = previous == 0 ? part.first[slot] : quint32(position) - (previous - 1);
                quint8* out = m_postings.data() + part.bytes[slot];
                part.bytes[slot] = quint32(writeVarint(out, gap) - m_postings.data());
            });
        }
    });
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

bool SubstringIndex::PostingsReader::next(quint32& position)
{
    if (m_at == m_end)
        return false;
    quint32 value = 0;
    int shift = 0;
    quint8 byte;
    do {
        byte = *m_at++;
        value |= quint32(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    m_current = m_started ? m_current + value : value;
    m_started = true;
    position = m_current;
    return true;
}

std::vector<quint32> SubstringIndex::positionsIn(Range range) const
{
    std::vector<quint32> positions;
    positions.reserve(range.size()); // each position takes one byte or more
    PostingsReader reader(m_postings.data() + range.begin, m_postings.data() + range.end);
    for (quint32 position; reader.next(position);)
        positions.push_back(position);
    return positions;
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
    if (needle.size() < m_shortestRun)
        return testEveryText(needle);
    const char16_t* units = needle.utf16();
    if (needle.size() <= m_longestRun)
        return positionsIn(rangeOf(runId(units, needle.size())));

    // The needle's runs of the longest length, rarest first; the texts listed under all of
    // them are the candidates, each then tested whole.
    std::vector<Range> runs;
    for (qsizetype start = 0; start + m_longestRun <= needle.size(); ++start) {
        const Range range = rangeOf(runId(units + start, m_longestRun));
        if (range.size() == 0)
            return found;
        runs.push_back(range);
    }
    // A list's bytes grow with its length: the shortest lists first.
    std::sort(runs.begin(), runs.end(), [](const Range& a, const Range& b) { return a.size() < b.size(); });
    std::vector<quint32> candidates = positionsIn(runs.front());
    for (size_t r = 1; r < runs.size() && candidates.size() > kFewCandidates; ++r) {
        // A list far longer than the candidates costs more to read than testing them does.
        if (runs[r].size() > candidates.size() * kListBytesPerTest)
            break;
        // Both ascending: keep the candidates that the run's list also holds.
        PostingsReader listed(m_postings.data() + runs[r].begin, m_postings.data() + runs[r].end);
        quint32 next = 0;
        bool more = listed.next(next);
        std::erase_if(candidates, [&](quint32 position) {
            while (more && next < position)
                more = listed.next(next);
            return !more || next != position;
        });
    }
    for (quint32 position : candidates)
        if (containsUnits(m_texts[position], needle))
            found.push_back(position);
    return found;
}

SubstringIndex::Matches::Matches(const SubstringIndex& index, Mode mode, QStringView needle, Range range)
    : m_index(&index)
    , m_mode(mode)
    , m_needle(needle.toString())
    , m_listed(index.m_postings.data() + range.begin, index.m_postings.data() + range.end)
{
}

bool SubstringIndex::Matches::next(quint32& position)
{
    const quint32 texts = quint32(m_index->m_texts.size());
    switch (m_mode) {
    case Mode::none:
        return false;
    case Mode::every:
        if (m_nextText >= texts)
            return false;
        position = m_nextText++;
        return true;
    case Mode::listed:
        return m_listed.next(position);
    case Mode::tested:
        while (m_listed.next(position))
            if (containsUnits(m_index->m_texts[position], m_needle))
                return true;
        return false;
    case Mode::testEvery:
        for (; m_nextText < texts; ++m_nextText) {
            if (m_index->m_texts[m_nextText].contains(m_needle)) {
                position = m_nextText++;
                return true;
            }
        }
        return false;
    }
    return false;
}

SubstringIndex::Matches SubstringIndex::matches(QStringView needle) const
{
    if (needle.isEmpty())
        return Matches(*this, Matches::Mode::every, needle, {});
    if (m_symbolOf.empty())
        return Matches(*this, Matches::Mode::none, needle, {});
    const bool listed = std::all_of(needle.begin(), needle.end(), [this](QChar unit) { return m_symbolOf[unit.unicode()] != 0; });
    if (!listed) {
        if (m_units == Units::digits && !std::all_of(needle.begin(), needle.end(), isDigit))
            return Matches(*this, Matches::Mode::testEvery, needle, {});
        return Matches(*this, Matches::Mode::none, needle, {});
    }
    if (needle.size() < m_shortestRun)
        return Matches(*this, Matches::Mode::testEvery, needle, {});
    const char16_t* units = needle.utf16();
    if (needle.size() <= m_longestRun)
        return Matches(*this, Matches::Mode::listed, needle, rangeOf(runId(units, needle.size())));
    Range rarest;
    for (qsizetype start = 0; start + m_longestRun <= needle.size(); ++start) {
        const Range range = rangeOf(runId(units + start, m_longestRun));
        if (range.size() == 0)
            return Matches(*this, Matches::Mode::none, needle, {});
        if (start == 0 || range.size() < rarest.size())
            rarest = range;
    }
    return Matches(*this, Matches::Mode::tested, needle, rarest);
}

} // namespace zarv
