/*
 * Builds an in-memory search index over the saleable items and answers page, barcode, code and
 * free-text queries from it. Builder fills the index in fixed steps: items are filtered and sorted
 * first, and from then on an item is known by its position in m_items, which the hashes, word
 * lists and identity table all store. Substring searches return key numbers, which are mapped back
 * to positions and then to items. Queries are const and apply the same lower-casing as the build,
 * so a change to one side must be made on the other.
 */
#include "shared/services/product_search_index.h"

#include "core/utilities/background_worker.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace zarv {

namespace {

/// A set of item positions, walked in ascending order.
class PositionSet {
public:
    // Rounds up to whole 64-bit words: 64 positions need one word, 65 need two.
    explicit PositionSet(size_t size) : m_words((size + 63) / 64, 0) {}
    // The upper bits pick the word and the low six the bit: position 70 is bit 6 of word 1. There
    // is no range check, so position must be below the size given at construction.
    bool contains(quint32 position) const { return (m_words[position >> 6] >> (position & 63)) & 1; }
    /// True when `position` was not in the set before.
    bool insert(quint32 position)
    {
        quint64& word = m_words[position >> 6];
        const quint64 bit = quint64(1) << (position & 63);
        if (word & bit)
            return false;
        word |= bit;
        return true;
    }
    std::vector<quint32> ascending() const
    {
        std::vector<quint32> positions;
        // Clearing the lowest set bit each round visits only members, in ascending order; bit 6 of
        // word 1 gives back 1 * 64 + 6 = 70.
        for (size_t at = 0; at < m_words.size(); ++at)
            for (quint64 word = m_words[at]; word != 0; word &= word - 1)
                positions.push_back(quint32(at * 64 + size_t(std::countr_zero(word))));
        return positions;
    }

private:
    std::vector<quint64> m_words;
};

/// The stock test of the display order: `totalQty` above 0 (absent counts as 0).
bool inStock(const ItemModel& item)
{
    return item.totalQty && item.totalQty->toReal() > 0;
}

} // namespace

// A run of white space counts as one separator, but white space at either end leaves an empty
// piece there: " a  b" gives "", "a", "b". The pieces are views, so the text must outlive them.
QList<QStringView> splitAtWhiteSpace(QStringView text)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        if (!text[at].isSpace()) {
            ++at;
            continue;
        }
        pieces.append(text.mid(start, at - start));
        while (at < text.size() && text[at].isSpace())
            ++at;
        start = at;
    }
    // Appended even when empty, so the result has at least one piece; searchWords relies on that
    // when it takes words.first().
    pieces.append(text.mid(start));
    return pieces;
}

void ProductSearchIndex::OrderedKeys::put(const QString& key, quint32 item)
{
    auto found = slotOf.constFind(key);
    if (found != slotOf.constEnd()) {
        // A repeated key keeps its slot and takes the newer item, so the last put wins while the
        // order of keys stays that of first insertion.
        itemOf[*found] = item;
        return;
    }
    slotOf.insert(key, quint32(keys.size()));
    keys.push_back(key);
    itemOf.push_back(item);
}

std::optional<quint32> ProductSearchIndex::OrderedKeys::find(const QString& key) const
{
    auto found = slotOf.constFind(key);
    if (found == slotOf.constEnd())
        return std::nullopt;
    return itemOf[*found];
}

/// The steps of a build, in order; `stage` names the step under way for the error report.
class ProductSearchIndex::Builder {
public:
    // The stage is a reference to the caller's variable, so it can still be read after an
    // exception has destroyed the builder.
    Builder(ProductSearchIndex& index, const char*& stage) : m_index(index), m_stage(stage) {}

    // The order matters: sorting fixes the positions that later steps record, and the substring
    // step needs the finished word, barcode and code keys.
    void run(std::vector<ItemModel> items)
    {
        m_stage = "keeping the saleable items";
        keepSaleable(std::move(items));
        m_stage = "sorting";
        sortAndPlace();
        m_stage = "building the barcode and code indexes";
        indexBarcodesAndCodes();
        m_stage = "cutting the pages";
        cutPages();
        m_stage = "building the word index";
        indexWords();
        m_stage = "building the substring search";
        indexSubstrings();
    }

private:
    void keepSaleable(std::vector<ItemModel> items)
    {
        m_kept.reserve(items.size());
        for (ItemModel& item : items)
            if (isSaleable(item))
                m_kept.push_back(std::move(item));
    }

