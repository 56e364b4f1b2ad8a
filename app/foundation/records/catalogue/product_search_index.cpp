#include "foundation/records/catalogue/product_search_index.h"

#include "foundation/runtime/programmer_error.h"
#include "utilities/background_worker.h"
#include "utilities/free_memory.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <functional>
#include <span>
#include <stdexcept>

namespace zarv {

namespace {

/// A set of item positions, walked in ascending order.
class PositionSet {
public:
    explicit PositionSet(size_t size) : m_words((size + 63) / 64, 0) {}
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
    void add(quint32 position) { m_words[position >> 6] |= quint64(1) << (position & 63); }
    /// True when `position` was in the set; it is not any more.
    bool take(quint32 position)
    {
        quint64& word = m_words[position >> 6];
        const quint64 bit = quint64(1) << (position & 63);
        if (!(word & bit))
            return false;
        word &= ~bit;
        return true;
    }
    /// Keeps only the positions that `other` (of the same size) holds too.
    void keepOnly(const PositionSet& other)
    {
        for (size_t at = 0; at < m_words.size(); ++at)
            m_words[at] &= other.m_words[at];
    }
    qsizetype count() const
    {
        qsizetype total = 0;
        for (quint64 word : m_words)
            total += std::popcount(word);
        return total;
    }
    /// Appends the positions from `from` on, ascending, while `out` holds fewer than `until`;
    /// returns the next position not appended (or one past the last word).
    size_t appendFrom(size_t from, std::vector<quint32>& out, size_t until) const
    {
        size_t at = from >> 6;
        if (at >= m_words.size())
            return from;
        quint64 word = m_words[at] & (~quint64(0) << (from & 63));
        while (true) {
            for (; word != 0; word &= word - 1) {
                const size_t position = at * 64 + size_t(std::countr_zero(word));
                if (out.size() >= until)
                    return position;
                out.push_back(quint32(position));
            }
            if (++at >= m_words.size())
                return at * 64;
            word = m_words[at];
        }
    }

private:
    std::vector<quint64> m_words;
};

/// The stock test of the display order: `totalQty` above 0 (absent counts as 0).
bool inStock(const ItemModel& item)
{
    return item.totalQty && item.totalQty->toReal() > 0;
}

/// The first eight UTF-16 units of a text packed so that comparing two keys compares the
/// texts' first eight units in code unit order (a shorter text is padded with 0).
struct NamePrefix {
    quint64 high = 0;
    quint64 low = 0;
    explicit NamePrefix(QStringView text)
    {
        for (qsizetype i = 0; i < 8; ++i) {
            const quint64 unit = i < text.size() ? text[i].unicode() : 0;
            quint64& half = i < 4 ? high : low;
            half = (half << 16) | unit;
        }
    }
    auto operator<=>(const NamePrefix&) const = default;
};

} // namespace

namespace {

/// Calls visit(piece) for each word of `text` as splitAtWhiteSpace gives them.
template<typename Visit>
void forEachWord(QStringView text, Visit&& visit)
{
    qsizetype start = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        if (!text[at].isSpace()) {
            ++at;
            continue;
        }
        visit(text.mid(start, at - start));
        while (at < text.size() && text[at].isSpace())
            ++at;
        start = at;
    }
    visit(text.mid(start));
}

} // namespace

QList<QStringView> splitAtWhiteSpace(QStringView text)
{
    QList<QStringView> pieces;
    forEachWord(text, [&pieces](QStringView piece) { pieces.append(piece); });
    return pieces;
}

// ---- FoundItems ----------------------------------------------------------------------------

/// Makes the positions of a search's answer in its order, a part at a time.
class FoundWalk {
public:
    virtual ~FoundWalk() = default;
    /// Appends the next positions to `positions` until it holds `count` or the answer ends.
    virtual void extend(std::vector<quint32>& positions, size_t count) = 0;
};

namespace {

/// The positions of a set, ascending.
class AscendingWalk final : public FoundWalk {
public:
    explicit AscendingWalk(PositionSet set) : m_set(std::move(set)) {}
    void extend(std::vector<quint32>& positions, size_t count) override { m_next = m_set.appendFrom(m_next, positions, count); }

private:
    PositionSet m_set;
    size_t m_next = 0;
};

/// The positions of a list of the index, in its order.
class ListWalk final : public FoundWalk {
public:
    explicit ListWalk(std::span<const quint32> list) : m_list(list) {}
    void extend(std::vector<quint32>& positions, size_t count) override
    {
        const size_t to = std::min(m_list.size(), m_next + (count - std::min(count, positions.size())));
        positions.insert(positions.end(), m_list.begin() + std::ptrdiff_t(m_next), m_list.begin() + std::ptrdiff_t(to));
        m_next = to;
    }

private:
    std::span<const quint32> m_list;
    size_t m_next = 0;
};

/// The items listed under the keys of a word search, the keys in their order and each key's
/// items in its list's order, each of those in `matching` once, where it is first met.
class KeyOrderWalk final : public FoundWalk {
public:
    KeyOrderWalk(std::vector<quint32> keys, const std::vector<quint32>& offsets, const std::vector<quint32>& items,
                 PositionSet matching)
        : m_keys(std::move(keys)), m_offsets(offsets), m_items(items), m_matching(std::move(matching))
    {
        if (!m_keys.empty())
            m_at = m_offsets[m_keys.front()];
    }
    void extend(std::vector<quint32>& positions, size_t count) override
    {
        while (m_key < m_keys.size() && positions.size() < count) {
            const quint32 end = m_offsets[m_keys[m_key] + 1];
            for (; m_at < end && positions.size() < count; ++m_at)
                if (m_matching.take(m_items[m_at]))
                    positions.push_back(m_items[m_at]);
            if (m_at < end)
                return;
            if (++m_key < m_keys.size())
                m_at = m_offsets[m_keys[m_key]];
        }
    }

private:
    std::vector<quint32> m_keys;
    const std::vector<quint32>& m_offsets;
    const std::vector<quint32>& m_items;
    /// The matching items not yet handed out.
    PositionSet m_matching;
    size_t m_key = 0;
    quint32 m_at = 0;
};

/// The items under the barcode keys and then the code keys of a digit search, in key order,
/// each identity once (an item without one every time it is met), found as they are asked for.
class IdentityOnceWalk final : public FoundWalk {
public:
    struct Keys {
        const SubstringIndex* search = nullptr;
        const std::vector<quint32>* itemOf = nullptr;
    };
    IdentityOnceWalk(QStringView digits, Keys barcodes, Keys codes, const std::vector<quint32>& identityOf, quint32 noIdentity,
                     size_t identityCount)
        : m_lists{barcodes, codes}
        , m_matches{barcodes.search->matches(digits), codes.search->matches(digits)}
        , m_identityOf(identityOf)
        , m_noIdentity(noIdentity)
        , m_identities(identityCount)
    {
    }
    void extend(std::vector<quint32>& positions, size_t count) override
    {
        quint32 item;
        while (positions.size() < count && nextItem(item))
            positions.push_back(item);
    }
    /// The whole answer over the keys found for the digits: de-duplicated through a short
    /// sorted list for at most kFewKeys keys (making a set over every item costs more than
    /// such an answer), else through such a set.
    static constexpr size_t kFewKeys = 1024;
    static std::vector<quint32> wholeAnswer(const std::vector<quint32>& barcodeKeys, const Keys& barcodes,
                                            const std::vector<quint32>& codeKeys, const Keys& codes,
                                            const std::vector<quint32>& identityOf, quint32 noIdentity,
                                            size_t identityCount)
    {
        std::vector<quint32> positions;
        const bool few = barcodeKeys.size() + codeKeys.size() <= kFewKeys;
        std::vector<quint32> seen; // ascending, for few keys
        std::optional<PositionSet> identities;
        if (!few)
            identities.emplace(identityCount);
        const auto firstTime = [&](quint32 identity) {
            if (!few)
                return identities->insert(identity);
            const auto at = std::lower_bound(seen.begin(), seen.end(), identity);
            if (at != seen.end() && *at == identity)
                return false;
            seen.insert(at, identity);
            return true;
        };
        for (const auto& [keys, itemOf] : {std::pair{&barcodeKeys, barcodes.itemOf}, std::pair{&codeKeys, codes.itemOf}})
            for (const quint32 key : *keys) {
                const quint32 item = (*itemOf)[key];
                if (item == noIdentity) // a key without holders
                    continue;
                const quint32 identity = identityOf[item];
                if (identity == noIdentity || firstTime(identity))
                    positions.push_back(item);
            }
        return positions;
    }

private:
    bool nextItem(quint32& item)
    {
        for (; m_list < 2; ++m_list) {
            for (quint32 key; m_matches[m_list].next(key);) {
                item = (*m_lists[m_list].itemOf)[key];
                const quint32 identity = m_identityOf[item];
                if (identity == m_noIdentity || m_identities.insert(identity))
                    return true;
            }
        }
        return false;
    }

    Keys m_lists[2];
    SubstringIndex::Matches m_matches[2];
    const std::vector<quint32>& m_identityOf;
    quint32 m_noIdentity;
    PositionSet m_identities;
    size_t m_list = 0;
};

/// The same answer over the keys of a patched index in the order a build would have made
/// them, testing each key for the digits, found as they are asked for: for a counted answer
/// of many keys, which holds a match every few keys.
class MadeOrderDigitWalk final : public FoundWalk {
public:
    struct Keys {
        const std::vector<quint32>* order = nullptr;
        const std::vector<QStringView>* texts = nullptr;
        const std::vector<quint32>* itemOf = nullptr;
    };
    MadeOrderDigitWalk(QStringView digits, Keys barcodes, Keys codes, const std::vector<quint32>& identityOf,
                       quint32 none, size_t identityCount)
        : m_digits(digits.toString()), m_lists{barcodes, codes}, m_identityOf(identityOf), m_none(none), m_identities(identityCount)
    {
    }
    void extend(std::vector<quint32>& positions, size_t count) override
    {
        for (; m_list < 2 && positions.size() < count; ++m_list, m_at = 0) {
            const Keys& keys = m_lists[m_list];
            for (; m_at < keys.order->size() && positions.size() < count; ++m_at) {
                const quint32 key = (*keys.order)[m_at];
                const quint32 item = (*keys.itemOf)[key];
                if (item == m_none || !(*keys.texts)[key].contains(m_digits))
                    continue;
                const quint32 identity = m_identityOf[item];
                if (identity == m_none || m_identities.insert(identity))
                    positions.push_back(item);
            }
            if (m_at < keys.order->size())
                return;
        }
    }

private:
    QString m_digits;
    Keys m_lists[2];
    const std::vector<quint32>& m_identityOf;
    quint32 m_none;
    PositionSet m_identities;
    size_t m_list = 0;
    size_t m_at = 0;
};

} // namespace

