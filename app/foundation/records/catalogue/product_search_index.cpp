#include "foundation/records/catalogue/product_search_index.h"

#include "foundation/runtime/programmer_error.h"
#include "utilities/background_worker.h"

#include <QHash>

#include <algorithm>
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
    pieces.append(text.mid(start));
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
    IdentityOnceWalk(QStringView digits, Keys barcodes, Keys codes, const std::vector<quint32>& identityOf, quint32 noIdentity)
        : m_lists{barcodes, codes}
        , m_matches{barcodes.search->matches(digits), codes.search->matches(digits)}
        , m_identityOf(identityOf)
        , m_noIdentity(noIdentity)
        , m_identities(identityOf.size())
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
                                            const std::vector<quint32>& identityOf, quint32 noIdentity)
    {
        std::vector<quint32> positions;
        const bool few = barcodeKeys.size() + codeKeys.size() <= kFewKeys;
        std::vector<quint32> seen; // ascending, for few keys
        std::optional<PositionSet> identities;
        if (!few)
            identities.emplace(identityOf.size());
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

} // namespace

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

void ProductSearchIndex::OrderedKeys::put(QStringView key, quint32 item)
{
    const auto [slot, made] = numbering.number(key);
    if (made) {
        itemOf.push_back(item);
        firstItemOf.push_back(item);
    } else {
        itemOf[slot] = item;
    }
}

std::optional<quint32> ProductSearchIndex::OrderedKeys::find(QStringView key) const
{
    const std::optional<quint32> slot = numbering.find(key);
    if (!slot)
        return std::nullopt;
    return itemOf[*slot];
}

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
/// the sort, then the word index, the barcode index, the code index and the identities at the
/// same time: each writes its own members and only reads what came before. `stage` names
/// the step under way.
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
        runTogether({[this] { indexWords(); }, [this] { indexBarcodes(); }, [this] { indexCodes(); },
                     [this] { indexIdentities(); }});
        m_stage = QStringLiteral("counting the digit searches");
        countDigitSearches();
    }