    void sortAndPlace()
    {
        const size_t count = m_kept.size();
        std::vector<std::optional<QString>> lowerNames(count);
        std::vector<QStringView> sortNames(count);
        std::vector<bool> stocked(count);
        for (size_t i = 0; i < count; ++i) {
            if (m_kept[i].name) {
                lowerNames[i] = m_kept[i].name->toLower();
                // A view into lowerNames[i], which is why that vector gets its full size
                // beforehand and its strings are moved out only after the sort. An item without a
                // name keeps an empty view and comes before the named ones of its stock group.
                sortNames[i] = QStringView(*lowerNames[i]).trimmed();
            }
            stocked[i] = inStock(m_kept[i]);
        }
        // In stock first, then by the trimmed lower-cased name; the position in the box
        // breaks ties, so that the order is a strict weak order and repeatable.
        std::vector<quint32> order(count);
        std::iota(order.begin(), order.end(), quint32(0));
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            if (stocked[a] != stocked[b])
                return bool(stocked[a]);
            if (const int byName = sortNames[a].compare(sortNames[b], Qt::CaseSensitive); byName != 0)
                return byName < 0;
            return a < b;
        });

        ProductSearchIndex& x = m_index;
        x.m_items.reserve(qsizetype(count));
        x.m_lowerName.reserve(count);
        x.m_lowerCode.reserve(count);
        for (quint32 from : order) {
            ItemModel& item = m_kept[from];
            // The code is read before the item is moved into m_items below. The two lower-case
            // vectors grow in step with m_items, so one position serves all three.
            if (item.code)
                x.m_lowerCode.push_back(item.code->toLower());
            else
                x.m_lowerCode.push_back(std::nullopt);
            x.m_lowerName.push_back(std::move(lowerNames[from]));
            x.m_items.append(std::make_shared<const ItemModel>(std::move(item)));
        }
        m_kept = {};
    }

    void indexBarcodesAndCodes()
    {
        ProductSearchIndex& x = m_index;
        const quint32 count = quint32(x.m_items.size());
        QHash<QString, qint32> identities;
        x.m_identity.reserve(count);
        for (quint32 at = 0; at < count; ++at) {
            const ItemModel& item = *x.m_items.at(at);
            // The first field present decides, even if it holds an empty text: pk, then barcode,
            // then code. Items with equal values share a number, which searchBarcodeContains uses
            // to show only one of them; -1 marks an item with none of the three.
            const std::optional<QString>& identity = item.pk ? item.pk : item.barcode ? item.barcode : item.code;
            if (!identity) {
                x.m_identity.push_back(-1);
                continue;
            }
            auto known = identities.constFind(*identity);
            if (known == identities.constEnd())
                known = identities.insert(*identity, x.m_identityCount++);
            x.m_identity.push_back(*known);
        }

        x.m_barcodes.slotOf.reserve(count);
        // Items are visited in display order, so when two share a barcode the later one owns the
        // key. m_barcodeCount counts every put, not distinct keys: two items with the same barcode
        // add 2 for one key.
        for (quint32 at = 0; at < count; ++at) {
            const ItemModel& item = *x.m_items.at(at);
            // Emptiness is tested before trimming: a barcode of blanks goes in as "".
            if (item.barcode && !item.barcode->isEmpty()) {
                x.m_barcodes.put(item.barcode->trimmed().toLower(), at);
                ++x.m_barcodeCount;
            }
            if (!item.barcodes)
                continue;
            for (const ValueMap& entry : *item.barcodes) {
                const Value* value = entry.find(QStringLiteral("barcode"));
                if (!value || value->isNull())
                    continue;
                const QString barcode = value->toString().trimmed().toLower();
                // Tested after trimming, unlike the item's own barcode above, so an entry of
                // blanks is left out.
                if (barcode.isEmpty())
                    continue;
                x.m_barcodes.put(barcode, at);
                ++x.m_barcodeCount;
            }
        }

        x.m_codes.slotOf.reserve(count);
        for (quint32 at = 0; at < count; ++at) {
            const ItemModel& item = *x.m_items.at(at);
            if (item.code && !item.code->isEmpty())
                x.m_codes.put(item.code->trimmed().toLower(), at);
        }
    }

    void cutPages()
    {
        ProductSearchIndex& x = m_index;
        // mid stops at the end of the list, so the last page may be shorter; no items means no
        // pages.
        for (qsizetype start = 0; start < x.m_items.size(); start += kPageSize)
            x.m_pages.push_back(x.m_items.mid(start, kPageSize));
    }

    void indexWords()
    {
        ProductSearchIndex& x = m_index;
        const quint32 count = quint32(x.m_items.size());
        // The keys are views into the strings of m_lowerName and m_lowerCode, which must not
        // change once this step begins.
        QHash<QStringView, quint32> slotOf;
        slotOf.reserve(count);
        std::vector<std::vector<quint32>> lists;
        const auto listUnder = [&](QStringView key, quint32 at) {
            auto found = slotOf.constFind(key);
            if (found == slotOf.constEnd()) {
                found = slotOf.insert(key, quint32(lists.size()));
                x.m_wordKeys.push_back(key);
                lists.emplace_back();
            }
            // A word twice in one name is listed once: every search takes each item once.
            std::vector<quint32>& items = lists[*found];
            // Comparing with the last entry is enough because positions arrive in ascending order;
            // this also covers a code equal to a word of the same item's name.
            if (items.empty() || items.back() != at)
                items.push_back(at);
        };
        for (quint32 at = 0; at < count; ++at) {
            const std::optional<QString>& name = x.m_lowerName[at];
            const std::optional<QString>& code = x.m_lowerCode[at];
            if (name || code)
                x.m_namedOrCoded.push_back(at);
            if (name) {
                for (QStringView word : splitAtWhiteSpace(*name)) {
                    if (word.size() >= 2) {
                        listUnder(word, at);
                    } else if (word.size() == 1) {
                        // One-unit words are kept apart under their UTF-16 unit, so they never
                        // become keys of the substring search.
                        std::vector<quint32>& items = x.m_oneUnitWords[word[0].unicode()];
                        if (items.empty() || items.back() != at)
                            items.push_back(at);
                    }
                }
            }
            // A code is listed whole, untrimmed and not split: "ab 12" is one key, whereas a name
            // with that text gives two.
            if (code && !code->isEmpty())
                listUnder(*code, at);
        }

        // All lists are flattened into one array. Lists of 2, 1 and 3 items give offsets 0, 2, 3,
        // 6, and key k owns the range from offset k up to offset k + 1; the closing offset pushed
        // at the end lets the last key be read the same way.
        x.m_wordOffsets.reserve(lists.size() + 1);
        size_t total = 0;
        for (const auto& items : lists)
            total += items.size();
        x.m_wordItems.reserve(total);
        for (const auto& items : lists) {
            x.m_wordOffsets.push_back(quint32(x.m_wordItems.size()));
            x.m_wordItems.insert(x.m_wordItems.end(), items.begin(), items.end());
        }
        x.m_wordOffsets.push_back(quint32(x.m_wordItems.size()));
    }

    void indexSubstrings()
    {
        ProductSearchIndex& x = m_index;
        x.m_wordSearch = SubstringIndex(x.m_wordKeys);
        std::vector<QStringView> keys;
        // Barcode keys go first and code keys after them, and searchBarcodeContains relies on this
        // order to tell them apart: with 3 barcode keys, key 4 is code slot 1.
        keys.reserve(x.m_barcodes.keys.size() + x.m_codes.keys.size());
        for (const QString& key : x.m_barcodes.keys)
            keys.push_back(key);
        for (const QString& key : x.m_codes.keys)
            keys.push_back(key);
        x.m_keySearch = SubstringIndex(std::move(keys));
    }

    ProductSearchIndex& m_index;
    const char*& m_stage;
    std::vector<ItemModel> m_kept;
};