std::vector<quint32> ProductSearchIndex::keysContaining(const SubstringIndex& search, const std::vector<QStringView>& keys,
                                                        QStringView needle)
{
    std::vector<quint32> found = search.find(needle);
    for (auto key = quint32(search.size()); key < quint32(keys.size()); ++key)
        if (keys[key].contains(needle))
            found.push_back(key);
    return found;
}

template<typename FirstOf, typename SubOf>
void ProductSearchIndex::inMadeOrder(std::vector<quint32>& keys, FirstOf firstOf, SubOf subOf) const
{
    if (m_keysInMadeOrder)
        return;
    std::sort(keys.begin(), keys.end(), [&](quint32 a, quint32 b) {
        const quint32 firstA = firstOf(a);
        const quint32 firstB = firstOf(b);
        if (firstA != firstB)
            return firstA < firstB; // kNone, the largest, last
        if (firstA == kNone)
            return a < b;
        return subOf(a) < subOf(b);
    });
}

FoundItems::FoundItems(std::shared_ptr<const ProductSearchIndex> index, std::vector<quint32> positions)
    : m_index(std::move(index))
    , m_size(qsizetype(positions.size()))
    , m_made(std::make_shared<Made>())
{
    m_made->positions = std::move(positions);
}

FoundItems::FoundItems(std::shared_ptr<const ProductSearchIndex> index, qsizetype size, std::unique_ptr<FoundWalk> walk)
    : m_index(std::move(index))
    , m_size(size)
    , m_made(std::make_shared<Made>())
{
    m_made->walk = std::move(walk);
}

std::span<const quint32> FoundItems::firstPositions(qsizetype count) const
{
    if (!m_made)
        return {};
    const size_t wanted = size_t(std::clamp<qsizetype>(count, 0, m_size));
    const std::lock_guard<std::mutex> lock(m_made->making);
    std::vector<quint32>& made = m_made->positions;
    if (made.size() < wanted && m_made->walk) {
        m_made->walk->extend(made, wanted);
        if (made.size() >= size_t(m_size))
            m_made->walk.reset();
    }
    return std::span<const quint32>(made.data(), std::min(wanted, made.size()));
}

quint32 FoundItems::positionAt(qsizetype i) const
{
    return firstPositions(i + 1)[size_t(i)];
}

const ItemModel& FoundItems::operator[](qsizetype i) const
{
    return *at(i);
}

ItemRef FoundItems::at(qsizetype i) const
{
    if (m_items.size() <= size_t(i))
        m_items.resize(size_t(i) + 1);
    ItemRef& item = m_items[size_t(i)];
    if (!item)
        item = m_index->item(positionAt(i));
    return item;
}

QList<ItemRef> FoundItems::mid(qsizetype from, qsizetype count) const
{
    QList<ItemRef> items;
    if (from < 0) { // as QList::mid: the part before 0 counts against `count`
        count += from;
        from = 0;
    }
    const qsizetype to = std::min(size(), from + std::max<qsizetype>(count, 0));
    if (from >= to)
        return items;
    firstPositions(to);
    if (m_items.size() < size_t(to))
        m_items.resize(size_t(to));
    items.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        items.append(at(i));
    return items;
}

// ---- Building --------------------------------------------------------------------------------

namespace {

/// True when lower-casing leaves `text` as it is, known without folding it: ASCII without
/// capitals (digits, most codes).
bool staysAsItIs(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar unit) {
        return unit.unicode() < 0x80 && !(unit >= QLatin1Char('A') && unit <= QLatin1Char('Z'));
    });
}

} // namespace

std::optional<quint32> ProductSearchIndex::OrderedKeys::find(QStringView key) const
{
    const std::optional<quint32> slot = numbering->find(key);
    if (!slot || itemOf[*slot] == kNone)
        return std::nullopt;
    return itemOf[*slot];
}

namespace {

/// Puts `key` of the item at `item` (its `sub`-th key) into a key table being built.
void putKey(TextNumbering& numbering, std::vector<quint32>& itemOf, std::vector<quint32>& firstItemOf,
            std::vector<quint16>& subs, QStringView key, quint32 item, size_t sub)
{
    const auto [slot, made] = numbering.number(key);
    if (made) {
        itemOf.push_back(item);
        firstItemOf.push_back(item);
        subs.push_back(quint16(std::min<size_t>(sub, 0xffff)));
    } else {
        itemOf[slot] = item;
    }
}

/// The texts of `numbering` by number, as a list that keeps the numbering alive: what a
/// substring index over a key table shares instead of a copy of its views.
std::shared_ptr<const std::vector<QStringView>> keyList(const std::shared_ptr<const TextNumbering>& numbering)
{
    return std::shared_ptr<const std::vector<QStringView>>(numbering, &numbering->texts());
}

} // namespace

namespace {

/// The fields of an item that a build reads.
const records::StoredFieldSet& indexedFields()
{
    static const records::StoredFieldSet fields =
        records::storedFieldSet<ItemModel>(&ItemModel::pk, &ItemModel::name, &ItemModel::code, &ItemModel::isForSale,
                                           &ItemModel::barcode, &ItemModel::totalQty, &ItemModel::barcodes);
    return fields;
}

} // namespace

/// The steps of a build. First every item's indexed fields are read from its bytes and the
/// saleable ones' texts taken out, in box order and in parallel parts: the lower-cased name
/// and code, the folded barcodes and code packed one after another, and the identity text
/// (the later steps then read a few compact buffers instead of every item's own texts). Then
/// the sort (in parts, merged), then the word index, the barcode index, the code index and the
/// identities at the same time, the digit counts after the last three: each writes its own
/// members and only reads what came before. `stage` names the step under way.
class ProductSearchIndex::Builder {
public:
    Builder(ProductSearchIndex& index, QString& stage) : m_index(index), m_stage(stage) {}

    void run(StoredItems items)
    {
        m_stage = QStringLiteral("reading the items' texts");
        m_items = std::move(items.items);
        m_index.m_registry = std::move(items.registry);
        m_index.m_box = std::move(items.box);
        extractTexts();
        m_stage = QStringLiteral("sorting");
        sortAndPlace();
        m_stage = QStringLiteral("building the word, barcode and code indexes");
        // The digit counts read the barcode, code and identity tables only: they follow
        // those while the word index is still being made. What the steps read goes as soon
        // as the last of them has read it. The memory that the sort and each large step
        // free is handed back to the system at once, on their own threads while the other
        // steps go on: the build's peak is near the end of the key steps.
        runTogether({[this] {
                         indexWords();
                         returnFreeMemoryToSystem();
                     },
                     [this] {
                         runTogether({[this] {
                                          indexBarcodes();
                                          returnFreeMemoryToSystem();
                                      },
                                      [this] {
                                          indexCodes();
                                          returnFreeMemoryToSystem();
                                      },
                                      [this] { indexIdentities(); }});
                         m_stage = QStringLiteral("counting the digit searches");
                         countDigitSearches();
                     },
                     [] { returnFreeMemoryToSystem(); }});
    }

private:
    /// Where a text taken out of an item lies in one of its part's buffers.
    struct Span {
        static constexpr quint32 kAbsent = 0xffffffff;
        quint32 offset = 0;
        /// kAbsent: the item has no such text.
        quint32 length = kAbsent;
        bool present() const { return length != kAbsent; }
    };
    /// What was taken out of one item (in box order), as places in its part's buffers: the
    /// later steps read it through m_textAt, in display order.
    struct Texts {
        /// The name and the code lower-cased (not trimmed), in the part's nameUnits.
        Span name;
        Span lowerCode;
        /// The code trimmed and lower-cased, in the part's units.
        Span codeKey;
        /// In the part's identityUnits.
        Span identity;
        /// Its barcode keys are m_barcodeKeys[firstBarcode, endBarcode).
        quint32 firstBarcode = 0;
        quint32 endBarcode = 0;
        quint8 part = 0;
        bool saleable = false;
        bool stocked = false;
    };
    /// The packed texts of one part, read side by side with the others.
    struct Part {
        size_t from = 0;
        size_t to = 0;
        /// The folded barcodes and codes.
        std::vector<char16_t> units;
        std::vector<Span> barcodes;
        /// The identity texts, in a buffer of their own: only the build reads them.
        std::vector<char16_t> identityUnits;
        /// The lower-cased names and codes, which only the build reads.
        std::vector<char16_t> nameUnits;
        static Span addTo(std::vector<char16_t>& buffer, QStringView text)
        {
            const Span span{quint32(buffer.size()), quint32(text.size())};
            buffer.insert(buffer.end(), text.utf16(), text.utf16() + text.size());
            return span;
        }
        Span add(QStringView text) { return addTo(units, text); }
        /// Adds `text` trimmed and lower-cased.
        Span addFolded(QStringView text)
        {
            const QStringView trimmed = text.trimmed();
            if (staysAsItIs(trimmed))
                return add(trimmed);
            return add(trimmed.toString().toLower());
        }
    };
    /// Where a part's buffers begin, once they are final.
    struct PartUnits {
        const char16_t* units = nullptr;
        const char16_t* identityUnits = nullptr;
        const char16_t* nameUnits = nullptr;
    };

