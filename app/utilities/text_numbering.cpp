#include "utilities/text_numbering.h"

#include <QHashFunctions>

#include <bit>

namespace zarv {

namespace {

size_t capacityFor(size_t count)
{
    // At most half full.
    return std::bit_ceil(std::max<size_t>(16, count * 2));
}

} // namespace

TextNumbering::TextNumbering(size_t expected)
    : m_slots(capacityFor(expected))
    , m_mask(m_slots.size() - 1)
{
    m_texts.reserve(expected);
}

std::pair<quint32, bool> TextNumbering::number(QStringView text)
{
    if ((m_texts.size() + 1) * 2 > m_slots.size())
        grow();
    const quint32 hash = quint32(qHash(text, 0));
    for (size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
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
    const quint32 hash = quint32(qHash(text, 0));
    for (size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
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
    const size_t mask = slots.size() - 1;
    for (const Slot& slot : m_slots) {
        if (slot.number == kEmpty)
            continue;
        size_t at = slot.hash & mask;
        while (slots[at].number != kEmpty)
            at = (at + 1) & mask;
        slots[at] = slot;
    }
    m_slots = std::move(slots);
    m_mask = mask;
}

} // namespace zarv
