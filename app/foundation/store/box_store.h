#pragma once

#include "foundation/store/box.h"
#include "foundation/store/box_definition.h"
#include "foundation/store/box_file.h"
#include "foundation/store/store_error.h"
#include "utilities/background_worker.h"

#include <QString>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace zarv {

class Protector;

namespace detail {

/// A box read from its file but not yet handed to a store.
template<typename V>
struct LoadedBox {
    std::unique_ptr<BoxFile> file;
    typename Box<V>::Entries entries;
    QList<BoxKey> undecodable;
};

/// The refusal of the entry `key` by the codec, as the open reports it.
inline StoreError undecodableEntry(const BoxDefinition& definition, const BoxKey& key, const StoreError& refusal)
{
    return StoreError{StoreErrorKind::undecodableEntry,
                      QStringLiteral("%1: the entry %2 cannot be read: %3").arg(definition.qName(), key.debugText(), refusal.message),
                      key};
}

/// Reads every entry of a box of KeptEncoded values and checks that each one reads: by the
/// codec's check, else by decoding it once. Keeps the bytes of those that read.
///
/// A large box is read in parts at once, each entry checked by the thread that read it, in
/// the file's own order (a plain pass over it); the entries are put in key order at the end,
/// so what the box holds and what a refusal reports (the first refused entry in key order) do
/// not depend on how it was read.
template<KeptEncoded V>
StoreStatus loadEncoded(LoadedBox<V>& loaded, const BoxDefinition& definition, const BoxCodec<V>& codec,
                        BoxOpenOptions options)
{
    static constexpr std::size_t kParts = 4;
    struct Part {
        std::vector<BoxFile::Entry> entries;
        /// The places in `entries` of the refused ones, with the refusal.
        std::vector<std::pair<std::size_t, StoreError>> refused;
    };
    std::vector<Part> parts(kParts);
    auto reading = loaded.file->readInParts(kParts, [&](std::size_t at, BoxKey&& key, QByteArray&& bytes) -> StoreStatus {
        Part& part = parts[at];
        if (!(codec.check && codec.check(bytes))) {
            if (StoreResult<V> value = codec.decode(key, bytes); !value)
                part.refused.emplace_back(part.entries.size(), value.error());
        }
        part.entries.push_back({std::move(key), std::move(bytes)});
        return {};
    });
    if (!reading)
        return reading;

    const auto byKey = [](const BoxFile::Entry* a, const BoxFile::Entry* b) { return a->key < b->key; };
    std::size_t count = 0;
    for (const Part& part : parts)
        count += part.entries.size();
    std::vector<BoxFile::Entry*> inOrder;
    inOrder.reserve(count);
    std::vector<std::pair<BoxFile::Entry*, const StoreError*>> refused;
    for (Part& part : parts) {
        for (BoxFile::Entry& entry : part.entries)
            inOrder.push_back(&entry);
        for (const auto& [at, refusal] : part.refused)
            refused.emplace_back(&part.entries[at], &refusal);
    }
    if (!std::is_sorted(inOrder.begin(), inOrder.end(), byKey))
        std::sort(inOrder.begin(), inOrder.end(), byKey);
    std::sort(refused.begin(), refused.end(), [](const auto& a, const auto& b) { return a.first->key < b.first->key; });
    if (!refused.empty() && options.undecodable == UndecodableEntries::failOpen)
        return failure(undecodableEntry(definition, refused.front().first->key, *refused.front().second));

    auto nextRefused = refused.begin();
    for (BoxFile::Entry* entry : inOrder) {
        if (nextRefused != refused.end() && nextRefused->first == entry) {
            loaded.undecodable.append(std::move(entry->key));
            ++nextRefused;
            continue;
        }
        loaded.entries.append(std::move(entry->key), std::move(entry->bytes));
    }
    return {};
}

/// Opens the file and decodes every entry (a box of KeptEncoded values keeps the checked
/// bytes). Touches nothing but the file, the protector and the codec, so it may run on any
/// thread.
template<typename V>
StoreResult<LoadedBox<V>> loadBox(const QString& path, const BoxDefinition& definition, std::shared_ptr<Protector> protector,
                                  const BoxCodec<V>& codec, BoxOpenOptions options)
{
    auto file = BoxFile::open(path, definition, std::move(protector));
    if (!file)
        return failure(file.error());
    LoadedBox<V> loaded{std::move(file).value(), emptyEntries(codec), {}};
    if constexpr (KeptEncoded<V>) {
        if (StoreStatus read = loadEncoded(loaded, definition, codec, options); !read)
            return failure(read.error());
        return loaded;
    } else {
        auto read = loaded.file->readAll([&](BoxKey&& key, QByteArray&& bytes) -> StoreStatus {
            auto value = codec.decode(key, bytes);
            if (!value) {
                if (options.undecodable == UndecodableEntries::skip) {
                    loaded.undecodable.append(std::move(key));
                    return {};
                }
                return failure(undecodableEntry(definition, key, value.error()));
            }
            // The file hands the entries over in key order: each one goes to the end.
            loaded.entries.emplace_hint(loaded.entries.end(), std::move(key), std::move(value).value());
            return {};
        });
        if (!read)
            return failure(read.error());
        return loaded;
    }
}

} // namespace detail