    static void readPart(const std::vector<StoredItem>& items, const AdapterRegistry& registry, std::vector<Texts>& texts,
                         Part& part, quint8 partNumber)
    {
        for (size_t i = part.from; i < part.to; ++i) {
            Result<ItemModel, CodecError> read = decodeRecordFields<ItemModel>(items[i].bytes, indexedFields(), registry);
            if (!read)
                throw std::runtime_error(QStringLiteral("the item %1 cannot be read: %2")
                                             .arg(items[i].key.debugText(), read.error().message)
                                             .toStdString());
            ItemModel& item = read.value();
            Texts& t = texts[i];
            t.part = partNumber;
            t.saleable = isSaleable(item);
            if (!t.saleable)
                continue;
            const auto addLowered = [&part](QString text) {
                return staysAsItIs(text) ? Part::addTo(part.nameUnits, text) : Part::addTo(part.nameUnits, std::move(text).toLower());
            };
            if (item.name)
                t.name = addLowered(*item.name);
            if (item.code)
                t.lowerCode = addLowered(*item.code);
            t.stocked = inStock(item);
            t.firstBarcode = quint32(part.barcodes.size());
            // Emptiness is tested before trimming: a barcode of blanks goes in as "".
            if (item.barcode && !item.barcode->isEmpty())
                part.barcodes.push_back(part.addFolded(*item.barcode));
            if (item.barcodes) {
                for (const ValueMap& entry : *item.barcodes) {
                    const Value* value = entry.find(QStringLiteral("barcode"));
                    if (!value || value->isNull())
                        continue;
                    const Span barcode = part.addFolded(value->toString());
                    if (barcode.length > 0)
                        part.barcodes.push_back(barcode);
                }
            }
            t.endBarcode = quint32(part.barcodes.size());
            if (item.code && !item.code->isEmpty())
                t.codeKey = part.addFolded(*item.code);
            const std::optional<QString>& identity = item.pk ? item.pk : item.barcode ? item.barcode : item.code;
            if (identity)
                t.identity = Part::addTo(part.identityUnits, *identity);
        }
    }

