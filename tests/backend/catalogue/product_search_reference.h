/*
 * Filters and sorts the items once in the constructor, then derives ordered keys for barcodes,
 * codes and words; the searches only read these. A search tries an exact barcode or code, then
 * digits inside barcodes and codes, then a short piece of text, then words, and the step that
 * answers also decides the order of the result. Answers are item markers, so they can be compared
 * without knowing positions in the list.
 */
#pragma once

// A plain, slow rendering of the product search rules, written from the rules alone (every
// search walks every key or item with QString::contains), to check the index against.

#include "foundation/records/catalogue/item_model.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <algorithm>
#include <optional>

namespace zarv::test {

/// An item's marker in these tests: its description, unique per item.
inline QString markerOf(const ItemModel& item)
{
    // Items without a description share this marker, so they could not be told apart in an answer.
    return item.description.value_or(QStringLiteral("<unmarked>"));
}

class ReferenceSearch {
public:
    /// `boxOrder`: the items as the box holds them, in key order.
    explicit ReferenceSearch(QList<ItemModel> boxOrder)
    {
        for (const ItemModel& item : boxOrder)
            if (item.isForSale == true)
                m_list.append(item);
        // Stocked items come first; a missing quantity counts as not stocked, like zero or less.
        // The sort has to be stable: items equal in stock and name keep the key order of the box,
        // and the positions stored below depend on it.
        std::stable_sort(m_list.begin(), m_list.end(), [](const ItemModel& a, const ItemModel& b) {
            const bool aStocked = a.totalQty && a.totalQty->toReal() > 0;
            const bool bStocked = b.totalQty && b.totalQty->toReal() > 0;
            if (aStocked != bStocked)
                return aStocked;
            return a.name.value_or(QString()).trimmed().toLower() < b.name.value_or(QString()).trimmed().toLower();
        });
        for (int at = 0; at < m_list.size(); ++at) {
            const ItemModel& item = m_list[at];
            if (item.barcode && !item.barcode->isEmpty())
                put(m_barcodeKeys, m_barcodes, item.barcode->trimmed().toLower(), at);
            for (const ValueMap& entry : item.barcodes.value_or(QList<ValueMap>())) {
                const Value* value = entry.find(QStringLiteral("barcode"));
                if (!value || value->isNull())
                    continue;
                const QString barcode = value->toString().trimmed().toLower();
                if (!barcode.isEmpty())
                    put(m_barcodeKeys, m_barcodes, barcode, at);
            }
        }
        for (int at = 0; at < m_list.size(); ++at) {
            const ItemModel& item = m_list[at];
            if (item.code && !item.code->isEmpty())
                put(m_codeKeys, m_codes, item.code->trimmed().toLower(), at);
        }
        // An item's name words are listed before its code, which sets the key order that search
        // walks. One-character words and the empty pieces left by outer blanks get no key, while a
        // code is listed whole at any length.
        for (int at = 0; at < m_list.size(); ++at) {
            const ItemModel& item = m_list[at];
            if (item.name) {
                for (const QString& word : item.name->toLower().split(whiteSpace()))
                    if (word.size() >= 2)
                        listUnder(word, at);
            }
            if (item.code && !item.code->isEmpty())
                listUnder(item.code->toLower(), at);
        }
    }

    QStringList list() const
    {
        QStringList markers;
        for (const ItemModel& item : m_list)
            markers.append(markerOf(item));
        return markers;
    }
    QStringList page(int index) const
    {
        // With 45 items, page 2 holds the last five and page 3 is empty, since 60 is past the end.
        if (index < 0 || index * 20 >= m_list.size())
            return {};
        return list().mid(index * 20, 20);
    }
    std::optional<QString> byBarcode(const QString& barcode) const { return lookUp(m_barcodes, barcode.trimmed().toLower()); }
    std::optional<QString> byCode(const QString& code) const { return lookUp(m_codes, code.trimmed().toLower()); }