private:
    /// What was taken out of one item (in box order).
    struct Texts {
        bool saleable = false;
        std::optional<QString> lowerName;
        std::optional<QString> lowerCode;
        QStringView sortName;
        bool stocked = false;
        /// Its barcode keys are barcodeKeys[firstBarcode, endBarcode).
        quint32 firstBarcode = 0;
        quint32 endBarcode = 0;
        std::optional<QStringView> codeKey;
        std::optional<QStringView> identity;
    };
    /// The packed texts of one part: offsets while the part is read, views afterwards.
    struct Part {
        size_t from = 0;
        size_t to = 0;
        std::vector<char16_t> units;
        struct Span {
            quint32 offset = 0;
            quint32 length = 0;
        };
        std::vector<Span> barcodes;
        std::vector<std::optional<Span>> codes;
        /// The identity texts, in a buffer of their own: only the build reads them.
        std::vector<char16_t> identityUnits;
        std::vector<std::optional<Span>> identities;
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
        QStringView view(const Span& span) const { return QStringView(units.data() + span.offset, qsizetype(span.length)); }
        QStringView identityView(const Span& span) const
        {
            return QStringView(identityUnits.data() + span.offset, qsizetype(span.length));
        }
    };

    static void readPart(const std::vector<StoredItem>& items, const AdapterRegistry& registry, std::vector<Texts>& texts,
                         Part& part)
    {
        for (size_t i = part.from; i < part.to; ++i) {
            Result<ItemModel, CodecError> read = decodeRecordFields<ItemModel>(items[i].bytes, indexedFields(), registry);
            if (!read)
                throw std::runtime_error(QStringLiteral("the item %1 cannot be read: %2")
                                             .arg(items[i].key.debugText(), read.error().message)
                                             .toStdString());
            const ItemModel& item = read.value();
            Texts& t = texts[i];
            t.saleable = isSaleable(item);
            if (!t.saleable) {
                part.codes.push_back(std::nullopt);
                part.identities.push_back(std::nullopt);
                continue;
            }
            if (item.name) {
                t.lowerName = item.name->toLower();
                t.sortName = QStringView(*t.lowerName).trimmed();
            }
            if (item.code)
                t.lowerCode = item.code->toLower();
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
                    const Part::Span barcode = part.addFolded(value->toString());
                    if (barcode.length > 0)
                        part.barcodes.push_back(barcode);
                }
            }
            t.endBarcode = quint32(part.barcodes.size());
            if (item.code && !item.code->isEmpty())
                part.codes.push_back(part.addFolded(*item.code));
            else
                part.codes.push_back(std::nullopt);
            const std::optional<QString>& identity = item.pk ? item.pk : item.barcode ? item.barcode : item.code;
            if (identity)
                part.identities.push_back(Part::addTo(part.identityUnits, *identity));
            else
                part.identities.push_back(std::nullopt);
        }
    }

    void extractTexts()
    {
        const size_t count = m_items.size();
        m_texts.resize(count);
        std::vector<Part> parts;
        for (const auto& [from, to] : rangesOf(count))
            parts.push_back(Part{from, to, {}, {}, {}, {}, {}});
        std::vector<std::function<void()>> jobs;
        const AdapterRegistry& registry = *m_index.m_registry;
        for (Part& part : parts)
            jobs.push_back([this, &part, &registry] { readPart(m_items, registry, m_texts, part); });
        runTogether(std::move(jobs));

        // The parts' buffers are final now: turn their spans into views.
        for (Part& part : parts) {
            part.units.shrink_to_fit();
            const quint32 barcodesBefore = quint32(m_barcodeKeys.size());
            for (const Part::Span& span : part.barcodes)
                m_barcodeKeys.push_back(part.view(span));
            for (size_t i = part.from; i < part.to; ++i) {
                Texts& t = m_texts[i];
                t.firstBarcode += barcodesBefore;
                t.endBarcode += barcodesBefore;
                if (const auto& code = part.codes[i - part.from])
                    t.codeKey = part.view(*code);
                if (const auto& identity = part.identities[i - part.from])
                    t.identity = part.identityView(*identity);
            }
            m_index.m_keyTexts.push_back(std::move(part.units));
            m_identityTexts.push_back(std::move(part.identityUnits));
        }

        // Only the saleable items go on; the box order stays.
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i) {
            if (!m_texts[i].saleable)
                continue;
            if (kept != i) {
                m_items[kept] = std::move(m_items[i]);
                m_texts[kept] = std::move(m_texts[i]);
            }
            ++kept;
        }
        m_items.resize(kept);
        m_texts.resize(kept);
    }

    void sortAndPlace()
    {
        const size_t count = m_items.size();
        struct SortKey {
            bool stocked = false;
            NamePrefix prefix{QStringView()};
            QStringView name;
            quint32 position = 0;
        };
        std::vector<SortKey> keys;
        keys.reserve(count);
        for (size_t i = 0; i < count; ++i)
            keys.push_back(SortKey{m_texts[i].stocked, NamePrefix(m_texts[i].sortName), m_texts[i].sortName, quint32(i)});
        // In stock first, then by the trimmed lower-cased name; the position in the box
        // breaks ties, so that the order is a strict weak order and repeatable.
        std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
            if (a.stocked != b.stocked)
                return a.stocked;
            if (a.prefix != b.prefix)
                return a.prefix < b.prefix;
            if (const int byName = a.name.compare(b.name, Qt::CaseSensitive); byName != 0)
                return byName < 0;
            return a.position < b.position;
        });

        ProductSearchIndex& x = m_index;
        x.m_items.reserve(count);
        m_lowerName.reserve(count);
        m_lowerCode.reserve(count);
        m_placed.reserve(count);
        for (const SortKey& key : keys) {
            Texts& t = m_texts[key.position];
            x.m_items.push_back(std::move(m_items[key.position]));
            m_lowerName.push_back(std::move(t.lowerName));
            m_lowerCode.push_back(std::move(t.lowerCode));
            m_placed.push_back(Placed{t.firstBarcode, t.endBarcode, t.codeKey, t.identity});
        }
        x.m_handedOut.resize(count);
        // What the later steps read is placed in display order now: the rest goes before they
        // run side by side.
        m_texts = {};
        m_items = {};
    }

    void indexBarcodes()
    {
        ProductSearchIndex& x = m_index;
        const quint32 count = quint32(m_placed.size());
        x.m_barcodes.numbering = TextNumbering(m_barcodeKeys.size());
        x.m_barcodes.itemOf.reserve(m_barcodeKeys.size());
        x.m_barcodes.firstItemOf.reserve(m_barcodeKeys.size());
        for (quint32 at = 0; at < count; ++at) {
            const Placed& t = m_placed[at];
            for (quint32 b = t.firstBarcode; b < t.endBarcode; ++b)
                x.m_barcodes.put(m_barcodeKeys[b], at);
        }
        x.m_barcodeCount = qsizetype(m_barcodeKeys.size());
        x.m_barcodeSearch = SubstringIndex(x.m_barcodes.keys(), SubstringIndex::Units::digits);
    }

    void indexCodes()
    {
        ProductSearchIndex& x = m_index;
        const quint32 count = quint32(m_placed.size());
        x.m_codes.numbering = TextNumbering(count);
        x.m_codes.itemOf.reserve(count);
        x.m_codes.firstItemOf.reserve(count);
        for (quint32 at = 0; at < count; ++at)
            if (const std::optional<QStringView>& code = m_placed[at].codeKey)
                x.m_codes.put(*code, at);
        x.m_codeSearch = SubstringIndex(x.m_codes.keys(), SubstringIndex::Units::digits);
    }

    void indexIdentities()
    {
        ProductSearchIndex& x = m_index;
        const quint32 count = quint32(m_placed.size());
        TextNumbering identities(count);
        std::vector<quint32> firstWith;
        firstWith.reserve(count);
        x.m_identityOf.reserve(count);
        for (quint32 at = 0; at < count; ++at) {
            const std::optional<QStringView>& identity = m_placed[at].identity;
            if (!identity) {
                x.m_identityOf.push_back(kNoIdentity);
                continue;
            }
            const auto [number, made] = identities.number(*identity);
            if (made)
                firstWith.push_back(at);
            x.m_identityOf.push_back(firstWith[number]);
        }
    }

    /// The sizes of the digit searches of one to kCountedDigits digits: each identity counts
    /// once for every text of digits that one of its barcode or code keys contains, a key of
    /// an item without identity on its own (as the search hands them out). Keys are grouped
    /// by identity, and the groups counted in parallel parts.
    void countDigitSearches()
    {
        ProductSearchIndex& x = m_index;
        const size_t items = x.m_items.size();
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
        for (const auto& [from, to] : rangesOf(items))
            parts.push_back(Part{from, to, std::vector<quint32>(slots, 0), std::vector<quint32>(slots, 0)});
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
        // First pass: the key of every word, and how many items each key lists.
        std::vector<quint32> keyOfWord;
        std::vector<quint32> itemOfWord;
        keyOfWord.reserve(size_t(count) * 5);
        itemOfWord.reserve(size_t(count) * 5);
        std::vector<quint32> itemsPerKey;
        std::vector<quint32> lastItemOfKey;
        const auto meet = [&](QStringView word, quint32 at) {
            const auto [key, made] = words.number(word);
            if (made) {
                itemsPerKey.push_back(0);
                lastItemOfKey.push_back(0xffffffff);
            }
            if (lastItemOfKey[key] == at) // a word twice in one name lists the item once
                return;
            lastItemOfKey[key] = at;
            ++itemsPerKey[key];
            keyOfWord.push_back(key);
            itemOfWord.push_back(at);
        };
        for (quint32 at = 0; at < count; ++at) {
            const std::optional<QString>& name = m_lowerName[at];
            const std::optional<QString>& code = m_lowerCode[at];
            if (name || code)
                x.m_namedOrCoded.push_back(at);
            if (name) {
                for (QStringView word : splitAtWhiteSpace(*name)) {
                    if (word.size() >= 2) {
                        meet(word, at);
                    } else if (word.size() == 1) {
                        std::vector<quint32>& items = x.m_oneUnitWords[word[0].unicode()];
                        if (items.empty() || items.back() != at)
                            items.push_back(at);
                    }
                }
            }
            if (code && !code->isEmpty())
                meet(*code, at);
        }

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
        for (size_t w = 0; w < keyOfWord.size(); ++w)
            x.m_wordItems[cursor[keyOfWord[w]]++] = itemOfWord[w];
        // The keys are views of the builder's lower-cased names: the index keeps them packed.
        size_t units = 0;
        for (QStringView key : words.texts())
            units += size_t(key.size());
        x.m_wordTexts.reserve(units);
        for (QStringView key : words.texts())
            x.m_wordTexts.insert(x.m_wordTexts.end(), key.utf16(), key.utf16() + key.size());
        x.m_wordKeys.reserve(words.size());
        size_t offset = 0;
        for (QStringView key : words.texts()) {
            x.m_wordKeys.push_back(QStringView(x.m_wordTexts.data() + offset, key.size()));
            offset += size_t(key.size());
        }
        x.m_wordSearch = SubstringIndex(x.m_wordKeys);
    }

    ProductSearchIndex& m_index;
    QString& m_stage;
    std::vector<StoredItem> m_items;
    std::vector<Texts> m_texts;
    std::vector<std::vector<char16_t>> m_identityTexts;
    std::vector<QStringView> m_barcodeKeys;
    /// Per item in display order: the name and the code lower-cased (not trimmed).
    std::vector<std::optional<QString>> m_lowerName;
    std::vector<std::optional<QString>> m_lowerCode;
    /// Per item in display order: what the barcode, code and identity steps read.
    struct Placed {
        quint32 firstBarcode = 0;
        quint32 endBarcode = 0;
        std::optional<QStringView> codeKey;
        std::optional<QStringView> identity;
    };
    std::vector<Placed> m_placed;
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