    void extractTexts()
    {
        const size_t count = m_items.size();
        m_texts.resize(count);
        std::vector<Part> parts;
        for (const auto& [from, to] : rangesOf(count))
            parts.push_back(Part{.from = from, .to = to});
        std::vector<std::function<void()>> jobs;
        const AdapterRegistry& registry = *m_index.m_registry;
        for (size_t p = 0; p < parts.size(); ++p)
            jobs.push_back([this, &parts, &registry, p] { readPart(m_items, registry, m_texts, parts[p], quint8(p)); });
        runTogether(std::move(jobs));

        // The parts' buffers are final now: their barcodes become views.
        for (Part& part : parts) {
            part.units.shrink_to_fit();
            const quint32 barcodesBefore = quint32(m_barcodeKeys.size());
            for (const Span& span : part.barcodes)
                m_barcodeKeys.push_back(QStringView(part.units.data() + span.offset, qsizetype(span.length)));
            for (size_t i = part.from; i < part.to; ++i) {
                m_texts[i].firstBarcode += barcodesBefore;
                m_texts[i].endBarcode += barcodesBefore;
            }
            m_partUnits.push_back(PartUnits{part.units.data(), part.identityUnits.data(), part.nameUnits.data()});
            // Moving a buffer keeps its units where the spans point: the names until the word
            // index has read them, the keys for as long as the index lives.
            m_nameBuffers.push_back(std::move(part.nameUnits));
            m_index.m_textOwners.push_back(std::make_shared<const std::vector<char16_t>>(std::move(part.units)));
            m_index.m_textOwners.push_back(std::make_shared<const std::vector<char16_t>>(std::move(part.identityUnits)));
        }

        // Only the saleable items go on; the box order stays.
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i) {
            if (!m_texts[i].saleable)
                continue;
            if (kept != i) {
                m_items[kept] = std::move(m_items[i]);
                m_texts[kept] = m_texts[i];
            }
            ++kept;
        }
        m_items.resize(kept);
        m_texts.resize(kept);
    }

    /// The texts of `t`, as views.
    std::optional<QStringView> nameOf(const Texts& t) const { return viewOf(m_partUnits[t.part].nameUnits, t.name); }
    std::optional<QStringView> lowerCodeOf(const Texts& t) const
    {
        return viewOf(m_partUnits[t.part].nameUnits, t.lowerCode);
    }
    std::optional<QStringView> codeKeyOf(const Texts& t) const { return viewOf(m_partUnits[t.part].units, t.codeKey); }
    std::optional<QStringView> identityOf(const Texts& t) const
    {
        return viewOf(m_partUnits[t.part].identityUnits, t.identity);
    }
    static std::optional<QStringView> viewOf(const char16_t* units, const Span& span)
    {
        if (!span.present())
            return std::nullopt;
        return QStringView(units + span.offset, qsizetype(span.length));
    }
    /// The texts of the item at display position `at`.
    const Texts& placed(quint32 at) const { return m_texts[m_textAt[at]]; }

    void sortAndPlace()
    {
        const size_t count = m_items.size();
        struct SortKey {
            NamePrefix prefix{QStringView()};
            QStringView name;
            quint32 position = 0;
            bool stocked = false;
        };
        std::vector<SortKey> keys;
        keys.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const Texts& t = m_texts[i];
            const QStringView name = nameOf(t).value_or(QStringView()).trimmed();
            keys.push_back(SortKey{NamePrefix(name), name, quint32(i), t.stocked});
        }
        // In stock first, then by the trimmed lower-cased name; the position in the box
        // breaks ties, so that the order is total and repeatable. The parts are sorted side by
        // side and then merged.
        const auto before = [](const SortKey& a, const SortKey& b) {
            if (a.stocked != b.stocked)
                return a.stocked;
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            if (const int byName = a.name.compare(b.name, Qt::CaseSensitive); byName != 0)
                return byName < 0;
            return a.position < b.position;
        };
        std::vector<std::pair<size_t, size_t>> runs = rangesOf(count);
        {
            std::vector<std::function<void()>> jobs;
            for (const auto& [from, to] : runs)
                jobs.push_back([&keys, &before, from = from, to = to] {
                    std::sort(keys.begin() + std::ptrdiff_t(from), keys.begin() + std::ptrdiff_t(to), before);
                });
            runTogether(std::move(jobs));
        }
        while (runs.size() > 1) {
            std::vector<std::pair<size_t, size_t>> merged;
            std::vector<std::function<void()>> jobs;
            for (size_t r = 0; r + 1 < runs.size(); r += 2) {
                const size_t from = runs[r].first;
                const size_t middle = runs[r].second;
                const size_t to = runs[r + 1].second;
                merged.emplace_back(from, to);
                jobs.push_back([&keys, &before, from, middle, to] {
                    std::inplace_merge(keys.begin() + std::ptrdiff_t(from), keys.begin() + std::ptrdiff_t(middle),
                                       keys.begin() + std::ptrdiff_t(to), before);
                });
            }
            if (runs.size() % 2 == 1)
                merged.push_back(runs.back());
            runTogether(std::move(jobs));
            runs = std::move(merged);
        }

        ProductSearchIndex& x = m_index;
        x.m_items.reserve(count);
        m_textAt.reserve(count);
        for (const SortKey& key : keys) {
            x.m_items.push_back(std::move(m_items[key.position]));
            m_textAt.push_back(key.position);
        }
        x.m_handedOut.resize(count);
        // The items came in the box's key order.
        x.m_byKey.resize(count);
        for (size_t at = 0; at < count; ++at)
            x.m_byKey[keys[at].position] = quint32(at);
        // The later steps read the texts in display order through m_textAt; the items' old
        // places go before they run side by side.
        m_items = {};
    }

    void indexBarcodes()
    {
        ProductSearchIndex& x = m_index;
        OrderedKeys& keys = x.m_barcodes;
        const quint32 count = quint32(m_textAt.size());
        // A key the item put already (its main barcode listed again) changes nothing.
        const auto putBefore = [this](const Texts& t, quint32 b) {
            return std::any_of(m_barcodeKeys.begin() + t.firstBarcode, m_barcodeKeys.begin() + b,
                               [&](QStringView earlier) { return earlier == m_barcodeKeys[b]; });
        };
        size_t puts = 0;
        for (const Texts& t : m_texts)
            for (quint32 b = t.firstBarcode; b < t.endBarcode; ++b)
                puts += putBefore(t, b) ? 0 : 1;
        TextNumbering numbering(puts);
        keys.itemOf.reserve(puts);
        keys.firstItemOf.reserve(puts);
        keys.sub.reserve(puts);
        for (quint32 at = 0; at < count; ++at) {
            const Texts& t = placed(at);
            for (quint32 b = t.firstBarcode; b < t.endBarcode; ++b)
                if (!putBefore(t, b))
                    putKey(numbering, keys.itemOf, keys.firstItemOf, keys.sub, m_barcodeKeys[b], at, b - t.firstBarcode);
        }
        keys.numbering = std::make_shared<const TextNumbering>(std::move(numbering));
        x.m_barcodeCount = qsizetype(m_barcodeKeys.size());
        m_barcodeKeys = {};
        donePlacing();
        x.m_barcodeSearch = std::make_shared<const SubstringIndex>(keyList(keys.numbering), SubstringIndex::Units::digits);
    }

    void indexCodes()
    {
        ProductSearchIndex& x = m_index;
        OrderedKeys& keys = x.m_codes;
        const quint32 count = quint32(m_textAt.size());
        TextNumbering numbering(count);
        keys.itemOf.reserve(count);
        keys.firstItemOf.reserve(count);
        keys.sub.reserve(count);
        for (quint32 at = 0; at < count; ++at)
            if (const std::optional<QStringView> code = codeKeyOf(placed(at)))
                putKey(numbering, keys.itemOf, keys.firstItemOf, keys.sub, *code, at, 0);
        keys.numbering = std::make_shared<const TextNumbering>(std::move(numbering));
        donePlacing();
        x.m_codeSearch = std::make_shared<const SubstringIndex>(keyList(keys.numbering), SubstringIndex::Units::digits);
    }

    void indexIdentities()
    {
        ProductSearchIndex& x = m_index;
        const quint32 count = quint32(m_textAt.size());
        TextNumbering identities(count);
        x.m_identityOf.reserve(count);
        for (quint32 at = 0; at < count; ++at) {
            const std::optional<QStringView> identity = identityOf(placed(at));
            x.m_identityOf.push_back(identity ? identities.number(*identity).first : kNoIdentity);
        }
        x.m_identities = std::make_shared<const TextNumbering>(std::move(identities));
        donePlacing();
    }

    /// The sizes of the digit searches of one to kCountedDigits digits: each identity counts
    /// once for every text of digits that one of its barcode or code keys contains, a key of
    /// an item without identity on its own (as the search hands them out). Keys are grouped
    /// by identity, and the groups counted in parallel parts.
    void countDigitSearches()
    {
        ProductSearchIndex& x = m_index;
        const size_t items = x.m_identities->size();
        const std::vector<QStringView>& barcodeKeys = x.m_barcodes.keys();
        const std::vector<QStringView>& codeKeys = x.m_codes.keys();
        // A key as one number: barcode keys first, then code keys.
        const quint32 barcodeCount = quint32(barcodeKeys.size());
        const auto keyText = [&](quint32 key) { return key < barcodeCount ? barcodeKeys[key] : codeKeys[key - barcodeCount]; };
        const auto identityOfKey = [&](quint32 key) {
            return x.m_identityOf[key < barcodeCount ? x.m_barcodes.itemOf[key] : x.m_codes.itemOf[key - barcodeCount]];
        };
        const quint32 keyCount = barcodeCount + quint32(codeKeys.size());

        // The keys of each identity (CSR by the identity's item), and those without one.
        std::vector<quint32> groupStart(items + 1, 0);
        std::vector<quint32> alone;
        for (quint32 key = 0; key < keyCount; ++key) {
            const quint32 identity = identityOfKey(key);
            if (identity == kNoIdentity)
                alone.push_back(key);
            else
                ++groupStart[identity + 1];
        }
        for (size_t at = 0; at < items; ++at)
            groupStart[at + 1] += groupStart[at];
        std::vector<quint32> grouped(groupStart.back());
        {
            std::vector<quint32> cursor(groupStart.begin(), groupStart.end() - 1);
            for (quint32 key = 0; key < keyCount; ++key)
                if (const quint32 identity = identityOfKey(key); identity != kNoIdentity)
                    grouped[cursor[identity]++] = key;
        }

        constexpr quint32 slots = digitSlotsBefore(kCountedDigits + 1);
        struct Part {
            size_t from = 0;
            size_t to = 0;
            std::vector<quint32> counts;
            /// The group that last counted each slot, so that a group counts a slot once.
            std::vector<quint32> countedBy;
        };
        // The parts' tables are made here, not on the threads that fill them, so that their
        // memory goes back where it came from once they are summed.
        std::vector<Part> parts;
        for (const auto& [from, to] : rangesOf(std::max<size_t>(items, 1)))
            parts.push_back(Part{from, std::min(to, items), std::vector<quint32>(slots, 0), std::vector<quint32>(slots, 0)});
        std::vector<std::function<void()>> jobs;
        for (size_t p = 0; p < parts.size(); ++p) {
            jobs.push_back([&, p] {
                Part& part = parts[p];
                std::vector<quint32>& countedBy = part.countedBy;
                quint32 group = 0;
                quint32 slotsBefore[kCountedDigits + 1];
                for (qsizetype length = 1; length <= kCountedDigits; ++length)
                    slotsBefore[length] = digitSlotsBefore(length);
                const auto countKey = [&](QStringView text) {
                    const char16_t* units = text.utf16();
                    const qsizetype size = text.size();
                    for (qsizetype start = 0; start < size; ++start) {
                        quint32 value = 0;
                        const qsizetype end = std::min(size, start + kCountedDigits);
                        for (qsizetype at = start; at < end; ++at) {
                            if (units[at] < u'0' || units[at] > u'9')
                                break;
                            value = value * 10 + quint32(units[at] - u'0');
                            const quint32 slot = slotsBefore[at - start + 1] + value;
                            if (countedBy[slot] != group) {
                                countedBy[slot] = group;
                                ++part.counts[slot];
                            }
                        }
                    }
                };
                for (size_t identity = part.from; identity < part.to; ++identity) {
                    if (groupStart[identity] == groupStart[identity + 1])
                        continue;
                    ++group;
                    for (quint32 at = groupStart[identity]; at < groupStart[identity + 1]; ++at)
                        countKey(keyText(grouped[at]));
                }
                for (size_t at = alone.size() * p / parts.size(); at < alone.size() * (p + 1) / parts.size(); ++at) {
                    ++group;
                    countKey(keyText(alone[at]));
                }
            });
        }
        runTogether(std::move(jobs));
        x.m_digitCounts = std::move(parts.front().counts);
        for (size_t p = 1; p < parts.size(); ++p)
            for (quint32 slot = 0; slot < slots; ++slot)
                x.m_digitCounts[slot] += parts[p].counts[slot];
    }

    /// The words of each name and the code of each item, as keys in the order they are
    /// first met, each listing its items in display order (once per item).
    void indexWords()
    {
        ProductSearchIndex& x = m_index;
        const quint32 count = quint32(x.m_items.size());
        TextNumbering words{size_t(count)};
        // First pass: the key of every word, and how many items each key lists. The keys
        // met, item after item: those of the item at `at` end at keysEnd[at].
        std::vector<quint32> keyOfWord;
        std::vector<quint32> keysEnd(count);
        keyOfWord.reserve(size_t(count) * 5);
        std::vector<quint32> itemsPerKey;
        std::vector<quint32> lastItemOfKey;
        size_t sub = 0; // the place of the next key among the item's keys
        const auto meet = [&](QStringView word, quint32 at) {
            const auto [key, made] = words.number(word);
            if (made) {
                itemsPerKey.push_back(0);
                lastItemOfKey.push_back(0xffffffff);
                x.m_wordSub.push_back(quint16(std::min<size_t>(sub, 0xffff)));
            }
            ++sub;
            if (lastItemOfKey[key] == at) // a word twice in one name lists the item once
                return;
            lastItemOfKey[key] = at;
            ++itemsPerKey[key];
            keyOfWord.push_back(key);
        };
        for (quint32 at = 0; at < count; ++at) {
            const Texts& t = placed(at);
            const std::optional<QStringView> name = nameOf(t);
            const std::optional<QStringView> code = lowerCodeOf(t);
            if (name || code)
                x.m_namedOrCoded.push_back(at);
            sub = 0;
            if (name) {
                forEachWord(*name, [&](QStringView word) {
                    if (word.size() >= 2) {
                        meet(word, at);
                    } else if (word.size() == 1) {
                        std::vector<quint32>& items = x.m_oneUnitWords[word[0].unicode()];
                        if (items.empty() || items.back() != at)
                            items.push_back(at);
                    }
                });
            }
            if (code && !code->isEmpty())
                meet(*code, at);
            keysEnd[at] = quint32(keyOfWord.size());
        }

        // The keys are views of the builder's lower-cased names: the index keeps them packed,
        // and the names go.
        size_t units = 0;
        for (QStringView key : words.texts())
            units += size_t(key.size());
        auto texts = std::make_shared<std::vector<char16_t>>();
        texts->reserve(units);
        for (QStringView key : words.texts())
            texts->insert(texts->end(), key.utf16(), key.utf16() + key.size());
        auto keys = std::make_shared<std::vector<QStringView>>();
        keys->reserve(words.size());
        size_t offset = 0;
        for (QStringView key : words.texts()) {
            keys->push_back(QStringView(texts->data() + offset, key.size()));
            offset += size_t(key.size());
        }
        x.m_textOwners.push_back(std::move(texts));
        x.m_wordKeys = std::move(keys);
        words = TextNumbering();
        lastItemOfKey = {};
        m_nameBuffers = {};
        donePlacing();

        // Second pass: the lists, in display order.
        x.m_wordOffsets.resize(itemsPerKey.size() + 1);
        quint32 total = 0;
        for (size_t key = 0; key < itemsPerKey.size(); ++key) {
            x.m_wordOffsets[key] = total;
            total += itemsPerKey[key];
        }
        x.m_wordOffsets.back() = total;
        std::vector<quint32>& cursor = itemsPerKey; // reused: the next free place per key
        std::copy(x.m_wordOffsets.begin(), x.m_wordOffsets.end() - 1, cursor.begin());
        x.m_wordItems.resize(total);
        for (quint32 at = 0, w = 0; at < count; ++at)
            for (; w < keysEnd[at]; ++w)
                x.m_wordItems[cursor[keyOfWord[w]]++] = at;
        keyOfWord = {};
        keysEnd = {};
        itemsPerKey = {};
        x.m_wordSearch = std::make_shared<const SubstringIndex>(x.m_wordKeys);
    }

    ProductSearchIndex& m_index;
    QString& m_stage;
    std::vector<StoredItem> m_items;
    std::vector<Texts> m_texts;
    std::vector<QStringView> m_barcodeKeys;
    /// Where each part's buffers begin, by part number (Texts::part).
    std::vector<PartUnits> m_partUnits;
    /// What the names view: the parts' nameUnits.
    std::vector<std::vector<char16_t>> m_nameBuffers;
    /// Per item in display order: its place in m_texts.
    std::vector<quint32> m_textAt;
    /// The steps that have still to read m_texts (the word, barcode, code and identity steps).
    std::atomic<int> m_textReaders = 4;

    /// A step is done with m_texts: the last one frees it and hands the memory back.
    void donePlacing()
    {
        if (--m_textReaders > 0)
            return;
        m_texts = {};
        m_textAt = {};
        returnFreeMemoryToSystem();
    }
};

