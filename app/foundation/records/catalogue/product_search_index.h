#pragma once

#include "foundation/records/catalogue/item_model.h"
#include "foundation/store/box.h"
#include "foundation/store/box_codecs.h"
#include "utilities/result.h"
#include "utilities/substring_index.h"
#include "utilities/text_numbering.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace zarv {

/// A catalogue item as the search index hands it out: shared and never changed. Callers that
/// change an item (a cart line's copy, the product editor) copy it first.
using ItemRef = std::shared_ptr<const ItemModel>;

/// A catalogue item as the search index keeps it: its key in the "ITEMS" box and its clear
/// stored bytes as the box held them when the index was built (shared with the box while
/// the entry is unchanged).
struct StoredItem {
    BoxKey key;
    QByteArray bytes;
};

/// What an index is built over: the items in box order, the registry their records decode
/// with, and the box that every item handed out names as its place, so that a changed copy
/// saves itself back there.
struct StoredItems {
    std::vector<StoredItem> items;
    SharedRegistry registry = globalRegistry();
    std::weak_ptr<Box<ItemModel>> box;
};

class ProductSearchIndex;
class FoundWalk;

/// The items a search found, in their order: positions in the display order of one index,
/// which it keeps alive. Its size is known at once; a broad search makes its positions as
/// they are asked for (a page makes only those up to its end, in the answer's order), and an
/// item is read (decoded) when it is first asked for and then held by the list. Copies share
/// what was made; a list and its copies are read on one thread at a time.
class FoundItems {
public:
    FoundItems() = default;
    FoundItems(std::shared_ptr<const ProductSearchIndex> index, std::vector<quint32> positions);
    /// `size` positions in all, made by `walk` as they are asked for.
    FoundItems(std::shared_ptr<const ProductSearchIndex> index, qsizetype size, std::unique_ptr<FoundWalk> walk);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    /// Item `i` (0 <= i < size()); valid while this list lives.
    const ItemModel& operator[](qsizetype i) const;
    /// Item `i` as a shared handle that outlives the list.
    ItemRef at(qsizetype i) const;
    /// Items `from` to `from + count - 1` (fewer at the end; a negative `from` counts against
    /// `count`, as with QList::mid), for a page of results.
    QList<ItemRef> mid(qsizetype from, qsizetype count) const;
    QList<ItemRef> toList() const { return mid(0, size()); }
    /// Positions of the first `count` items (all of them when there are fewer) in the
    /// index's display order, without reading any item.
    std::span<const quint32> firstPositions(qsizetype count) const;
    /// Positions of all the items in the index's display order.
    std::span<const quint32> positions() const { return firstPositions(size()); }

private:
    /// What the copies of one list share: the positions made so far and the walk that makes
    /// the next ones (null once all are made).
    struct Made {
        std::mutex making;
        std::vector<quint32> positions;
        std::unique_ptr<FoundWalk> walk;
    };
    quint32 positionAt(qsizetype i) const;

    std::shared_ptr<const ProductSearchIndex> m_index;
    qsizetype m_size = 0;
    std::shared_ptr<Made> m_made;
    /// The items read so far, by place in the list.
    mutable std::vector<ItemRef> m_items;
};

/// The search index over the saleable items of one reading of the "ITEMS" box: the display
/// order, the pages of 20, the barcode, code and word indexes and the text searches. It is
/// built whole by `build`, so it may be built on a worker thread and read from any thread;
/// ProductCacheService swaps in a new one after every build. Afterwards its tables never
/// change; only an item's stored bytes may be replaced (replaceInPlace) where no table reads
/// what changed.
///
/// It keeps each item's stored bytes (StoredItem) and its own compact tables of positions
/// and folded texts, not decoded items: an item is decoded when it is handed out, and handed
/// out again as the same object while anyone still holds it.
///
/// Texts in the indexes are lower-cased by QString::toLower (Cyrillic folds as Latin does),
/// trimmed where stated, and split at runs of white space (QChar::isSpace: every Unicode
/// white-space character). All comparisons are by UTF-16 code units.
///
/// Display order: items with a `totalQty` above 0 first, then by `name` trimmed and
/// lower-cased (absent: empty), code unit by code unit. Items equal in both keep the order
/// in which `build` got them (the box's key order), so the order is total and repeatable.
class ProductSearchIndex : public std::enable_shared_from_this<ProductSearchIndex> {
public:
    static constexpr qsizetype kPageSize = 20;

