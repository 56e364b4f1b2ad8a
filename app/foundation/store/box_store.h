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

/// Reads every entry of a box of KeptEncoded values and checks that each one reads (in
/// parallel parts for a large box): by the codec's check, else by decoding it once. Keeps the
/// bytes of those that read.
template<KeptEncoded V>
StoreStatus loadEncoded(LoadedBox<V>& loaded, const BoxDefinition& definition, const BoxCodec<V>& codec,
                        BoxOpenOptions options)
{
    std::vector<BoxFile::Entry> read;
    auto reading = loaded.file->readAll([&](BoxKey&& key, QByteArray&& bytes) -> StoreStatus {
        read.push_back({std::move(key), std::move(bytes)});
        return {};
    });
    if (!reading)
        return reading;

    struct Part {
        std::size_t from = 0;
        std::size_t to = 0;
        /// Positions of the refused entries with the refusal, in key order; with failOpen only
        /// the first one.
        std::vector<std::pair<std::size_t, StoreError>> refused;
    };
    std::vector<Part> parts;
    for (const auto& [from, to] : rangesOf(read.size()))
        parts.push_back(Part{from, to, {}});
    std::vector<std::function<void()>> jobs;
    for (Part& part : parts) {
        jobs.push_back([&read, &codec, &part, options] {
            for (std::size_t i = part.from; i < part.to; ++i) {
                if (codec.check && codec.check(read[i].bytes))
                    continue;
                StoreResult<V> value = codec.decode(read[i].key, read[i].bytes);
                if (value)
                    continue;
                part.refused.emplace_back(i, value.error());
                if (options.undecodable == UndecodableEntries::failOpen)
                    return;
            }
        });
    }
    runTogether(std::move(jobs));

    std::size_t next = 0;
    for (Part& part : parts) {
        for (auto& [position, refusal] : part.refused) {
            if (options.undecodable == UndecodableEntries::failOpen)
                return failure(undecodableEntry(definition, read[position].key, refusal));
            for (; next < position; ++next)
                loaded.entries.append(std::move(read[next].key), std::move(read[next].bytes));
            loaded.undecodable.append(std::move(read[position].key));
            next = position + 1;
        }
    }
    for (; next < read.size(); ++next)
        loaded.entries.append(std::move(read[next].key), std::move(read[next].bytes));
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