Result<std::shared_ptr<const ProductSearchIndex>, ProductSearchIndex::BuildError>
ProductSearchIndex::build(StoredItems items)
{
    QString stage = QStringLiteral("starting");
    try {
        auto index = std::make_shared<ProductSearchIndex>(PrivateTag{});
        Builder(*index, stage).run(std::move(items));
        return std::shared_ptr<const ProductSearchIndex>(std::move(index));
    } catch (...) {
        return failure(BuildError{detail::exceptionText(std::current_exception()),
                                  QStringLiteral("ProductSearchIndex::build, while ") + stage});
    }
}

// ---- Reading ---------------------------------------------------------------------------------

bool ProductSearchIndex::isSaleable(const QByteArray& bytes, const AdapterRegistry& registry)
{
    static const records::StoredFieldSet forSale = records::storedFieldSet<ItemModel>(&ItemModel::isForSale);
    const Result<ItemModel, CodecError> read = decodeRecordFields<ItemModel>(bytes, forSale, registry);
    return read && isSaleable(read.value());
}

QByteArray ProductSearchIndex::storedBytes(quint32 position) const
{
    const std::lock_guard<std::mutex> lock(m_handingOut);
    if (position >= m_items.size())
        return {};
    return m_items[position].bytes;
}

ItemRef ProductSearchIndex::item(quint32 position) const
{
    const std::lock_guard<std::mutex> lock(m_handingOut);
    std::weak_ptr<const ItemModel>& handedOut = m_handedOut[position];
    if (ItemRef held = handedOut.lock())
        return held;
    const StoredItem& stored = m_items[position];
    Result<ItemModel, CodecError> read = decodeStoredRecord<ItemModel>(stored.bytes, *m_registry);
    // The build read these bytes already.
    ZARV_ASSERT_OR(read.ok(), read = ItemModel{});
    auto item = std::make_shared<ItemModel>(std::move(read).value());
    item->storedPlace.set(m_box, stored.key);
    handedOut = item;
    return item;
}

namespace {

/// What the tables of an index take from one item: two items alike in these are found,
/// looked up and placed alike.
struct IndexedTexts {
    std::optional<QString> pk;
    std::optional<QString> name;
    std::optional<QString> code;
    std::optional<QString> barcode;
    /// The "barcode" of each entry of `barcodes` that has one, in order.
    std::optional<QStringList> barcodes;
    bool saleable = false;
    bool stocked = false;
    bool operator==(const IndexedTexts&) const = default;
};

std::optional<IndexedTexts> indexedTextsOf(const QByteArray& bytes, const AdapterRegistry& registry)
{
    const Result<ItemModel, CodecError> read = decodeRecordFields<ItemModel>(bytes, indexedFields(), registry);
    if (!read)
        return std::nullopt;
    const ItemModel& item = read.value();
    IndexedTexts texts{item.pk, item.name, item.code, item.barcode, std::nullopt, ProductSearchIndex::isSaleable(item),
                       inStock(item)};
    if (item.barcodes) {
        texts.barcodes.emplace();
        for (const ValueMap& entry : *item.barcodes)
            if (const Value* value = entry.find(QStringLiteral("barcode")); value && !value->isNull())
                texts.barcodes->append(value->toString());
    }
    return texts;
}

} // namespace

std::optional<quint32> ProductSearchIndex::positionOf(const BoxKey& key) const
{
    const auto at = std::lower_bound(m_byKey.begin(), m_byKey.end(), key,
                                     [this](quint32 position, const BoxKey& sought) { return m_items[position].key < sought; });
    if (at == m_byKey.end() || m_items[*at].key != key)
        return std::nullopt;
    return *at;
}

bool ProductSearchIndex::replaceInPlace(std::span<const StoredItem> changed) const
{
    QHash<BoxKey, qsizetype> wanted; // key → its entry in `changed` (the last one of a key)
    for (qsizetype at = 0; at < qsizetype(changed.size()); ++at)
        wanted.insert(changed[size_t(at)].key, at);
    std::vector<std::pair<quint32, qsizetype>> swaps; // position → entry in `changed`
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it)
        if (const std::optional<quint32> position = positionOf(it.key()))
            swaps.emplace_back(*position, it.value());
    if (swaps.size() < size_t(wanted.size())) {
        // Keys that are not listed: each must stay out of the index.
        for (const auto& [position, at] : swaps)
            wanted.remove(m_items[position].key);
        for (const qsizetype at : std::as_const(wanted)) {
            if (changed[size_t(at)].bytes.isNull())
                continue; // removed, and not listed
            const std::optional<IndexedTexts> texts = indexedTextsOf(changed[size_t(at)].bytes, *m_registry);
            if (!texts || texts->saleable)
                return false;
        }
    }
    for (const auto& [position, at] : swaps) {
        const std::optional<IndexedTexts> before = indexedTextsOf(m_items[position].bytes, *m_registry);
        const std::optional<IndexedTexts> after = indexedTextsOf(changed[size_t(at)].bytes, *m_registry);
        if (!before || !after || *before != *after)
            return false;
    }
    const std::lock_guard<std::mutex> lock(m_handingOut);
    for (const auto& [position, at] : swaps) {
        m_items[position].bytes = changed[size_t(at)].bytes;
        m_handedOut[position].reset();
    }
    return true;
}

QList<ItemRef> ProductSearchIndex::items() const
{
    QList<ItemRef> all;
    all.reserve(itemCount());
    for (quint32 position = 0; position < quint32(m_items.size()); ++position)
        all.append(item(position));
    return all;
}

QList<ItemRef> ProductSearchIndex::page(qsizetype index) const
{
    QList<ItemRef> items;
    if (index < 0 || index >= pageCount())
        return items;
    const qsizetype to = std::min(itemCount(), (index + 1) * kPageSize);
    items.reserve(to - index * kPageSize);
    for (qsizetype at = index * kPageSize; at < to; ++at)
        items.append(item(quint32(at)));
    return items;
}

ItemRef ProductSearchIndex::byBarcode(QStringView barcode) const
{
    const std::optional<quint32> at = m_barcodes.find(barcode.trimmed().toString().toLower());
    return at ? item(*at) : nullptr;
}

ItemRef ProductSearchIndex::firstByBarcode(QStringView barcode) const
{
    const std::optional<quint32> slot = m_barcodes.numbering->find(barcode.trimmed().toString().toLower());
    return slot && m_barcodes.firstItemOf[*slot] != kNone ? item(m_barcodes.firstItemOf[*slot]) : nullptr;
}

ItemRef ProductSearchIndex::byCode(QStringView code) const
{
    const std::optional<quint32> at = m_codes.find(code.trimmed().toString().toLower());
    return at ? item(*at) : nullptr;
}

FoundItems ProductSearchIndex::found(std::vector<quint32> positions) const
{
    return FoundItems(shared_from_this(), std::move(positions));
}

FoundItems ProductSearchIndex::searchByText(QStringView text) const
{
    if (text.isEmpty())
        return {};
    const QString q = text.trimmed().toString().toLower();
    QString digits;
    for (QChar unit : q)
        if (unit >= QLatin1Char('0') && unit <= QLatin1Char('9'))
            digits.append(unit);

    if (digits.size() >= 8) {
        if (const std::optional<quint32> at = m_barcodes.find(q))
            return found({*at});
        if (const std::optional<quint32> at = m_codes.find(q))
            return found({*at});
    }
    if (!digits.isEmpty() && digits == q) {
        if (FoundItems byDigits = foundByDigits(digits); !byDigits.isEmpty())
            return byDigits;
    }
    const QList<QStringView> words = splitAtWhiteSpace(q);
    if (words.size() == 1 && q.size() < 3)
        return foundByShortWord(q);
    return foundByWords(words);
}

FoundItems ProductSearchIndex::searchBarcodeContains(QStringView digits) const
{
    return foundByDigits(digits);
}

