#include "qir_zarv_models/catalogue/product_search_index.h"

#include "core/utilities/background_worker.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <bit>
#include <exception>
#include <functional>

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
    std::vector<quint32> ascending() const
    {
        std::vector<quint32> positions;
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

FoundItems::FoundItems(std::shared_ptr<const ProductSearchIndex> index, std::vector<quint32> positions)
    : m_index(std::move(index))
    , m_positions(std::move(positions))
{
}

const ItemModel& FoundItems::operator[](qsizetype i) const
{
    return m_index->itemAt(m_positions[size_t(i)]);
}

ItemRef FoundItems::at(qsizetype i) const
{
    return m_index->items().at(m_positions[size_t(i)]);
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

/// Runs every job, the first on this thread and the others on threads of the global pool
/// (or here, when none can be started), and returns when all are done. The first failure
/// is thrown again.
void runTogether(std::vector<std::function<void()>> jobs)
{
    std::vector<std::exception_ptr> failures(jobs.size());
    std::vector<QFuture<void>> started;
    std::vector<size_t> here{0};
    for (size_t j = 1; j < jobs.size(); ++j) {
        try {
            started.push_back(QtConcurrent::run([&jobs, &failures, j] {
                try {
                    jobs[j]();
                } catch (...) {
                    failures[j] = std::current_exception();
                }
            }));
        } catch (...) {
            here.push_back(j);
        }
    }
    for (size_t j : here) {
        try {
            jobs[j]();
        } catch (...) {
            failures[j] = std::current_exception();
        }
    }
    for (QFuture<void>& job : started)
        job.waitForFinished();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

/// `count` positions cut into up to four consecutive ranges, one per job.
std::vector<std::pair<size_t, size_t>> rangesOf(size_t count)
{
    const size_t parts = count < 4096 ? 1 : 4;
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t part = 0; part < parts; ++part)
        ranges.emplace_back(count * part / parts, count * (part + 1) / parts);
    return ranges;
}

} // namespace

void ProductSearchIndex::OrderedKeys::put(QStringView key, quint32 item)
{
    const auto [slot, made] = numbering.number(key);
    if (made)
        itemOf.push_back(item);
    else
        itemOf[slot] = item;
}

std::optional<quint32> ProductSearchIndex::OrderedKeys::find(QStringView key) const
{
    const std::optional<quint32> slot = numbering.find(key);
    if (!slot)
        return std::nullopt;
    return itemOf[*slot];
}

/// The steps of a build. First every saleable item's texts are taken out, in box order and
/// in parallel parts: the lower-cased name and code, and the folded barcodes and code and
/// the identity text packed one after another (the later steps then read a few compact
/// buffers instead of every item's own texts). Then the sort, then the word index, the
/// barcode index, the code index and the identities at the same time: each writes its own
/// members and only reads what came before. `stage` names the step under way.
class ProductSearchIndex::Builder {
public:
    Builder(ProductSearchIndex& index, QString& stage) : m_index(index), m_stage(stage) {}

    void run(std::vector<ItemRef> items)
    {
        m_stage = QStringLiteral("reading the items' texts");
        std::erase_if(items, [](const ItemRef& item) { return !item || !isSaleable(*item); });
        m_items = std::move(items);
        extractTexts();
        m_stage = QStringLiteral("sorting");
        sortAndPlace();
        m_stage = QStringLiteral("cutting the pages");
        cutPages();
        m_stage = QStringLiteral("building the word, barcode and code indexes");
        runTogether({[this] { indexWords(); }, [this] { indexBarcodes(); }, [this] { indexCodes(); },
                     [this] { indexIdentities(); }});
    }

private:
    /// What was taken out of one item (in box order).
    struct Texts {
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
        std::vector<std::optional<Span>> identities;
        Span add(QStringView text)
        {
            const Span span{quint32(units.size()), quint32(text.size())};
            units.insert(units.end(), text.utf16(), text.utf16() + text.size());
            return span;
        }
        /// Adds `text` trimmed and lower-cased.
        Span addFolded(QStringView text)
        {
            const QStringView trimmed = text.trimmed();
            if (staysAsItIs(trimmed))
                return add(trimmed);
            return add(trimmed.toString().toLower());
        }
        QStringView view(const Span& span) const { return QStringView(units.data() + span.offset, qsizetype(span.length)); }
    };

    static void readPart(const std::vector<ItemRef>& items, std::vector<Texts>& texts, Part& part)
    {
        for (size_t i = part.from; i < part.to; ++i) {
            const ItemModel& item = *items[i];
            Texts& t = texts[i];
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
                part.identities.push_back(part.add(*identity));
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
            parts.push_back(Part{from, to, {}, {}, {}, {}});
        std::vector<std::function<void()>> jobs;
        for (Part& part : parts)
            jobs.push_back([this, &part] { readPart(m_items, m_texts, part); });
        runTogether(std::move(jobs));

        // The parts' buffers are final now: turn their spans into views.
        for (Part& part : parts) {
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
                    t.identity = part.view(*identity);
            }
            m_index.m_keyTexts.push_back(std::move(part.units));
        }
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
        m_order.reserve(count);
        x.m_items.reserve(qsizetype(count));
        x.m_lowerName.reserve(count);
        x.m_lowerCode.reserve(count);
        for (const SortKey& key : keys) {
            m_order.push_back(key.position);
            x.m_items.append(std::move(m_items[key.position]));
            x.m_lowerName.push_back(std::move(m_texts[key.position].lowerName));
            x.m_lowerCode.push_back(std::move(m_texts[key.position].lowerCode));
        }
    }

    void cutPages()
    {
        ProductSearchIndex& x = m_index;
        for (qsizetype start = 0; start < x.m_items.size(); start += kPageSize)
            x.m_pages.push_back(x.m_items.mid(start, kPageSize));
    }

    void indexBarcodes()
    {
        ProductSearchIndex& x = m_index;
        const quint32 count = quint32(m_order.size());
        x.m_barcodes.numbering = TextNumbering(m_barcodeKeys.size());
        x.m_barcodes.itemOf.reserve(m_barcodeKeys.size());
        for (quint32 at = 0; at < count; ++at) {
            const Texts& t = m_texts[m_order[at]];
            for (quint32 b = t.firstBarcode; b < t.endBarcode; ++b)
                x.m_barcodes.put(m_barcodeKeys[b], at);
        }
        x.m_barcodeCount = qsizetype(m_barcodeKeys.size());
        x.m_barcodeSearch = SubstringIndex(x.m_barcodes.keys(), SubstringIndex::Units::digits);
    }

    void indexCodes()
    {
        ProductSearchIndex& x = m_index;
        const quint32 count = quint32(m_order.size());
        x.m_codes.numbering = TextNumbering(count);
        x.m_codes.itemOf.reserve(count);
        for (quint32 at = 0; at < count; ++at)
            if (const std::optional<QStringView>& code = m_texts[m_order[at]].codeKey)
                x.m_codes.put(*code, at);
        x.m_codeSearch = SubstringIndex(x.m_codes.keys(), SubstringIndex::Units::digits);
    }

    void indexIdentities()
    {
        ProductSearchIndex& x = m_index;
        const quint32 count = quint32(m_order.size());
        TextNumbering identities(count);
        std::vector<quint32> firstWith;
        firstWith.reserve(count);
        x.m_identityOf.reserve(count);
        for (quint32 at = 0; at < count; ++at) {
            const std::optional<QStringView>& identity = m_texts[m_order[at]].identity;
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

    /// The words of each name and the code of each item, as keys in the order they are
    /// first met, each listing its items in display order (once per item).
    void indexWords()
    {
        ProductSearchIndex& x = m_index;
        const quint32 count = quint32(x.m_items.size());
        TextNumbering words(size_t(count) * 2);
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
            const std::optional<QString>& name = x.m_lowerName[at];
            const std::optional<QString>& code = x.m_lowerCode[at];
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
        x.m_wordKeys = words.texts();
        x.m_wordSearch = SubstringIndex(x.m_wordKeys);
    }

    ProductSearchIndex& m_index;
    QString& m_stage;
    std::vector<ItemRef> m_items;
    std::vector<Texts> m_texts;
    std::vector<QStringView> m_barcodeKeys;
    /// The box position of each item in display order.
    std::vector<quint32> m_order;
};

Result<std::shared_ptr<const ProductSearchIndex>, ProductSearchIndex::BuildError>
ProductSearchIndex::build(std::vector<ItemRef> items)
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

QList<ItemRef> ProductSearchIndex::page(qsizetype index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    return m_pages[size_t(index)];
}

ItemRef ProductSearchIndex::byBarcode(QStringView barcode) const
{
    const std::optional<quint32> at = m_barcodes.find(barcode.trimmed().toString().toLower());
    return at ? m_items.at(*at) : nullptr;
}

ItemRef ProductSearchIndex::byCode(QStringView code) const
{
    const std::optional<quint32> at = m_codes.find(code.trimmed().toString().toLower());
    return at ? m_items.at(*at) : nullptr;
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
        std::vector<quint32> positions = positionsOfBarcodeContains(digits);
        if (!positions.empty())
            return found(std::move(positions));
    }
    const QList<QStringView> words = splitAtWhiteSpace(q);
    if (words.size() == 1 && q.size() < 3)
        return found(positionsOfShortWord(q));
    return found(positionsOfWords(words));
}

FoundItems ProductSearchIndex::searchBarcodeContains(QStringView digits) const
{
    return found(positionsOfBarcodeContains(digits));
}

std::vector<quint32> ProductSearchIndex::positionsOfBarcodeContains(QStringView digits) const
{
    std::vector<quint32> positions;
    if (digits.isEmpty())
        return positions;
    PositionSet identities(size_t(m_items.size()));
    const auto take = [&](quint32 at) {
        const quint32 identity = m_identityOf[at];
        if (identity == kNoIdentity || identities.insert(identity))
            positions.push_back(at);
    };
    for (quint32 key : m_barcodeSearch.find(digits))
        take(m_barcodes.itemOf[key]);
    for (quint32 key : m_codeSearch.find(digits))
        take(m_codes.itemOf[key]);
    return positions;
}

// A name contains a one-word q exactly when one of the name's words does, since q holds no
// white space: a word of two or more units is a key of the word index, a one-unit word is
// in m_oneUnitWords. A non-empty code is a key as it is. So the keys containing q, plus the
// one-unit words equal to q, give the items of the scan over all names and codes.
std::vector<quint32> ProductSearchIndex::positionsOfShortWord(const QString& q) const
{
    if (q.isEmpty())
        return m_namedOrCoded;
    PositionSet found(size_t(m_items.size()));
    for (quint32 key : m_wordSearch.find(q))
        for (quint32 at = m_wordOffsets[key]; at < m_wordOffsets[key + 1]; ++at)
            found.insert(m_wordItems[at]);
    if (q.size() == 1) {
        auto words = m_oneUnitWords.find(q[0].unicode());
        if (words != m_oneUnitWords.end())
            for (quint32 at : words->second)
                found.insert(at);
    }
    return found.ascending();
}

std::vector<quint32> ProductSearchIndex::positionsOfWords(const QList<QStringView>& words) const
{
    const size_t count = size_t(m_items.size());
    std::vector<quint32> running;
    {
        PositionSet first(count);
        for (quint32 key : m_wordSearch.find(words.first()))
            for (quint32 at = m_wordOffsets[key]; at < m_wordOffsets[key + 1]; ++at)
                if (first.insert(m_wordItems[at]))
                    running.push_back(m_wordItems[at]);
    }
    for (qsizetype w = 1; w < words.size() && !running.empty(); ++w) {
        PositionSet also(count);
        for (quint32 key : m_wordSearch.find(words[w]))
            for (quint32 at = m_wordOffsets[key]; at < m_wordOffsets[key + 1]; ++at)
                also.insert(m_wordItems[at]);
        std::erase_if(running, [&](quint32 at) { return !also.contains(at); });
    }
    return running;
}

} // namespace zarv