bool ProductSearchIndex::replaceInPlace(std::span<const StoredItem> changed) const
{
    QHash<BoxKey, qsizetype> wanted; // key → its entry in `changed` (the last one of a key)
    for (qsizetype at = 0; at < qsizetype(changed.size()); ++at)
        wanted.insert(changed[size_t(at)].key, at);
    std::vector<std::pair<quint32, qsizetype>> swaps; // position → entry in `changed`
    // A few keys (a sale, a save) are compared as they are: hashing every listed key of a
    // large catalogue costs more than that.
    std::vector<std::pair<BoxKey, qsizetype>> few;
    if (wanted.size() <= 8)
        for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it)
            few.emplace_back(it.key(), it.value());
    for (quint32 position = 0; position < quint32(m_items.size()) && swaps.size() < size_t(wanted.size()); ++position) {
        const BoxKey& key = m_items[position].key;
        if (!few.empty()) {
            for (const auto& [sought, at] : few)
                if (sought == key)
                    swaps.emplace_back(position, at);
        } else if (const auto found = wanted.constFind(key); found != wanted.constEnd()) {
            swaps.emplace_back(position, *found);
        }
    }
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
    const std::optional<quint32> slot = m_barcodes.numbering.find(barcode.trimmed().toString().toLower());
    return slot ? item(m_barcodes.firstItemOf[*slot]) : nullptr;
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
    const IdentityOnceWalk::Keys barcodes{&m_barcodeSearch, &m_barcodes.itemOf};
    const IdentityOnceWalk::Keys codes{&m_codeSearch, &m_codes.itemOf};
    const std::optional<qsizetype> size = countedDigits(digits);
    if (size && *size == 0)
        return found({});
    if (size && *size > qsizetype(IdentityOnceWalk::kFewKeys))
        return FoundItems(shared_from_this(), *size,
                          std::make_unique<IdentityOnceWalk>(digits, barcodes, codes, m_identityOf, kNoIdentity));
    return found(IdentityOnceWalk::wholeAnswer(m_barcodeSearch.find(digits), barcodes, m_codeSearch.find(digits), codes,
                                               m_identityOf, kNoIdentity));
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
    for (quint32 key : m_wordSearch.find(q))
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
        for (quint32 key : m_wordSearch.find(piece))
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
    std::vector<quint32> firstKeys = m_wordSearch.find(words.first());
    PositionSet matching(count);
    for (quint32 key : firstKeys)
        for (quint32 at = m_wordOffsets[key]; at < m_wordOffsets[key + 1]; ++at)
            matching.add(m_wordItems[at]);
    qsizetype size = matching.count();
    for (qsizetype w = 1; w < words.size() && size > 0; ++w) {
        PositionSet also(count);
        for (quint32 key : m_wordSearch.find(words[w]))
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