std::optional<qsizetype> ProductSearchIndex::countedDigits(QStringView digits) const
{
    if (digits.isEmpty() || digits.size() > kCountedDigits || m_digitCounts.empty())
        return std::nullopt;
    quint32 value = 0;
    for (QChar unit : digits) {
        if (unit < QLatin1Char('0') || unit > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + quint32(unit.unicode() - u'0');
    }
    return qsizetype(m_digitCounts[digitSlotsBefore(digits.size()) + value]);
}

// A counted search of many keys hands out its items as they are asked for, without finding
// every key first; any other is found whole at once from its keys, as counting it takes
// that pass.
FoundItems ProductSearchIndex::foundByDigits(QStringView digits) const
{
    if (digits.isEmpty())
        return {};
    const IdentityOnceWalk::Keys barcodes{m_barcodeSearch.get(), &m_barcodes.itemOf};
    const IdentityOnceWalk::Keys codes{m_codeSearch.get(), &m_codes.itemOf};
    const size_t identityCount = m_identities->size();
    const std::optional<qsizetype> size = countedDigits(digits);
    if (size && *size == 0)
        return found({});
    if (size && *size > qsizetype(IdentityOnceWalk::kFewKeys)) {
        if (!m_keysInMadeOrder)
            return FoundItems(shared_from_this(), *size,
                              std::make_unique<MadeOrderDigitWalk>(
                                  digits, MadeOrderDigitWalk::Keys{&m_barcodeMadeOrder, &m_barcodes.keys(), &m_barcodes.itemOf},
                                  MadeOrderDigitWalk::Keys{&m_codeMadeOrder, &m_codes.keys(), &m_codes.itemOf}, m_identityOf,
                                  kNoIdentity, identityCount));
        return FoundItems(shared_from_this(), *size,
                          std::make_unique<IdentityOnceWalk>(digits, barcodes, codes, m_identityOf, kNoIdentity, identityCount));
    }
    std::vector<quint32> barcodeKeys = keysContaining(*m_barcodeSearch, m_barcodes.keys(), digits);
    std::vector<quint32> codeKeys = keysContaining(*m_codeSearch, m_codes.keys(), digits);
    for (const auto& [keys, ordered] : {std::pair{&barcodeKeys, &m_barcodes}, std::pair{&codeKeys, &m_codes}}) {
        const OrderedKeys* table = ordered;
        inMadeOrder(*keys, [table](quint32 key) { return table->firstItemOf[key]; }, [table](quint32 key) { return table->sub[key]; });
    }
    return found(IdentityOnceWalk::wholeAnswer(barcodeKeys, barcodes, codeKeys, codes, m_identityOf, kNoIdentity, identityCount));
}

// A name contains a one-word q exactly when one of the name's words does, since q holds no
// white space: a word of two or more units is a key of the word index, a one-unit word is
// in m_oneUnitWords. A non-empty code is a key as it is. So the keys containing q, plus the
// one-unit words equal to q, give the items of the scan over all names and codes.
FoundItems ProductSearchIndex::foundByShortWord(const QString& q) const
{
    if (q.isEmpty())
        return FoundItems(shared_from_this(), qsizetype(m_namedOrCoded.size()), std::make_unique<ListWalk>(m_namedOrCoded));
    PositionSet matching(m_items.size());
    for (quint32 key : wordKeysContaining(q))
        for (quint32 at = m_wordOffsets[key]; at < m_wordOffsets[key + 1]; ++at)
            matching.add(m_wordItems[at]);
    if (q.size() == 1) {
        auto words = m_oneUnitWords.find(q[0].unicode());
        if (words != m_oneUnitWords.end())
            for (quint32 at : words->second)
                matching.add(at);
    }
    const qsizetype size = matching.count();
    return FoundItems(shared_from_this(), size, std::make_unique<AscendingWalk>(std::move(matching)));
}

// A name contains the text only when each piece of it between white space lies in one of the
// name's words: a word of two or more units is a key of the word index, a one-unit word is in
// m_oneUnitWords.
FoundItems ProductSearchIndex::nameCandidates(QStringView lowered) const
{
    std::optional<PositionSet> matching;
    for (QStringView piece : splitAtWhiteSpace(lowered)) {
        if (piece.isEmpty())
            continue;
        PositionSet holding(m_items.size());
        for (quint32 key : wordKeysContaining(piece))
            for (quint32 at = m_wordOffsets[key]; at < m_wordOffsets[key + 1]; ++at)
                holding.add(m_wordItems[at]);
        if (piece.size() == 1) {
            if (const auto words = m_oneUnitWords.find(piece[0].unicode()); words != m_oneUnitWords.end())
                for (quint32 at : words->second)
                    holding.add(at);
        }
        if (matching)
            matching->keepOnly(holding);
        else
            matching = std::move(holding);
    }
    if (!matching) {
        matching.emplace(m_items.size());
        for (quint32 at = 0; at < quint32(m_items.size()); ++at)
            matching->add(at);
    }
    const qsizetype size = matching->count();
    return FoundItems(shared_from_this(), size, std::make_unique<AscendingWalk>(std::move(*matching)));
}

// The answer is the first word's items in key order, less those that a later word does not
// find: the sets say which and how many, the walk hands them out in that order.
FoundItems ProductSearchIndex::foundByWords(const QList<QStringView>& words) const
{
    const size_t count = m_items.size();
    std::vector<quint32> firstKeys = wordKeysContaining(words.first());
    inMadeOrder(firstKeys, [this](quint32 key) { return firstWordHolder(key); }, [this](quint32 key) { return m_wordSub[key]; });
    PositionSet matching(count);
    for (quint32 key : firstKeys)
        for (quint32 at = m_wordOffsets[key]; at < m_wordOffsets[key + 1]; ++at)
            matching.add(m_wordItems[at]);
    qsizetype size = matching.count();
    for (qsizetype w = 1; w < words.size() && size > 0; ++w) {
        PositionSet also(count);
        for (quint32 key : wordKeysContaining(words[w]))
            for (quint32 at = m_wordOffsets[key]; at < m_wordOffsets[key + 1]; ++at)
                also.add(m_wordItems[at]);
        matching.keepOnly(also);
        size = matching.count();
    }
    if (size == 0)
        return found({});
    return FoundItems(shared_from_this(), size,
                      std::make_unique<KeyOrderWalk>(std::move(firstKeys), m_wordOffsets, m_wordItems, std::move(matching)));
}

} // namespace zarv

// ---- Patching --------------------------------------------------------------------------------

namespace zarv {

namespace {

/// Keys a patch may make beyond those the substring indexes were built over (each tested one
/// by one by a search) before the index must be built again.
constexpr size_t kPatchedKeysAtMost = 4096;

/// `text` trimmed and lower-cased, as the build folds barcodes and codes.
QString foldedKey(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    return staysAsItIs(trimmed) ? trimmed.toString() : trimmed.toString().toLower();
}

/// What the tables take from one item, read by the rules of the build.
struct ItemKeys {
    bool saleable = false;
    bool stocked = false;
    bool namedOrCoded = false;
    /// The name trimmed and lower-cased (absent: empty), the sort's text.
    QString sortName;
    /// The keys of the word index in the item's order: the name's words of two units or
    /// more, then the lower-cased code when not empty; and the name's one-unit words.
    QStringList words;
    std::vector<char16_t> oneUnitWords;
    /// The barcode keys in the item's order, the code key and the identity text.
    QStringList barcodes;
    std::optional<QString> code;
    std::optional<QString> identity;
};

std::optional<ItemKeys> itemKeysOf(const QByteArray& bytes, const AdapterRegistry& registry)
{
    const Result<ItemModel, CodecError> read = decodeRecordFields<ItemModel>(bytes, indexedFields(), registry);
    if (!read)
        return std::nullopt;
    const ItemModel& item = read.value();
    ItemKeys keys;
    keys.saleable = ProductSearchIndex::isSaleable(item);
    if (!keys.saleable)
        return keys;
    keys.stocked = inStock(item);
    keys.namedOrCoded = item.name || item.code;
    if (item.name) {
        const QString lower = item.name->toLower();
        keys.sortName = QStringView(lower).trimmed().toString();
        for (QStringView word : splitAtWhiteSpace(lower)) {
            if (word.size() >= 2)
                keys.words.append(word.toString());
            else if (word.size() == 1 && std::find(keys.oneUnitWords.begin(), keys.oneUnitWords.end(), word[0].unicode()) ==
                                             keys.oneUnitWords.end())
                keys.oneUnitWords.push_back(word[0].unicode());
        }
    }
    if (item.code && !item.code->isEmpty()) {
        keys.words.append(item.code->toLower());
        keys.code = foldedKey(*item.code);
    }
    if (item.barcode && !item.barcode->isEmpty())
        keys.barcodes.append(foldedKey(*item.barcode));
    if (item.barcodes) {
        for (const ValueMap& entry : *item.barcodes) {
            const Value* value = entry.find(QStringLiteral("barcode"));
            if (!value || value->isNull())
                continue;
            if (QString barcode = foldedKey(value->toString()); !barcode.isEmpty())
                keys.barcodes.append(std::move(barcode));
        }
    }
    keys.identity = item.pk ? item.pk : item.barcode ? item.barcode : item.code;
    return keys;
}

/// The place of an item in the display order: in stock first, then by the trimmed
/// lower-cased name, then by its key in the box (the order in which a build gets them).
struct Placing {
    bool stocked = false;
    QString name;
    BoxKey key;
};

bool placedBefore(const Placing& a, const Placing& b)
{
    if (a.stocked != b.stocked)
        return a.stocked;
    if (const int byName = QStringView(a.name).compare(QStringView(b.name), Qt::CaseSensitive); byName != 0)
        return byName < 0;
    return a.key < b.key;
}

std::optional<Placing> placingOf(const StoredItem& stored, const AdapterRegistry& registry)
{
    static const records::StoredFieldSet fields = records::storedFieldSet<ItemModel>(&ItemModel::name, &ItemModel::totalQty);
    const Result<ItemModel, CodecError> read = decodeRecordFields<ItemModel>(stored.bytes, fields, registry);
    if (!read)
        return std::nullopt;
    const ItemModel& item = read.value();
    return Placing{inStock(item), item.name ? QStringView(item.name->toLower()).trimmed().toString() : QString(), stored.key};
}

/// The slots of the counted digit searches that `text` holds (each once).
void addDigitSlots(QStringView text, qsizetype longest, const std::function<quint32(qsizetype)>& slotsBefore,
                   std::vector<quint32>& slots)
{
    for (qsizetype start = 0; start < text.size(); ++start) {
        quint32 value = 0;
        for (qsizetype at = start; at < std::min(text.size(), start + longest); ++at) {
            const char16_t unit = text[at].unicode();
            if (unit < u'0' || unit > u'9')
                break;
            value = value * 10 + quint32(unit - u'0');
            slots.push_back(slotsBefore(at - start + 1) + value);
        }
    }
}

void sortUnique(std::vector<quint32>& values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

} // namespace

/// The steps of a patch: where the changed items leave and enter the display order, then each
/// table taken over with its positions moved and the changed items' entries taken out and put
/// in, as the build would have put them.
class ProductSearchIndex::Patcher {
public:
    explicit Patcher(const ProductSearchIndex& old) : o(old) {}

    std::shared_ptr<const ProductSearchIndex> run(std::span<const StoredItem> changed)
    {
        if (!locate(changed))
            return nullptr;
        if (m_removed.empty() && m_added.empty())
            return o.shared_from_this();
        if (!place())
            return nullptr;
        x = std::make_shared<ProductSearchIndex>(PrivateTag{});
        x->m_registry = o.m_registry;
        x->m_box = o.m_box;
        x->m_textOwners = o.m_textOwners;
        x->m_textOwners.push_back(m_owned);
        x->m_wordSearch = o.m_wordSearch;
        x->m_barcodeSearch = o.m_barcodeSearch;
        x->m_codeSearch = o.m_codeSearch;
        x->m_keysInMadeOrder = false;
        takeItems();
        if (!takeWords())
            return nullptr;
        if (!takeKeys(o.m_barcodes, x->m_barcodes, *o.m_barcodeSearch, [](const ItemKeys& k) { return k.barcodes; }))
            return nullptr;
        if (!takeKeys(o.m_codes, x->m_codes, *o.m_codeSearch,
                      [](const ItemKeys& k) { return k.code ? QStringList{*k.code} : QStringList(); }))
            return nullptr;
        x->m_barcodeCount = o.m_barcodeCount;
        for (const ItemKeys* gone : m_removedKeys)
            x->m_barcodeCount -= gone->barcodes.size();
        for (const Added& added : m_added)
            x->m_barcodeCount += added.keys.barcodes.size();
        countDigits();
        x->m_barcodeMadeOrder = madeOrder(x->m_barcodes);
        x->m_codeMadeOrder = madeOrder(x->m_codes);
        return x;
    }

private:
    struct Added {
        StoredItem stored;
        ItemKeys keys;
        Placing placing;
        /// The old position before which it goes, and its new position.
        quint32 before = 0;
        quint32 position = 0;
    };