/// The record store engine: the folder of box files and the boxes it holds open.
///
/// Every box has its own SQLite file in the store folder, named after its row of the
/// fixed box table (BoxDefinition); any other name is refused with unknownBox, so no file name
/// is ever built from input. A box file is the database plus, while in use, its "-wal"
/// and "-shm" files.
///
/// Opening a box reads its whole file through a codec. When the box is open already in
/// this store, open returns that same handle (nothing is read again), or fails with
/// openWithOtherCodec when it was opened with another codec. Once closed, the next open
/// reads the file anew. The store owns its open boxes until they are closed; handles
/// handed out share them.
///
/// The store and its boxes are used on one thread (openAsync decodes on a worker thread
/// and finishes on the caller's). Nothing is serialised across callers: a caller does not
/// delete or clear a box's file while it opens the same box.
class BoxStore {
public:
    /// A store whose boxes live in `folder` (created on the first open). `protector` seals
    /// the values that the box table protects; without one, those boxes fail to read and
    /// write their protected entries with protectionFailed.
    BoxStore(QString folder, std::shared_ptr<Protector> protector);
    /// Closes every open box; handles still held elsewhere report closed.
    ~BoxStore();
    BoxStore(const BoxStore&) = delete;
    BoxStore& operator=(const BoxStore&) = delete;

    QString folder() const { return m_folder; }
    /// The files of the box `name`: the database, its write-ahead log and its shared
    /// memory index, in that order; empty for a name outside the box table.
    QStringList filePaths(QStringView name) const;
    /// True when the database file of the box exists.
    bool existsOnDisk(QStringView name) const;

    /// Opens the box `name` with `codec` (see the class comment), creating an empty box
    /// file when there is none. Errors: unknownBox, openWithOtherCodec, corruptFile (the
    /// file is damaged or not a box file), protectionFailed (a protected entry does not
    /// open), undecodableEntry (the codec refused an entry; the file is sound), io.
    /// On failure nothing is held open and the file is unchanged.
    template<typename V>
    StoreResult<std::shared_ptr<Box<V>>> open(QStringView name, const BoxCodec<V>& codec, BoxOpenOptions options = {})
    {
        auto target = resolve(name);
        if (!target)
            return failure(target.error());
        if (auto existing = alreadyOpen<V>(*target.value().definition, codec.id))
            return std::move(*existing);
        auto loaded = detail::loadBox(target.value().path, *target.value().definition, m_protector, codec, options);
        return adopt(*target.value().definition, codec, std::move(loaded));
    }