    QStringList search(const QString& text) const
    {
        if (text.isEmpty())
            return {};
        const QString q = text.trimmed().toLower();
        const QStringList words = q.split(whiteSpace());
        QString digits = q;
        digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        // Digits are counted anywhere in the query, so "P12345678" is looked up too, as a whole. A
        // miss falls through to the steps below.
        if (digits.size() >= 8) {
            if (auto hit = byBarcode(q))
                return {*hit};
            if (auto hit = byCode(q))
                return {*hit};
        }
        // "86512" has too few digits for the exact look-up and starts here; if no barcode or code
        // contains it, it goes on to the word search.
        if (!digits.isEmpty() && digits == q) {
            const QStringList found = barcodeContains(digits);
            if (!found.isEmpty())
                return found;
        }
        // A query of blanks trims to an empty string, which splits into one empty word, so it ends
        // here and finds each item that has a name or a code.
        if (words.size() == 1 && q.size() < 3) {
            QStringList found;
            for (const ItemModel& item : m_list) {
                const bool byName = item.name && item.name->toLower().contains(q);
                const bool byCode = item.code && item.code->toLower().contains(q);
                if (byName || byCode)
                    found.append(markerOf(item));
            }
            return found;
        }
        // The first word sets the order, key by key rather than item by item. With items 0 "big
        // milk", 1 "milkshake" and 2 "old milk", the query "milk" gives 0, 2, 1, because the key
        // "milk" was listed before "milkshake". Later words only remove items.
        QList<int> running;
        for (int w = 0; w < words.size(); ++w) {
            QList<int> set;
            for (const QString& key : m_wordKeys)
                if (key.contains(words[w]))
                    for (int at : m_words.value(key))
                        if (!set.contains(at))
                            set.append(at);
            if (w == 0)
                running = set;
            else
                running.removeIf([&](int at) { return !set.contains(at); });
            if (running.isEmpty())
                break;
        }
        QStringList found;
        for (int at : running)
            found.append(markerOf(m_list[at]));
        return found;
    }

    QStringList barcodeContains(const QString& digits) const
    {
        if (digits.isEmpty())
            return {};
        QStringList found;
        QSet<QString> seen;
        const auto visit = [&](const QStringList& keys, const QHash<QString, int>& map) {
            for (const QString& key : keys) {
                if (!key.contains(digits))
                    continue;
                const ItemModel& item = m_list[map.value(key)];
                // An item reached through several keys is shown once, at the first of them. One
                // without pk, barcode and code cannot be recognised again and is added for each
                // matching key.
                const std::optional<QString> identity = item.pk ? item.pk : item.barcode ? item.barcode : item.code;
                if (identity) {
                    if (seen.contains(*identity))
                        continue;
                    seen.insert(*identity);
                }
                found.append(markerOf(item));
            }
        };
        visit(m_barcodeKeys, m_barcodes);
        visit(m_codeKeys, m_codes);
        return found;
    }

private:
    static QRegularExpression whiteSpace()
    {
        // The option lets \s match Unicode blanks too, such as the no-break space.
        return QRegularExpression(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    }
    static void put(QStringList& keys, QHash<QString, int>& map, const QString& key, int at)
    {
        // A repeated key keeps its first place but leads to the last item: if items 0 and 3 share
        // a barcode, it stays listed where 0 put it and answers with 3.
        if (!map.contains(key))
            keys.append(key);
        map.insert(key, at);
    }
    void listUnder(const QString& key, int at)
    {
        // Unlike put, this keeps all the items of a key. A word repeated within one name lists its
        // item twice, which search filters out.
        if (!m_words.contains(key))
            m_wordKeys.append(key);
        m_words[key].append(at);
    }
    std::optional<QString> lookUp(const QHash<QString, int>& map, const QString& key) const
    {
        if (!map.contains(key))
            return std::nullopt;
        return markerOf(m_list[map.value(key)]);
    }

    // The maps below hold positions in this list, so it must not change once they are filled.
    QList<ItemModel> m_list;
    // QHash keeps no order, so each map has a list of its keys in the order they were first added.
    QStringList m_barcodeKeys;
    QHash<QString, int> m_barcodes;
    QStringList m_codeKeys;
    QHash<QString, int> m_codes;
    QStringList m_wordKeys;
    QHash<QString, QList<int>> m_words;
};

} // namespace zarv::test
