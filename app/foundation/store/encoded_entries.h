#pragma once

#include "foundation/runtime/programmer_error.h"
#include "foundation/store/box_key.h"
#include "foundation/store/store_error.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zarv {

/// A value type whose boxes keep every entry encoded: the box holds each entry's clear
/// stored bytes and decodes them on every read, keeping decoded only the values read last
/// (see EncodedEntries). Meant for the records of which a box holds very many, whose decoded
/// form costs several times their stored bytes (the catalogue's items). A record opts in with
/// `static constexpr bool keptEncodedInBox = true;`.
template<typename V>
concept KeptEncoded = requires { requires V::keptEncodedInBox; };

/// One entry of a walk over EncodedEntries: its key and its value, which the entry keeps
/// alive. Reads like a pair of a std::map: `entry.first`, `entry.second`, or
/// `const auto& [key, value]`.
template<typename V>
class EncodedEntry {
public:
    EncodedEntry(const BoxKey& key, std::shared_ptr<const V> value)
        : first(key), second(*value), m_value(std::move(value))
    {}
    const BoxKey& first;
    const V& second;
    template<std::size_t I>
    const auto& get() const
    {
        if constexpr (I == 0)
            return first;
        else
            return second;
    }

private:
    std::shared_ptr<const V> m_value;
};

/// The entries of a box whose values are KeptEncoded, in key order: each key with its
/// entry's clear stored bytes. Reads decode through the box's codec; the values read last by
/// key (`decoded`) stay decoded, so that what the screens show again and again is decoded
/// once. Walking the entries decodes each value for the visit only.
///
/// Reads like the box's std::map of decoded entries: begin/end, find, lower_bound and
/// upper_bound give iterators whose entries have `first` (the key) and `second` (the value),
/// also as `const auto& [key, value]`; an entry keeps its value alive itself. The iterator
/// also tells an entry's `bytes()` without decoding them.
///
/// The bytes were checked when the box opened, or encoded by the box itself, so a read does
/// not fail; should the codec refuse them all the same, it is reported as a programmer error
/// and the read answers nothing (a walk shows a default value). Used on the box's thread only.
template<typename V>
class EncodedEntries {
public:
    using Decode = std::function<StoreResult<V>(const BoxKey& key, const QByteArray& bytes)>;

    /// How many values stay decoded after a trim, and how many make the box ask for one.
    static constexpr std::size_t kKeptDecoded = 128;
    static constexpr std::size_t kTrimAbove = 256;

    using Map = std::map<BoxKey, QByteArray>;

    using Entry = EncodedEntry<V>;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using reference = Entry;
        struct pointer {
            Entry entry;
            const Entry* operator->() const { return &entry; }
        };

        const_iterator() = default;
        Entry operator*() const { return Entry(m_at->first, m_entries->valueOf(m_at->first, m_at->second)); }
        pointer operator->() const { return pointer{**this}; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_at;
            return before;
        }
        const_iterator& operator--()
        {
            --m_at;
            return *this;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_at == b.m_at; }

        const BoxKey& key() const { return m_at->first; }
        /// The entry's clear stored bytes (shared, never decoded here).
        const QByteArray& bytes() const { return m_at->second; }