    /// A view of `text` that lives as long as the new index.
    QStringView owned(const QString& text)
    {
        m_owned->append(text);
        return QStringView(m_owned->constLast());
    }

    /// The old positions of the changed keys and the changed items' keys.
    bool locate(std::span<const StoredItem> changed)
    {
        QHash<BoxKey, qsizetype> wanted; // the last entry of each key
        for (qsizetype at = 0; at < qsizetype(changed.size()); ++at)
            wanted.insert(changed[size_t(at)].key, at);
        m_isRemoved.assign(o.m_items.size(), 0);
        for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it)
            if (const std::optional<quint32> position = o.positionOf(it.key()))
                m_removed.push_back(*position);
        std::sort(m_removed.begin(), m_removed.end());
        for (const quint32 position : m_removed) {
            m_isRemoved[position] = 1;
            std::optional<ItemKeys> keys = itemKeysOf(o.m_items[position].bytes, *o.m_registry);
            if (!keys)
                return false;
            m_removedKeysOwned.push_back(std::move(*keys));
        }
        for (const ItemKeys& keys : m_removedKeysOwned)
            m_removedKeys.push_back(&keys);
        for (const qsizetype at : std::as_const(wanted)) {
            const StoredItem& stored = changed[size_t(at)];
            if (stored.bytes.isNull())
                continue;
            std::optional<ItemKeys> keys = itemKeysOf(stored.bytes, *o.m_registry);
            if (!keys)
                return false;
            if (!keys->saleable)
                continue;
            Placing placing{keys->stocked, keys->sortName, stored.key};
            m_added.push_back(Added{stored, std::move(*keys), std::move(placing)});
        }
        return true;
    }

    /// Where each added item goes: before the first old item placed after it.
    bool place()
    {
        const quint32 count = quint32(o.m_items.size());
        for (Added& added : m_added) {
            quint32 low = 0;
            quint32 high = count;
            while (low < high) {
                const quint32 middle = low + (high - low) / 2;
                const std::optional<Placing> there = placingOf(o.m_items[middle], *o.m_registry);
                if (!there)
                    return false;
                if (placedBefore(*there, added.placing))
                    low = middle + 1;
                else
                    high = middle;
            }
            added.before = low;
        }
        std::sort(m_added.begin(), m_added.end(), [](const Added& a, const Added& b) {
            if (a.before != b.before)
                return a.before < b.before;
            return placedBefore(a.placing, b.placing);
        });
        m_newOf.assign(count, kNone);
        quint32 next = 0;
        size_t added = 0;
        for (quint32 position = 0; position <= count; ++position) {
            for (; added < m_added.size() && m_added[added].before == position; ++added) {
                m_added[added].position = next;
                m_addedAt.emplace(next++, added);
            }
            if (position < count && !m_isRemoved[position])
                m_newOf[position] = next++;
        }
        m_count = next;
        return true;
    }

    quint32 moved(quint32 old) const { return old == kNone ? kNone : m_newOf[old]; }

    /// The keys of the item at new position `position`: an added one's, else read from its bytes.
    const ItemKeys* keysAt(quint32 position)
    {
        if (const auto added = m_addedAt.find(position); added != m_addedAt.end())
            return &m_added[added->second].keys;
        auto [read, made] = m_readKeys.try_emplace(position);
        if (made) {
            std::optional<ItemKeys> keys = itemKeysOf(x->m_items[position].bytes, *o.m_registry);
            read->second = keys.value_or(ItemKeys{});
        }
        return &read->second;
    }

    /// The items, their identities, the one-unit words and the named or coded items.
    void takeItems()
    {
        std::shared_ptr<const TextNumbering> identities = o.m_identities;
        std::optional<TextNumbering> grown;
        x->m_items.resize(m_count);
        x->m_identityOf.resize(m_count);
        x->m_handedOut.resize(m_count);
        std::vector<quint32> addedByKey;
        for (const Added& added : m_added)
            addedByKey.push_back(added.position);
        std::sort(addedByKey.begin(), addedByKey.end(),
                  [this](quint32 a, quint32 b) { return m_added[m_addedAt.at(a)].stored.key < m_added[m_addedAt.at(b)].stored.key; });
        x->m_byKey.reserve(m_count);
        auto nextAdded = addedByKey.begin();
        for (const quint32 old : o.m_byKey) {
            const quint32 to = m_newOf[old];
            if (to == kNone)
                continue;
            for (; nextAdded != addedByKey.end() && m_added[m_addedAt.at(*nextAdded)].stored.key < o.m_items[old].key; ++nextAdded)
                x->m_byKey.push_back(*nextAdded);
            x->m_byKey.push_back(to);
        }
        x->m_byKey.insert(x->m_byKey.end(), nextAdded, addedByKey.end());
        for (quint32 position = 0; position < quint32(o.m_items.size()); ++position) {
            if (const quint32 to = m_newOf[position]; to != kNone) {
                x->m_items[to] = o.m_items[position];
                x->m_identityOf[to] = o.m_identityOf[position];
            }
        }
        for (const Added& added : m_added) {
            x->m_items[added.position] = added.stored;
            quint32 identity = kNoIdentity;
            if (added.keys.identity) {
                const std::optional<quint32> known = (grown ? *grown : *identities).find(*added.keys.identity);
                if (known) {
                    identity = *known;
                } else {
                    if (!grown)
                        grown.emplace(*identities);
                    identity = grown->number(owned(*added.keys.identity)).first;
                }
            }
            x->m_identityOf[added.position] = identity;
        }
        x->m_identities = grown ? std::make_shared<const TextNumbering>(std::move(*grown)) : identities;

        const auto moveList = [&](const std::vector<quint32>& from, std::vector<quint32> extra) {
            std::vector<quint32> list;
            list.reserve(from.size() + extra.size());
            for (const quint32 old : from)
                if (const quint32 to = m_newOf[old]; to != kNone)
                    list.push_back(to);
            std::sort(extra.begin(), extra.end());
            std::vector<quint32> merged(list.size() + extra.size());
            std::merge(list.begin(), list.end(), extra.begin(), extra.end(), merged.begin());
            return merged;
        };
        std::vector<quint32> named;
        std::unordered_map<char16_t, std::vector<quint32>> oneUnit;
        for (const Added& added : m_added) {
            if (added.keys.namedOrCoded)
                named.push_back(added.position);
            for (const char16_t unit : added.keys.oneUnitWords)
                oneUnit[unit].push_back(added.position);
        }
        x->m_namedOrCoded = moveList(o.m_namedOrCoded, std::move(named));
        for (const auto& [unit, items] : o.m_oneUnitWords) {
            auto extra = oneUnit.find(unit);
            std::vector<quint32> list = moveList(items, extra == oneUnit.end() ? std::vector<quint32>() : std::move(extra->second));
            if (extra != oneUnit.end())
                oneUnit.erase(extra);
            if (!list.empty())
                x->m_oneUnitWords.emplace(unit, std::move(list));
        }
        for (auto& [unit, items] : oneUnit)
            x->m_oneUnitWords.emplace(unit, moveList({}, std::move(items)));
    }

    /// The word index: each key's items moved, the added items put in under their words (new
    /// words made as keys after the others), and the place among its first holder's keys of
    /// every key whose first holder changed.
    bool takeWords()
    {
        std::shared_ptr<const TextNumbering> numbering = o.m_wordNumbering;
        if (!numbering) {
            TextNumbering made(o.m_wordKeys->size());
            for (QStringView key : *o.m_wordKeys)
                made.number(key);
            numbering = std::make_shared<const TextNumbering>(std::move(made));
        }
        std::optional<TextNumbering> grown;
        std::vector<std::pair<quint32, quint32>> entries; // key, new position
        for (const Added& added : m_added) {
            std::vector<quint32> keysOfItem;
            for (const QString& word : added.keys.words) {
                std::optional<quint32> key = (grown ? *grown : *numbering).find(word);
                if (!key) {
                    if (!grown)
                        grown.emplace(*numbering);
                    const QStringView text = owned(word);
                    key = grown->number(text).first;
                }
                if (std::find(keysOfItem.begin(), keysOfItem.end(), *key) == keysOfItem.end())
                    keysOfItem.push_back(*key);
            }
            for (const quint32 key : keysOfItem)
                entries.emplace_back(key, added.position);
        }
        x->m_wordNumbering = grown ? std::make_shared<const TextNumbering>(std::move(*grown)) : numbering;
        // The numbering lists the keys in their order: the old ones, then those made now.
        x->m_wordKeys = keyList(x->m_wordNumbering);
        if (x->m_wordKeys->size() - size_t(o.m_wordSearch->size()) > kPatchedKeysAtMost)
            return false;
        std::sort(entries.begin(), entries.end());

        const size_t keyCount = x->m_wordKeys->size();
        const size_t oldKeys = o.m_wordOffsets.empty() ? 0 : o.m_wordOffsets.size() - 1;
        x->m_wordOffsets.resize(keyCount + 1);
        x->m_wordItems.reserve(o.m_wordItems.size() + entries.size());
        auto entry = entries.begin();
        for (size_t key = 0; key < keyCount; ++key) {
            x->m_wordOffsets[key] = quint32(x->m_wordItems.size());
            const size_t start = x->m_wordItems.size();
            if (key < oldKeys)
                for (quint32 at = o.m_wordOffsets[key]; at < o.m_wordOffsets[key + 1]; ++at)
                    if (const quint32 to = m_newOf[o.m_wordItems[at]]; to != kNone)
                        x->m_wordItems.push_back(to);
            const size_t middle = x->m_wordItems.size();
            for (; entry != entries.end() && entry->first == key; ++entry)
                x->m_wordItems.push_back(entry->second);
            std::inplace_merge(x->m_wordItems.begin() + std::ptrdiff_t(start), x->m_wordItems.begin() + std::ptrdiff_t(middle),
                               x->m_wordItems.end());
        }
        x->m_wordOffsets[keyCount] = quint32(x->m_wordItems.size());

        x->m_wordSub = o.m_wordSub;
        x->m_wordSub.resize(keyCount, 0);
        for (size_t key = 0; key < keyCount; ++key) {
            const quint32 first = x->firstWordHolder(quint32(key));
            if (first == kNone)
                continue;
            if (key < oldKeys && moved(o.firstWordHolder(quint32(key))) == first)
                continue;
            const ItemKeys* holder = keysAt(first);
            const qsizetype sub = holder->words.indexOf((*x->m_wordKeys)[key].toString());
            x->m_wordSub[key] = quint16(std::clamp<qsizetype>(sub, 0, 0xffff));
        }
        return true;
    }