Result<std::shared_ptr<const ProductSearchIndex>, ProductSearchIndex::BuildError>
ProductSearchIndex::build(std::vector<ItemModel> items)
{
    // Declared outside the try so that the handler can name the step that threw. The partly filled
    // index is released during unwinding and callers get a BuildError instead of an exception.
    const char* stage = "starting";
    try {
        auto index = std::make_shared<ProductSearchIndex>(PrivateTag{});
        Builder(*index, stage).run(std::move(items));
        return std::shared_ptr<const ProductSearchIndex>(std::move(index));
    } catch (...) {
        return failure(BuildError{detail::exceptionText(std::current_exception()),
                                  QStringLiteral("ProductSearchIndex::build, while %1").arg(QLatin1String(stage))});
    }
}

QList<ItemRef> ProductSearchIndex::page(qsizetype index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    return m_pages[size_t(index)];
}

ItemRef ProductSearchIndex::byBarcode(QStringView barcode) const
{
    // Trimmed and lower-cased like the stored keys; the hash lookup is exact and would miss
    // otherwise.
    const std::optional<quint32> at = m_barcodes.find(barcode.trimmed().toString().toLower());
    return at ? m_items.at(*at) : nullptr;
}

ItemRef ProductSearchIndex::byCode(QStringView code) const
{
    const std::optional<quint32> at = m_codes.find(code.trimmed().toString().toLower());
    return at ? m_items.at(*at) : nullptr;
}