    private:
        friend class EncodedEntries;
        const_iterator(const EncodedEntries* entries, typename Map::const_iterator at) : m_entries(entries), m_at(at) {}
        const EncodedEntries* m_entries = nullptr;
        typename Map::const_iterator m_at{};
    };
    using iterator = const_iterator;

    explicit EncodedEntries(Decode decode = {}) : m_decode(std::move(decode)) {}
    EncodedEntries(EncodedEntries&&) noexcept = default;
    EncodedEntries& operator=(EncodedEntries&&) noexcept = default;
    EncodedEntries(const EncodedEntries&) = delete;
    EncodedEntries& operator=(const EncodedEntries&) = delete;

    std::size_t size() const { return m_map.size(); }
    bool empty() const { return m_map.empty(); }
    const_iterator begin() const { return {this, m_map.begin()}; }
    const_iterator end() const { return {this, m_map.end()}; }
    const_iterator find(const BoxKey& key) const { return {this, m_map.find(key)}; }
    const_iterator lower_bound(const BoxKey& key) const { return {this, m_map.lower_bound(key)}; }
    const_iterator upper_bound(const BoxKey& key) const { return {this, m_map.upper_bound(key)}; }
    std::size_t count(const BoxKey& key) const { return m_map.count(key); }
    bool contains(const BoxKey& key) const { return m_map.find(key) != m_map.end(); }

    // ---- For the box ------------------------------------------------------------------------

    /// The value under `key`, decoded and kept among those read last; null when absent. Valid
    /// until that key is written or removed, the entries are cleared, or a trim.
    const V* decoded(const BoxKey& key) const
    {
        if (const auto kept = m_decoded.find(key); kept != m_decoded.end())
            return kept->second.value.get();
        const auto at = m_map.find(key);
        if (at == m_map.end())
            return nullptr;
        std::shared_ptr<const V> value = decodeShared(at->first, at->second);
        if (!value)
            return nullptr;
        const V* read = value.get();
        keep(at->first, std::move(value));
        return read;
    }
    /// True when more values are decoded than kTrimAbove: the box then trims at its next turn.
    bool wantsTrim() const { return m_recent.size() > kTrimAbove; }
    /// Lets all but the kKeptDecoded values read last go back to their bytes.
    void trim() const
    {
        if (m_recent.size() <= kKeptDecoded)
            return;
        const auto keepFrom = m_recent.end() - std::ptrdiff_t(kKeptDecoded);
        for (auto it = m_recent.begin(); it != keepFrom; ++it) {
            // A key read again, or written, since has a later stamp: it stays.
            if (const auto kept = m_decoded.find(it->first); kept != m_decoded.end() && kept->second.stamp == it->second)
                m_decoded.erase(kept);
        }
        m_recent.erase(m_recent.begin(), keepFrom);
    }

    /// Stores `bytes` under `key`, in place of what was there.
    void assign(const BoxKey& key, QByteArray bytes)
    {
        forget(key);
        m_map.insert_or_assign(key, std::move(bytes));
    }
    /// Stores `bytes` under `key` and keeps `value`, which they encode, as its decoded value
    /// (a value just written is likely read next).
    void assign(const BoxKey& key, QByteArray bytes, std::shared_ptr<const V> value)
    {
        forget(key);
        const auto at = m_map.insert_or_assign(key, std::move(bytes)).first;
        keep(at->first, std::move(value));
    }
    /// Adds an entry after every other one (keys come in key order while a box loads).
    void append(BoxKey key, QByteArray bytes) { m_map.emplace_hint(m_map.end(), std::move(key), std::move(bytes)); }
    std::size_t erase(const BoxKey& key)
    {
        forget(key);
        return m_map.erase(key);
    }
    void clear()
    {
        m_decoded.clear();
        m_recent.clear();
        m_map.clear();
    }

private:
    std::shared_ptr<const V> decodeShared(const BoxKey& key, const QByteArray& bytes) const
    {
        StoreResult<V> value = m_decode ? m_decode(key, bytes) : StoreResult<V>(failure(StoreError::undecodable(QString())));
        ZARV_ASSERT_OR(value.ok(), return nullptr);
        return std::make_shared<const V>(std::move(value).value());
    }
    /// The value to show for one entry of a walk: the decoded one when it is kept, else one
    /// decoded for this visit (a default value when the bytes do not read).
    std::shared_ptr<const V> valueOf(const BoxKey& key, const QByteArray& bytes) const
    {
        if (!m_decoded.empty()) {
            if (const auto kept = m_decoded.find(key); kept != m_decoded.end())
                return kept->second.value;
        }
        if (std::shared_ptr<const V> value = decodeShared(key, bytes))
            return value;
        return std::make_shared<const V>();
    }
    /// Drops the decoded value of `key`; its place in the reading order goes at the next trim.
    void forget(const BoxKey& key)
    {
        if (!m_decoded.empty())
            m_decoded.erase(key);
    }
    void keep(const BoxKey& key, std::shared_ptr<const V> value) const
    {
        const quint64 stamp = ++m_lastStamp;
        m_decoded.insert_or_assign(key, Kept{std::move(value), stamp});
        m_recent.emplace_back(key, stamp);
    }

    struct KeyHash {
        std::size_t operator()(const BoxKey& key) const { return qHash(key); }
    };

    Map m_map;
    Decode m_decode;
    /// The values read (or written) last, each with the stamp of its latest reading, and the
    /// keys with their stamps in the order they were read; a key read again is listed again.
    struct Kept {
        std::shared_ptr<const V> value;
        quint64 stamp = 0;
    };
    mutable std::unordered_map<BoxKey, Kept, KeyHash> m_decoded;
    mutable std::vector<std::pair<BoxKey, quint64>> m_recent;
    mutable quint64 m_lastStamp = 0;
};

} // namespace zarv

template<typename V>
struct std::tuple_size<zarv::EncodedEntry<V>> : std::integral_constant<std::size_t, 2> {};
template<typename V>
struct std::tuple_element<0, zarv::EncodedEntry<V>> {
    using type = const zarv::BoxKey;
};
template<typename V>
struct std::tuple_element<1, zarv::EncodedEntry<V>> {
    using type = const V;
};