    /// Why a build stopped: the error, and where in the build it happened.
    struct BuildError {
        QString message;
        QString trace;
    };

    /// Whether the index lists `item`: only `isForSale` exactly true.
    static bool isSaleable(const ItemModel& item) { return item.isForSale == true; }
    /// The same for an item's stored bytes, reading only `isForSale`; false for bytes that do
    /// not hold an item.
    static bool isSaleable(const QByteArray& bytes, const AdapterRegistry& registry);

    /// Builds the index over the saleable ones of `items`, given in box order. Fails when
    /// memory runs out or an item's bytes do not read. Parts of the build run on further
    /// threads of the global pool.
    static Result<std::shared_ptr<const ProductSearchIndex>, BuildError> build(StoredItems items);

    /// The saleable items in display order, every one read: for the callers that want them
    /// all; pages and searches read only the items they hand out.
    QList<ItemRef> items() const;
    qsizetype itemCount() const { return qsizetype(m_items.size()); }
    /// How many barcodes the build put into the barcode index (repeated ones counted again).
    qsizetype barcodeCount() const { return m_barcodeCount; }
    qsizetype pageCount() const { return (itemCount() + kPageSize - 1) / kPageSize; }
    /// Page `index` (from 0) of 20 items, the last one shorter; empty outside 0..pageCount-1.
    QList<ItemRef> page(qsizetype index) const;

    /// The item whose barcode (the main one or one of `barcodes`), trimmed and lower-cased,
    /// equals `barcode` trimmed and lower-cased; null when none. Of two items with the same
    /// barcode the later one in display order wins.
    ItemRef byBarcode(QStringView barcode) const;
    /// The same with the code.
    ItemRef byCode(QStringView code) const;
    /// byBarcode, but of two items with the same barcode the first one in display order.
    ItemRef firstByBarcode(QStringView barcode) const;

    /// The text search of the sale screen; empty for an empty text. q is the text trimmed
    /// and lower-cased:
    ///  1. q holds 8 or more digits: the item whose barcode, or else whose code, is q.
    ///  2. q is all digits: searchBarcodeContains(q), when it finds anything.
    ///  3. q is one word shorter than 3 units: the items whose lower-cased name or code
    ///     contains q, in display order.
    ///  4. otherwise, per word of q: the items listed under a word-index key containing the
    ///     word (keys in the order they were made, each key's items in display order, each
    ///     item once); later words keep only the items also found for them.
    FoundItems searchByText(QStringView text) const;

    /// The items under a barcode key, then under a code key, containing `digits` (keys in
    /// the order they were first made), each identity once: its `pk`, else its `barcode`,
    /// else its `code` (compared as texts); an item with none of them is never left out.
    /// Empty for empty digits.
    FoundItems searchBarcodeContains(QStringView digits) const;

    /// The items, in display order, whose name may contain `lowered` (a lower-cased text, as
    /// it stands): a superset of those whose lower-cased name contains it, found without
    /// reading any item, for a caller that then reads and checks only these. Every item whose
    /// words hold each of its pieces between white space (a name word or the code holding
    /// it); every item for a text of white space only.
    FoundItems nameCandidates(QStringView lowered) const;

    /// The item at `position` of the display order, knowing its place in the box.
    ItemRef item(quint32 position) const;
    /// The stored bytes of the item at `position` (shared, not decoded), for a reader that
    /// checks a few of its fields alone (decodeRecordFields); from any thread.
    QByteArray storedBytes(quint32 position) const;

