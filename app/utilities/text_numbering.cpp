#include "utilities/text_numbering.h"


#include <cstring>

namespace zarv {

namespace {

/// A fast hash of the text's units (the table's own: nothing outside it sees the values).
quint32 hashOf(QStringView text)
{
    const auto* units = reinterpret_cast<const unsigned char*>(text.utf16());
    const size_t bytes = size_t(text.size()) * sizeof(char16_t);
    quint64 hash = 0x9e3779b97f4a7c15ULL ^ (quint64(bytes) * 0xff51afd7ed558ccdULL);
    size_t at = 0;
    for (; at + 8 <= bytes; at += 8) {
        quint64 chunk;
        std::memcpy(&chunk, units + at, 8);
        hash = (hash ^ chunk) * 0xff51afd7ed558ccdULL;
        hash ^= hash >> 29;
    }
    if (at < bytes) {
        quint64 chunk = 0;
        std::memcpy(&chunk, units + at, bytes - at);
        hash = (hash ^ chunk) * 0xc4ceb9fe1a85ec53ULL;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return quint32(hash);
}

/// Slots for `count` texts: at most two thirds full, so that a probe passes over about two
/// slots when the text is there and five when it is not.
size_t capacityFor(size_t count)
{
    return std::max<size_t>(16, count + count / 2 + 1);
}

bool isTooFullFor(size_t texts, size_t slots)
{
    return texts * 3 > slots * 2;
}

} // namespace

TextNumbering::TextNumbering(size_t expected)
    : m_slots(capacityFor(expected))
{
    m_texts.reserve(expected);
}

std::pair<quint32, bool> TextNumbering::number(QStringView text)
{
    if (isTooFullFor(m_texts.size() + 1, m_slots.size()))
        grow();
    const quint32 hash = hashOf(text);
    for (size_t at = home(hash);; at = next(at)) {
        Slot& slot = m_slots[at];
        if (slot.number == kEmpty) {
            slot = Slot{hash, quint32(m_texts.size())};
            m_texts.push_back(text);
            return {slot.number, true};
        }
        if (slot.hash == hash && m_texts[slot.number] == text)
            return {slot.number, false};
    }
}

std::optional<quint32> TextNumbering::find(QStringView text) const
{
    const quint32 hash = hashOf(text);
    for (size_t at = home(hash);; at = next(at)) {
        const Slot& slot = m_slots[at];
        if (slot.number == kEmpty)
            return std::nullopt;
        if (slot.hash == hash && m_texts[slot.number] == text)
            return slot.number;
    }
}

void TextNumbering::grow()
{
    std::vector<Slot> slots(m_slots.size() * 2);
    std::swap(slots, m_slots);
    for (const Slot& slot : slots) {
        if (slot.number == kEmpty)
            continue;
        size_t at = home(slot.hash);
        while (m_slots[at].number != kEmpty)
            at = next(at);
        m_slots[at] = slot;
    }
}

} // namespace zarv
