#pragma once

#include <QString>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace zarv {

/// A map from texts to values that keeps its entries in insertion order: the order of a
/// JSON object as it was read and the order in which the store writes a map. Two maps are
/// equal when they hold the same keys with equal values, in any order. Lookups are linear;
/// the maps of records are small (JSON objects of a backend reply, the lines of one cart).
///
/// Neither Qt nor the standard library has an insertion-ordered map; QVariantMap and
/// std::map sort their keys.
template<typename T>
class TextMap {
public:
    using mapped_type = T;
    using Entry = std::pair<QString, T>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    TextMap() = default;
    TextMap(std::initializer_list<Entry> entries)
    {
        for (const Entry& entry : entries)
            insert(entry.first, entry.second);
    }

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    bool contains(const QString& key) const { return find(key) != nullptr; }
    const T* find(const QString& key) const
    {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
        return it == m_entries.end() ? nullptr : &it->second;
    }
    T* find(const QString& key) { return const_cast<T*>(std::as_const(*this).find(key)); }
    /// The value under `key`, or `fallback` when there is none.
    T value(const QString& key, const T& fallback = T{}) const
    {
        const T* found = find(key);
        return found ? *found : fallback;
    }

    /// Sets the value under `key`: an existing key keeps its position, a new one goes last.
    void insert(const QString& key, T value)
    {
        if (T* existing = find(key))
            *existing = std::move(value);
        else
            m_entries.emplace_back(key, std::move(value));
    }
    /// Removes `key`; false when it was not there.
    bool remove(const QString& key)
    {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.first == key; });
        if (it == m_entries.end())
            return false;
        m_entries.erase(it);
        return true;
    }
    void reserve(qsizetype count) { m_entries.reserve(size_t(count)); }

    /// Same keys with equal values, in any order. `equal` compares two values.
    template<typename Equal>
    bool equalsUnordered(const TextMap& other, Equal equal) const
    {
        if (size() != other.size())
            return false;
        for (const Entry& entry : m_entries) {
            const T* theirs = other.find(entry.first);
            if (!theirs || !equal(entry.second, *theirs))
                return false;
        }
        return true;
    }
    friend bool operator==(const TextMap& a, const TextMap& b)
    {
        return a.equalsUnordered(b, [](const T& x, const T& y) { return x == y; });
    }

private:
    std::vector<Entry> m_entries;
};

} // namespace zarv