    /// As open, but the file is read and decoded on a worker thread while the caller's
    /// event loop goes on; several boxes may load at once. Completes on the caller's thread.
    /// When the same box finished opening meanwhile, that handle is the result. The store
    /// must outlive the task.
    template<typename V>
    QCoro::Task<StoreResult<std::shared_ptr<Box<V>>>> openAsync(QString name, BoxCodec<V> codec,
                                                                BoxOpenOptions options = {})
    {
        auto target = resolve(name);
        if (!target)
            co_return failure(target.error());
        if (auto existing = alreadyOpen<V>(*target.value().definition, codec.id))
            co_return std::move(*existing);
        QFuture<std::shared_ptr<StoreResult<detail::LoadedBox<V>>>> loading =
            startLoad(target.value().path, *target.value().definition, codec, options);
        std::shared_ptr<StoreResult<detail::LoadedBox<V>>> loaded = co_await loading;
        co_return adopt(*target.value().definition, codec, std::move(*loaded));
    }

    bool isOpen(QStringView name) const;
    /// The open box called `name`, whatever its codec, or nullptr.
    std::shared_ptr<BoxBase> openBox(QStringView name) const;
    /// The open box called `name` when its values are of type V, or nullptr.
    template<typename V>
    std::shared_ptr<Box<V>> openBoxAs(QStringView name) const
    {
        return std::dynamic_pointer_cast<Box<V>>(openBox(name));
    }
    /// Names of the open boxes, sorted.
    QStringList openBoxNames() const;

    /// Closes the box when it is open (its handles report closed), then deletes its
    /// write-ahead log, shared-memory index and database file, in that order, so that no
    /// stale log is ever replayed into a new file. Deleting a box that has no files is no
    /// error. Fails with io naming the first file that could not be deleted.
    StoreStatus deleteFromDisk(QStringView name);
    /// Closes every open box.
    void closeAll();

private:
    struct Target {
        const BoxDefinition* definition = nullptr;
        QString path;
    };

    StoreResult<Target> resolve(QStringView name) const;

    template<typename V>
    std::optional<StoreResult<std::shared_ptr<Box<V>>>> alreadyOpen(const BoxDefinition& definition, const QString& codecId) const
    {
        auto it = m_registry->boxes.find(definition.qName());
        if (it == m_registry->boxes.end())
            return std::nullopt;
        auto box = std::dynamic_pointer_cast<Box<V>>(it->second);
        if (!box || box->codecId() != codecId)
            return StoreResult<std::shared_ptr<Box<V>>>(failure(
                StoreError{StoreErrorKind::openWithOtherCodec,
                           QStringLiteral("%1: open already with the codec \"%2\", not \"%3\"")
                               .arg(definition.qName(), it->second->codecId(), codecId),
                           std::nullopt}));
        return StoreResult<std::shared_ptr<Box<V>>>(std::move(box));
    }

    template<typename V>
    StoreResult<std::shared_ptr<Box<V>>> adopt(const BoxDefinition& definition, const BoxCodec<V>& codec,
                                               StoreResult<detail::LoadedBox<V>>&& loaded)
    {
        // An open of the same box may have finished while this one was loading.
        if (auto existing = alreadyOpen<V>(definition, codec.id))
            return std::move(*existing);
        if (!loaded)
            return failure(loaded.error());
        detail::LoadedBox<V>& parts = loaded.value();
        std::shared_ptr<Box<V>> box(new Box<V>(definition, codec, std::move(parts.file), std::move(parts.entries),
                                               std::move(parts.undecodable), m_registry));
        m_registry->boxes[definition.qName()] = box;
        return box;
    }

    template<typename V>
    QFuture<std::shared_ptr<StoreResult<detail::LoadedBox<V>>>> startLoad(const QString& path, const BoxDefinition& definition,
                                                                          const BoxCodec<V>& codec,
                                                                          BoxOpenOptions options) const
    {
        return QtConcurrent::run([path, definition = &definition, protector = m_protector, codec, options] {
            return std::make_shared<StoreResult<detail::LoadedBox<V>>>(
                detail::loadBox(path, *definition, protector, codec, options));
        });
    }

    QString m_folder;
    std::shared_ptr<Protector> m_protector;
    std::shared_ptr<detail::OpenBoxRegistry> m_registry;
};

} // namespace zarv