QList<ItemRef> ProductSearchIndex::searchByText(QStringView text) const
{
    if (text.isEmpty())
        return {};
    // Text of blanks only passes the test above and becomes an empty q here; it then reaches
    // searchShortWord, which returns every item that has a name or a code.
    const QString q = text.trimmed().toString().toLower();
    QString digits;
    for (QChar unit : q)
        if (unit >= QLatin1Char('0') && unit <= QLatin1Char('9'))
            digits.append(unit);

    // Digits are counted anywhere in q, but the whole of q is looked up: "ab12345678" qualifies
    // and is tried as it stands, first as a barcode, then as a code. Without a hit the search goes
    // on below.
    if (digits.size() >= 8) {
        if (ItemRef hit = byBarcode(q))
            return {hit};
        if (ItemRef hit = byCode(q))
            return {hit};
    }
    // Only a q made entirely of digits gets here: "123" does, "12a" does not. An empty result
    // falls through to the word search, so digits within names can still match.
    if (!digits.isEmpty() && digits == q) {
        QList<ItemRef> found = searchBarcodeContains(digits);
        if (!found.isEmpty())
            return found;
    }
    const QList<QStringView> words = splitAtWhiteSpace(q);
    // The short path returns items in display order, while searchWords keeps the order in which
    // the first word's hits were found.
    if (words.size() == 1 && q.size() < 3)
        return searchShortWord(q);
    return searchWords(words);
}

QList<ItemRef> ProductSearchIndex::searchBarcodeContains(QStringView digits) const
{
    if (digits.isEmpty())
        return {};
    const size_t barcodeKeys = m_barcodes.keys.size();
    std::vector<bool> seen(size_t(m_identityCount), false);
    std::vector<quint32> found;
    for (quint32 key : m_keySearch.find(digits)) {
        // Key numbers below barcodeKeys are barcode slots; the rest, less that count, are code
        // slots. Both lead to an item position.
        const quint32 at = key < barcodeKeys ? m_barcodes.itemOf[key] : m_codes.itemOf[key - barcodeKeys];
        const qint32 identity = m_identity[at];
        // One item can match by several barcodes and its code, and distinct items can share an
        // identity; only the first hit is kept. Items numbered -1 skip this test.
        if (identity >= 0) {
            if (seen[size_t(identity)])
                continue;
            seen[size_t(identity)] = true;
        }
        found.push_back(at);
    }
    return itemsAt(found);
}

QList<ItemRef> ProductSearchIndex::itemsAt(const std::vector<quint32>& positions) const
{
    QList<ItemRef> items;
    items.reserve(qsizetype(positions.size()));
    for (quint32 at : positions)
        items.append(m_items.at(at));
    return items;
}

void ProductSearchIndex::collectWord(QStringView word, std::vector<bool>& marks, std::vector<quint32>* inOrder) const
{
    // marks needs one entry per item. It also stops an item found under several keys from being
    // added to inOrder twice; callers that only need membership pass null.
    for (quint32 key : m_wordSearch.find(word)) {
        for (quint32 at = m_wordOffsets[key]; at < m_wordOffsets[key + 1]; ++at) {
            const quint32 item = m_wordItems[at];
            if (marks[item])
                continue;
            marks[item] = true;
            if (inOrder)
                inOrder->push_back(item);
        }
    }
}

// A name contains a one-word q exactly when one of the name's words does, since q holds no
// white space: a word of two or more units is a key of the word index, a one-unit word is
// in m_oneUnitWords. A non-empty code is a key as it is. So the keys containing q, plus the
// one-unit words equal to q, give the items of the scan over all names and codes.
QList<ItemRef> ProductSearchIndex::searchShortWord(const QString& q) const
{
    if (q.isEmpty())
        return itemsAt(m_namedOrCoded);
    // Hits come in key order and may repeat; the set removes repeats and restores display order.
    PositionSet found(size_t(m_items.size()));
    for (quint32 key : m_wordSearch.find(q))
        for (quint32 at = m_wordOffsets[key]; at < m_wordOffsets[key + 1]; ++at)
            found.insert(m_wordItems[at]);
    if (q.size() == 1) {
        auto words = m_oneUnitWords.constFind(q[0].unicode());
        if (words != m_oneUnitWords.constEnd())
            for (quint32 at : *words)
                found.insert(at);
    }
    return itemsAt(found.ascending());
}

QList<ItemRef> ProductSearchIndex::searchWords(const QList<QStringView>& words) const
{
    const size_t count = size_t(m_items.size());
    std::vector<bool> firstMarks(count, false);
    std::vector<quint32> running;
    collectWord(words.first(), firstMarks, &running);
    // Each further word narrows the result: if "red" finds items 4 and 9 and "cup" marks 9, "red
    // cup" leaves 9. Erasing keeps the first word's order, and the loop ends early once nothing is
    // left.
    for (qsizetype w = 1; w < words.size() && !running.empty(); ++w) {
        std::vector<bool> marks(count, false);
        collectWord(words[w], marks, nullptr);
        std::erase_if(running, [&](quint32 at) { return !marks[at]; });
    }
    return itemsAt(running);
}

} // namespace zarv