    /// Takes the stored bytes of `changed` in place of those of the listed items with the same
    /// keys, when that leaves every search, look-up and the display order exactly as a build
    /// over the changed box would make them: each changed item is listed already and reads
    /// the same pk, name, code, barcode and barcodes, is still saleable and still on the same
    /// side of the stock test (above 0 or not), so only fields that no table holds (stock,
    /// price, pictures …) differ. An item that is neither listed nor saleable changes nothing,
    /// nor does one with null bytes (removed from the box) that is not listed.
    /// Otherwise (a new item, a changed text, a move across the stock test, bytes that do not
    /// read) it changes nothing and gives false: the index must be built again. Items handed
    /// out before stay as they were; the next reading of a changed position reads its new bytes.
    bool replaceInPlace(std::span<const StoredItem> changed) const;

    /// A new index over this one's items with `changed` taken in where they fall, as a build
    /// over the changed box would make it (the same order, searches and look-ups): an entry
    /// with null bytes is an item removed from the box; any other is the item as now stored,
    /// inserted at its place (a new item), moved (a stock across 0, a new name), taken out
    /// (no longer for sale) or kept where it is. The work is proportional to the catalogue's
    /// tables, not a build: nothing but the changed items (and a few neighbours) is read, and
    /// the large search tables are shared with this index. Null when the change cannot be
    /// taken in so (bytes that do not read, a removed holder of a code or barcode that other
    /// items share, too many keys made since the last build, memory): the index must then be
    /// built again. This index is left as it is.
    std::shared_ptr<const ProductSearchIndex> patched(std::span<const StoredItem> changed) const;

    ProductSearchIndex(const ProductSearchIndex&) = delete;
    ProductSearchIndex& operator=(const ProductSearchIndex&) = delete;

private:
    struct PrivateTag {};

public:
    explicit ProductSearchIndex(PrivateTag) {}

private:
    /// No item: a key without holders (after a patch), an item without identity.
    static constexpr quint32 kNone = 0xffffffff;

    /// A map from texts to items that remembers the order in which its keys were first made;
    /// putting a key again keeps its place and takes the later item (`itemOf`), and the first
    /// one stays known (`firstItemOf`, with `sub`, the key's place among that item's keys).
    /// Keys are views of the index's own key texts; a patch numbers new keys after the others
    /// and may leave a key without holders (kNone).
    struct OrderedKeys {
        std::shared_ptr<const TextNumbering> numbering = std::make_shared<const TextNumbering>();
        std::vector<quint32> itemOf;
        std::vector<quint32> firstItemOf;
        std::vector<quint16> sub;
        std::optional<quint32> find(QStringView key) const;
        const std::vector<QStringView>& keys() const { return numbering->texts(); }
    };

    class Builder;
    class Patcher;

    /// The keys of `search` (numbered as `keys`) containing `needle`: those the substring
    /// index was built over, then those a patch made, ascending.
    static std::vector<quint32> keysContaining(const SubstringIndex& search, const std::vector<QStringView>& keys,
                                               QStringView needle);
    std::vector<quint32> wordKeysContaining(QStringView needle) const
    {
        return keysContaining(*m_wordSearch, *m_wordKeys, needle);
    }
    /// `keys` in the order in which a build would have made them: by their first holder in
    /// display order, then by their place among its keys (`firstOf`, `subOf`); the order they
    /// have already when the index was built, not patched. Keys without holders go last.
    template<typename FirstOf, typename SubOf>
    void inMadeOrder(std::vector<quint32>& keys, FirstOf firstOf, SubOf subOf) const;
    quint32 firstWordHolder(quint32 key) const
    {
        return m_wordOffsets[key] == m_wordOffsets[key + 1] ? kNone : m_wordItems[m_wordOffsets[key]];
    }

    FoundItems found(std::vector<quint32> positions) const;
    FoundItems foundByShortWord(const QString& q) const;
    FoundItems foundByWords(const QList<QStringView>& words) const;
    /// searchBarcodeContains's answer.
    FoundItems foundByDigits(QStringView digits) const;
    /// The size of searchBarcodeContains(digits) when it was counted by the build.
    std::optional<qsizetype> countedDigits(QStringView digits) const;