    /// A barcode or code table: holders moved, the removed items' keys left by them (a key
    /// whose first or last holder leaves while other items hold it too is not followed: the
    /// index is built again), the added items' keys put in in display order.
    template<typename KeysOf>
    bool takeKeys(const OrderedKeys& old, OrderedKeys& out, const SubstringIndex& search, KeysOf keysOf)
    {
        out.itemOf.resize(old.itemOf.size());
        out.firstItemOf.resize(old.firstItemOf.size());
        std::transform(old.itemOf.begin(), old.itemOf.end(), out.itemOf.begin(), [this](quint32 at) { return moved(at); });
        std::transform(old.firstItemOf.begin(), old.firstItemOf.end(), out.firstItemOf.begin(), [this](quint32 at) { return moved(at); });
        out.sub = old.sub;
        std::vector<quint32>& affected = m_affected[&out];
        for (const ItemKeys* gone : m_removedKeys) {
            for (const QString& text : keysOf(*gone)) {
                const std::optional<quint32> key = old.numbering->find(text);
                if (!key)
                    return false; // the tables do not hold what the item reads
                affected.push_back(*key);
                const quint32 last = old.itemOf[*key];
                const quint32 first = old.firstItemOf[*key];
                if (first != last && (moved(first) == kNone || moved(last) == kNone))
                    return false;
            }
        }
        std::shared_ptr<const TextNumbering> numbering = old.numbering;
        std::optional<TextNumbering> grown;
        std::vector<const Added*> inOrder;
        for (const Added& added : m_added)
            inOrder.push_back(&added);
        std::sort(inOrder.begin(), inOrder.end(), [](const Added* a, const Added* b) { return a->position < b->position; });
        for (const Added* added : inOrder) {
            const QStringList texts = keysOf(added->keys);
            for (qsizetype sub = 0; sub < texts.size(); ++sub) {
                std::optional<quint32> key = (grown ? *grown : *numbering).find(texts[sub]);
                if (!key) {
                    if (!grown)
                        grown.emplace(*numbering);
                    key = grown->number(owned(texts[sub])).first;
                    out.itemOf.push_back(kNone);
                    out.firstItemOf.push_back(kNone);
                    out.sub.push_back(0);
                }
                affected.push_back(*key);
                const quint32 position = added->position;
                quint32& first = out.firstItemOf[*key];
                quint32& last = out.itemOf[*key];
                if (first == kNone || position < first) {
                    first = position;
                    out.sub[*key] = quint16(std::min<qsizetype>(sub, 0xffff));
                }
                if (last == kNone || position > last)
                    last = position;
            }
        }
        out.numbering = grown ? std::make_shared<const TextNumbering>(std::move(*grown)) : numbering;
        sortUnique(affected);
        return out.keys().size() - size_t(search.size()) <= kPatchedKeysAtMost;
    }

    static std::vector<quint32> madeOrder(const OrderedKeys& keys)
    {
        std::vector<quint32> order(keys.itemOf.size());
        for (quint32 key = 0; key < quint32(order.size()); ++key)
            order[key] = key;
        std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            const quint32 firstA = keys.firstItemOf[a];
            const quint32 firstB = keys.firstItemOf[b];
            if (firstA != firstB)
                return firstA < firstB;
            return firstA == kNone ? a < b : keys.sub[a] < keys.sub[b];
        });
        return order;
    }

    /// The counted digit searches: every identity (and every key without one) that an
    /// affected key belonged to, before or after, counted out with the slots of all its keys
    /// before and counted in with those after.
    void countDigits()
    {
        x->m_digitCounts = o.m_digitCounts;
        if (x->m_digitCounts.empty())
            return;
        const auto slotsBefore = [](qsizetype length) { return digitSlotsBefore(length); };
        struct Table {
            const OrderedKeys* old;
            const OrderedKeys* now;
            bool barcodes;
        };
        const Table tables[] = {{&o.m_barcodes, &x->m_barcodes, true}, {&o.m_codes, &x->m_codes, false}};
        std::vector<quint32> groupsBefore;
        std::vector<quint32> groupsAfter;
        std::vector<quint32> slots;
        const auto count = [&](std::vector<quint32>& made, int by) {
            sortUnique(made);
            for (const quint32 slot : made)
                x->m_digitCounts[slot] += quint32(by);
            made.clear();
        };
        for (const Table& table : tables) {
            for (const quint32 key : m_affected[table.now]) {
                if (key < table.old->itemOf.size() && table.old->itemOf[key] != kNone) {
                    if (const quint32 identity = o.m_identityOf[table.old->itemOf[key]]; identity != kNoIdentity) {
                        groupsBefore.push_back(identity);
                    } else {
                        addDigitSlots(table.old->keys()[key], kCountedDigits, slotsBefore, slots);
                        count(slots, -1);
                    }
                }
                if (table.now->itemOf[key] != kNone) {
                    if (const quint32 identity = x->m_identityOf[table.now->itemOf[key]]; identity != kNoIdentity) {
                        groupsAfter.push_back(identity);
                    } else {
                        addDigitSlots(table.now->keys()[key], kCountedDigits, slotsBefore, slots);
                        count(slots, +1);
                    }
                }
            }
        }
        std::vector<quint32> groups = groupsBefore;
        groups.insert(groups.end(), groupsAfter.begin(), groupsAfter.end());
        sortUnique(groups);
        if (groups.empty())
            return;
        const auto isGroup = [&](quint32 identity) { return std::binary_search(groups.begin(), groups.end(), identity); };
        // The members of each group, before (old positions) and after (new positions).
        std::unordered_map<quint32, std::vector<quint32>> before;
        std::unordered_map<quint32, std::vector<quint32>> after;
        for (quint32 at = 0; at < quint32(o.m_identityOf.size()); ++at)
            if (isGroup(o.m_identityOf[at]))
                before[o.m_identityOf[at]].push_back(at);
        for (quint32 at = 0; at < quint32(x->m_identityOf.size()); ++at)
            if (isGroup(x->m_identityOf[at]))
                after[x->m_identityOf[at]].push_back(at);
        std::unordered_map<quint32, const ItemKeys*> removedAt;
        for (size_t r = 0; r < m_removed.size(); ++r)
            removedAt.emplace(m_removed[r], m_removedKeys[r]);
        std::unordered_map<quint32, ItemKeys> readOld;
        const auto oldKeysAt = [&](quint32 at) -> const ItemKeys* {
            if (const auto gone = removedAt.find(at); gone != removedAt.end())
                return gone->second;
            if (const quint32 to = m_newOf[at]; to != kNone)
                return keysAt(to);
            auto [read, made] = readOld.try_emplace(at);
            if (made)
                read->second = itemKeysOf(o.m_items[at].bytes, *o.m_registry).value_or(ItemKeys{});
            return &read->second;
        };
        for (const quint32 group : groups) {
            for (const bool isBefore : {true, false}) {
                const auto& members = isBefore ? before[group] : after[group];
                const std::vector<quint32>& identityOf = isBefore ? o.m_identityOf : x->m_identityOf;
                for (const quint32 member : members) {
                    const ItemKeys* keys = isBefore ? oldKeysAt(member) : keysAt(member);
                    for (const Table& table : tables) {
                        const OrderedKeys& keysTable = isBefore ? *table.old : *table.now;
                        const QStringList texts = table.barcodes ? keys->barcodes : keys->code ? QStringList{*keys->code} : QStringList();
                        for (const QString& text : texts) {
                            const std::optional<quint32> key = keysTable.numbering->find(text);
                            if (!key || keysTable.itemOf[*key] == kNone || identityOf[keysTable.itemOf[*key]] != group)
                                continue;
                            addDigitSlots(text, kCountedDigits, slotsBefore, slots);
                        }
                    }
                }
                count(slots, isBefore ? -1 : +1);
            }
        }
    }

    const ProductSearchIndex& o;
    std::shared_ptr<ProductSearchIndex> x;
    /// The texts of the keys and identities that the patch made.
    std::shared_ptr<QStringList> m_owned = std::make_shared<QStringList>();
    std::vector<quint32> m_removed;
    std::vector<char> m_isRemoved;
    std::vector<ItemKeys> m_removedKeysOwned;
    std::vector<const ItemKeys*> m_removedKeys;
    std::vector<Added> m_added;
    std::unordered_map<quint32, size_t> m_addedAt;
    std::unordered_map<quint32, ItemKeys> m_readKeys;
    std::vector<quint32> m_newOf;
    quint32 m_count = 0;
    std::unordered_map<const OrderedKeys*, std::vector<quint32>> m_affected;
};

std::shared_ptr<const ProductSearchIndex> ProductSearchIndex::patched(std::span<const StoredItem> changed) const
{
    try {
        return Patcher(*this).run(changed);
    } catch (...) {
        return nullptr;
    }
}

} // namespace zarv
