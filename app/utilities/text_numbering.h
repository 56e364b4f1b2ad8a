#pragma once

#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace zarv {

/// Numbers distinct texts 0, 1, 2, ... in the order they are first met, and finds a text's
/// number again: the key table of an index that must remember the order in which its keys
/// were made. Open addressing over the texts' hashes, so a look-up touches a few neighbouring
/// slots and compares a text only when its hash matches; building a catalogue's indexes
/// through it is several times faster than through QHash or std::unordered_map.
///
/// Holds views of the texts: they must outlive the table and stay unchanged.
class TextNumbering {
public:
    explicit TextNumbering(size_t expected = 0);

    /// The number of `text`, made now (true) or met before (false).
    std::pair<quint32, bool> number(QStringView text);
    std::optional<quint32> find(QStringView text) const;

    size_t size() const { return m_texts.size(); }
    /// The texts by number.
    const std::vector<QStringView>& texts() const { return m_texts; }

private:
    static constexpr quint32 kEmpty = 0xffffffff;
    /// The low half of a text's hash (the table never has more slots than it can address) and
    /// the text's number.
    struct Slot {
        quint32 hash = 0;
        quint32 number = kEmpty;
    };

    void grow();
    /// The first slot probed for a hash: the hash scaled to the slots (any number of them).
    size_t home(quint32 hash) const { return size_t((quint64(hash) * m_slots.size()) >> 32); }
    size_t next(size_t at) const { return at + 1 == m_slots.size() ? 0 : at + 1; }

    std::vector<Slot> m_slots;
    std::vector<QStringView> m_texts;
};

} // namespace zarv