    /// The saleable items in display order, and how their records decode. Their bytes change
    /// only through replaceInPlace, under m_handingOut; keys and order never change.
    mutable std::vector<StoredItem> m_items;
    SharedRegistry m_registry;
    std::weak_ptr<Box<ItemModel>> m_box;
    /// The positions of the items in the order of their keys in the box, to find a key's
    /// item (positionOf) without passing over every item.
    std::vector<quint32> m_byKey;
    std::optional<quint32> positionOf(const BoxKey& key) const;
    /// Per item: the decoded item while someone holds it, so that it is handed out once.
    mutable std::mutex m_handingOut;
    mutable std::vector<std::weak_ptr<const ItemModel>> m_handedOut;
    /// What holds the texts that the key tables view (the trimmed, lower-cased barcodes and
    /// codes, the word keys, the identities), shared with the indexes patched from this one.
    std::vector<std::shared_ptr<const void>> m_textOwners;
    /// Per item: the number of its identity text (pk, else barcode, else code) in
    /// m_identities, or kNone.
    static constexpr quint32 kNoIdentity = kNone;
    std::vector<quint32> m_identityOf;
    std::shared_ptr<const TextNumbering> m_identities = std::make_shared<const TextNumbering>();
    /// Whether every key table is numbered in the order a build makes (false once patched).
    bool m_keysInMadeOrder = true;
    /// For a patched index: the barcode and code keys in the order a build would make them,
    /// for the digit searches that hand out their items as they are asked for.
    std::vector<quint32> m_barcodeMadeOrder;
    std::vector<quint32> m_codeMadeOrder;

    OrderedKeys m_barcodes;
    OrderedKeys m_codes;
    qsizetype m_barcodeCount = 0;
    /// The size of searchBarcodeContains for every text of one to kCountedDigits digits,
    /// counted by the build, so that a broad digit search (two digits are in most barcodes)
    /// knows its size without passing over what it finds. The texts of n digits are numbered
    /// from digitSlotsBefore(n), in the order of their value.
    static constexpr qsizetype kCountedDigits = 5;
    static constexpr quint32 digitSlotsBefore(qsizetype length)
    {
        quint32 slots = 0;
        quint32 ofLength = 1;
        for (qsizetype n = 1; n < length; ++n) {
            ofLength *= 10;
            slots += ofLength;
        }
        return slots;
    }
    std::vector<quint32> m_digitCounts;

    /// The word index: keys in the order they were made, each with its items in display
    /// order (CSR form) and its place among the keys of its first holder (m_wordSub).
    /// m_wordNumbering finds a key by its text; made by the first patch. The list is shared
    /// with m_wordSearch (built) or is m_wordNumbering's (patched).
    std::shared_ptr<const std::vector<QStringView>> m_wordKeys = std::make_shared<const std::vector<QStringView>>();
    std::shared_ptr<const TextNumbering> m_wordNumbering;
    std::vector<quint32> m_wordOffsets;
    std::vector<quint32> m_wordItems;
    std::vector<quint16> m_wordSub;
    /// Items whose name has a one-unit word (those words are not keys), per unit.
    std::unordered_map<char16_t, std::vector<quint32>> m_oneUnitWords;
    /// Items that have a name or a code.
    std::vector<quint32> m_namedOrCoded;

    /// Substring search over m_wordKeys, over the barcode keys and over the code keys, as the
    /// build made them (shared with the patched indexes; keys made by a patch are tested
    /// one by one, see keysContaining).
    std::shared_ptr<const SubstringIndex> m_wordSearch = std::make_shared<const SubstringIndex>();
    std::shared_ptr<const SubstringIndex> m_barcodeSearch = std::make_shared<const SubstringIndex>();
    std::shared_ptr<const SubstringIndex> m_codeSearch = std::make_shared<const SubstringIndex>();
};

/// The words of `text`: its pieces between runs of white space, empty ones included where
/// the text begins or ends with white space ("" gives one empty word).
QList<QStringView> splitAtWhiteSpace(QStringView text);

} // namespace zarv
