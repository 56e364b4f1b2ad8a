#pragma once

#include "foundation/store/box_definition.h"
#include "foundation/store/box_file.h"
#include "foundation/store/box_key.h"
#include "foundation/store/encoded_entries.h"
#include "foundation/store/store_error.h"
#include "utilities/async_mutex.h"
#include "utilities/background_worker.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcorotask.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zarv {

class BoxBase;

/// What one committed write changed. A box emits it after the write committed and its
/// entries in memory show the change.
struct BoxChange {
    enum class Kind {
        /// `keys` were stored (new or replaced).
        put,
        /// `keys` were removed.
        removed,
        /// Every entry was removed; `keys` is empty.
        cleared,
    };
    Kind kind = Kind::put;
    QList<BoxKey> keys;
};

/// How a box turns the clear bytes of its file into its values and back. A codec is the
/// seam between the store engine (keys, bytes, files) and the value encoding.
///
/// `decode` is called once per entry while the box opens, in key order; with `openAsync`
/// it runs on a worker thread, so it must only read state that nothing changes meanwhile.
/// A refusal (`StoreError::undecodable(reason)`) is an undecodableEntry failure of that
/// entry, distinct from a damaged file. `encode` is called on the writing thread before
/// anything is written; its refusal writes nothing.
///
/// `id` names the codec (for example "raw", "any value", "record 64"). A box stays open
/// with the codec it was opened with; opening it again with another id is refused.
template<typename V>
struct BoxCodec {
    QString id;
    std::function<StoreResult<V>(const BoxKey& key, const QByteArray& bytes)> decode;
    std::function<StoreResult<QByteArray>(const V& value)> encode;
    /// Optional: true when `decode` certainly accepts the bytes, found more cheaply than by
    /// decoding them; false when it may not. A box of KeptEncoded values checks its entries
    /// with it when it opens and decodes only those it does not pass.
    std::function<bool(const QByteArray& bytes)> check = {};
};

/// The identity codec: a box's values are its stored bytes (after unsealing). This is the
/// raw reading of a box: it opens whatever the file holds, so a failure to open raw means
/// the file itself is damaged.
BoxCodec<QByteArray> rawCodec();

/// What opening does with an entry that the codec refuses.
enum class UndecodableEntries {
    /// The open fails with that entry's undecodableEntry error (the default).
    failOpen,
    /// The entry is left out of memory but kept in the file untouched; the box lists its
    /// key in `undecodableKeys()`. For salvaging what is readable.
    skip,
};

struct BoxOpenOptions {
    UndecodableEntries undecodable = UndecodableEntries::failOpen;
};

namespace detail {
/// The boxes a store holds open, shared with the boxes so that closing one forgets it.
struct OpenBoxRegistry {
    std::map<QString, std::shared_ptr<BoxBase>> boxes;
};

/// A box's file as the box shares it with the worker of a background write: whoever uses
/// the file (the box's thread or that worker) holds `inUse`; `file` is null once the box
/// closed. Recursive, because a listener of a change the box emits while holding it may
/// write to the box again.
struct SharedFile {
    std::recursive_mutex inUse;
    BoxFile* file = nullptr;
};
} // namespace detail

/// An open box: a persistent map from keys to values, backed by its own SQLite file (see
/// BoxFile). The whole box is in memory, in key order; reads are synchronous and never
/// touch the file. A box of KeptEncoded values holds each entry's stored bytes and decodes
/// on every read, keeping the values read last decoded (see EncodedEntries); every other box
/// holds its values decoded. Every write goes through to the file in one transaction and returns
/// only after it committed; memory changes only after the commit, so a failed write
/// leaves the box as it was, in memory and on disk. A write is a replace-in-place
/// (never remove-then-store), so a crash leaves either the old or the new value.
///
/// A box is used on one thread. Store helpers never throw: reads on a closed box give
/// nothing, writes on a closed box fail with boxClosed. Only a background write
/// (Box::putManyInBackground) lends the file to a worker: it encodes and commits there while
/// the box's thread goes on; memory takes the write on the box's thread once it committed.
/// Any other write of the box waits for a lent file to come back and brings the finished
/// background write into memory first, so memory always takes the writes in the order the
/// file did: one writer at a time, in one order.
///
/// Closing releases the file and the entries; the handle stays valid and reports closed.
/// Opening the same name again (BoxStore::open) reads the file anew into a new handle.
class BoxBase : public QObject {
    Q_OBJECT
public:
    ~BoxBase() override;

    QString name() const { return m_definition->qName(); }
    const BoxDefinition& definition() const { return *m_definition; }
    QString codecId() const { return m_codecId; }
    bool isOpen() const { return m_file != nullptr; }

    /// The number of entries in memory (0 when closed).
    virtual qsizetype count() const = 0;
    bool isEmpty() const { return count() == 0; }
    virtual bool contains(const BoxKey& key) const = 0;
    /// All keys in key order (empty when closed).
    virtual QList<BoxKey> keys() const = 0;
    /// At most `count` keys in key order, from the first one after `after` (from the first
    /// key when absent): a large box's keys a part at a time, for a reader that lets the
    /// event loop through between the parts.
    virtual QList<BoxKey> keysAfter(const std::optional<BoxKey>& after, qsizetype count) const = 0;

    /// Removes one key; an absent key is no error and writes nothing.
    virtual StoreStatus remove(const BoxKey& key) = 0;
    /// Removes the keys in one transaction; absent keys are skipped.
    virtual StoreStatus removeMany(const QList<BoxKey>& keys) = 0;
    /// Removes every entry (skipped undecodable ones included) in one transaction.
    virtual StoreStatus clear() = 0;
    /// Moves the write-ahead log into the database file (committed data is durable already).
    StoreStatus flush();
    /// Rewrites the file without free space; the entries stay.
    StoreStatus compact();
    /// compact with the rewrite on a worker thread, for a large box whose rewrite should not
    /// hold up this thread: completes on this thread once the file is rewritten, or with the
    /// failure; the entries stay either way. Reads answer meanwhile; a write of this thread
    /// waits for the rewrite to end, and background writes go before or after it in the order
    /// they were asked for. When no worker can be started the box is compacted here.
    virtual QCoro::Task<StoreStatus> compactInBackground() = 0;
    /// Closes the file and forgets the entries; the store no longer holds the box open.
    /// Does nothing on a closed box.
    void close();

Q_SIGNALS:
    /// After every committed write.
    void changed(const zarv::BoxChange& change);

protected:
    BoxBase(const BoxDefinition& definition, QString codecId, std::unique_ptr<BoxFile> file,
            std::weak_ptr<detail::OpenBoxRegistry> registry);
    BoxFile* file() const { return m_file.get(); }
    /// Takes the file from a worker that holds it (waiting for its transaction to end) and
    /// brings a background write that has committed into memory; the file is this thread's
    /// while the lock lives.
    std::unique_lock<std::recursive_mutex> useFile();
    /// Brings a committed background write into memory, once (called with the file held).
    virtual void takeFinishedWrite() = 0;
    const std::shared_ptr<detail::SharedFile>& sharedFile() const { return m_shared; }
    StoreError closedError(const char* operation) const;
    /// Frees the entries in memory when the box closes.
    virtual void dropEntries() = 0;

private:
    const BoxDefinition* m_definition;
    QString m_codecId;
    std::unique_ptr<BoxFile> m_file;
    std::shared_ptr<detail::SharedFile> m_shared = std::make_shared<detail::SharedFile>();
    std::weak_ptr<detail::OpenBoxRegistry> m_registry;
};

template<typename V>
class Box final : public BoxBase {
public:
    using Entries = std::conditional_t<KeptEncoded<V>, EncodedEntries<V>, std::map<BoxKey, V>>;

    qsizetype count() const override { return qsizetype(m_entries.size()); }
    bool contains(const BoxKey& key) const override { return m_entries.find(key) != m_entries.end(); }

    /// The value under `key`, or nothing when absent or closed.
    std::optional<V> get(const BoxKey& key) const
    {
        const V* value = find(key);
        if (!value)
            return std::nullopt;
        return *value;
    }
    /// The value under `key` without a copy; valid until the next write or close, and in a
    /// box of KeptEncoded values also only until the thread's event loop next runs.
    const V* find(const BoxKey& key) const
    {
        if constexpr (KeptEncoded<V>) {
            const V* value = m_entries.decoded(key);
            if (m_entries.wantsTrim())
                askForTrim();
            return value;
        } else {
            auto it = m_entries.find(key);
            return it == m_entries.end() ? nullptr : &it->second;
        }
    }
    /// The key at `index` in key order (0 is the first), or nothing. Walks from the start:
    /// O(index).
    std::optional<BoxKey> keyAt(qsizetype index) const
    {
        auto it = iteratorAt(index);
        if (it == m_entries.end())
            return std::nullopt;
        return keyOf(it);
    }
    /// The value at `index` in key order, or nothing. O(index).
    std::optional<V> valueAt(qsizetype index) const
    {
        auto it = iteratorAt(index);
        if (it == m_entries.end())
            return std::nullopt;
        return V((*it).second);
    }
    QList<BoxKey> keys() const override
    {
        QList<BoxKey> result;
        result.reserve(count());
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            result.append(keyOf(it));
        return result;
    }
    QList<BoxKey> keysAfter(const std::optional<BoxKey>& after, qsizetype count) const override
    {
        QList<BoxKey> result;
        result.reserve(std::min(count, this->count()));
        for (auto it = after ? m_entries.upper_bound(*after) : m_entries.begin(); it != m_entries.end() && result.size() < count; ++it)
            result.append(keyOf(it));
        return result;
    }
    /// A new list of all values in key order.
    QList<V> values() const
    {
        QList<V> result;
        result.reserve(count());
        for (const auto& entry : m_entries)
            result.append(entry.second);
        return result;
    }
    /// The entries in key order, without a copy; valid until the next write or close. For a
    /// box of KeptEncoded values each visited entry decodes its value for the visit (see
    /// EncodedEntries); the iterators also give every entry's stored bytes.
    const Entries& entries() const { return m_entries; }
    /// Keys of stored entries that the codec refused and the open skipped (see
    /// UndecodableEntries::skip). A put under such a key replaces the stored entry.
    QList<BoxKey> undecodableKeys() const { return m_undecodable; }

    /// Stores `value` under `key`, replacing what was there.
    StoreStatus put(const BoxKey& key, V value)
    {
        std::vector<std::pair<BoxKey, V>> one;
        one.emplace_back(key, std::move(value));
        return putMany(std::move(one));
    }
    /// Stores `value` under the next automatic integer key: one above the largest integer
    /// key this handle has seen (stored, skipped or written, even if removed since), 0
    /// when there is none (negative keys do not count).
    StoreResult<BoxKey> add(V value)
    {
        if (!isOpen())
            return failure(closedError("add"));
        const std::optional<qint64> next = nextIntKey();
        if (!next)
            return failure(StoreError{StoreErrorKind::invalidKey,
                                      QStringLiteral("%1: no integer key left to add under").arg(name()), std::nullopt});
        if (auto stored = put(BoxKey(*next), std::move(value)); !stored)
            return failure(stored.error());
        return BoxKey(*next);
    }
    /// The key that add would store under next; nothing when no integer key is left. Keys
    /// counting up from it are free for a bulk write of several automatic keys.
    std::optional<qint64> nextIntKey() const
    {
        if (m_largestIntKey == std::numeric_limits<qint64>::max())
            return std::nullopt;
        return m_largestIntKey < 0 ? qint64(0) : m_largestIntKey + 1;
    }
    /// Stores every entry in one transaction, in order (a later duplicate key wins).
    StoreStatus putMany(std::vector<std::pair<BoxKey, V>> entries) { return putAndRemove(std::move(entries), {}); }
    /// Stores `puts` (in order, a later duplicate key wins) and then removes `removes`
    /// (absent keys are skipped), all in one transaction: either every change is in the
    /// file or none is. Emits a put change, then a removed change, each only when non-empty.
    StoreStatus putAndRemove(std::vector<std::pair<BoxKey, V>> puts, const QList<BoxKey>& removes)
    {
        if (!isOpen())
            return failure(closedError("put"));
        const auto held = useFile();
        if (!isOpen())
            return failure(closedError("put"));
        std::vector<BoxFile::Entry> stored;
        stored.reserve(puts.size());
        [[maybe_unused]] const bool keepsWritten = puts.size() <= keptWrittenAtMost();
        for (auto& [key, value] : puts) {
            auto bytes = m_codec.encode(value);
            if (!bytes)
                return failure(StoreError{StoreErrorKind::unencodableValue,
                                          QStringLiteral("%1: the value for %2 cannot be stored: %3")
                                              .arg(name(), key.debugText(), bytes.error().message),
                                          key});
            stored.push_back({key, std::move(bytes).value()});
            // This box keeps the bytes (without the writer's spare room). A bulk write lets
            // each value go now, so that it never holds both forms of all of its values at
            // once; a small one keeps them as the decoded values, as they are likely read next.
            if constexpr (KeptEncoded<V>) {
                stored.back().bytes.squeeze();
                if (!keepsWritten)
                    value = V{};
            }
        }
        std::vector<BoxKey> present;
        for (const BoxKey& key : removes) {
            const bool written = std::any_of(puts.begin(), puts.end(), [&](const auto& put) { return put.first == key; });
            if (written || contains(key) || m_undecodable.contains(key))
                present.push_back(key);
        }
        if (stored.empty() && present.empty())
            return {};
        if (auto written = file()->write(stored, present); !written)
            return written;
        takeCommitted(puts, stored, present, keepsWritten);
        return {};
    }
    /// putMany with the encoding and the transaction on a worker thread, for a large write
    /// that should not hold up this thread: completes on this thread once the write committed
    /// and memory shows it (the change is emitted then), or with the failure, which leaves the
    /// box as it was. Meanwhile reads answer as before the write, and any other write of the
    /// box waits for the transaction to end and goes after it. Background writes run one after
    /// another, in the order they were asked for. When no worker can be started,
    /// the write is made here. A box closed meanwhile fails the write, or, when it closed
    /// after the commit, leaves memory alone.
    QCoro::Task<StoreStatus> putManyInBackground(std::vector<std::pair<BoxKey, V>> entries)
    {
        auto writing = putAndRemoveInBackground(std::move(entries), {});
        co_return co_await writing;
    }
    /// putAndRemove as putManyInBackground makes putMany: `puts` and then `removes`, in one
    /// transaction on a worker thread. The keys to remove are those present when its turn
    /// comes (stored, skipped as undecodable, or among `puts`).
    QCoro::Task<StoreStatus> putAndRemoveInBackground(std::vector<std::pair<BoxKey, V>> entries, QList<BoxKey> removes)
    {
        if (!isOpen())
            co_return failure(closedError("put"));
        if (entries.empty() && removes.isEmpty())
            co_return StoreStatus{};
        const QPointer<Box> self(this);
        // One after another, so that the file and memory take them in the same order.
        const AsyncMutex::Guard turn = co_await m_backgroundWrites.lock();
        if (!self || !isOpen())
            co_return failure(StoreError{StoreErrorKind::boxClosed, QStringLiteral("put on a closed box"), std::nullopt});
        auto pending = std::make_shared<PendingWrite>();
        pending->puts = std::move(entries);
        if (!removes.isEmpty()) {
            // A key put and removed is removed; the puts are looked up in the (fewer) removes.
            std::vector<BoxKey> asked(removes.begin(), removes.end());
            std::sort(asked.begin(), asked.end());
            asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
            std::vector<char> written(asked.size(), 0);
            for (const auto& put : pending->puts)
                if (const auto at = std::lower_bound(asked.begin(), asked.end(), put.first); at != asked.end() && *at == put.first)
                    written[size_t(at - asked.begin())] = 1;
            for (size_t i = 0; i < asked.size(); ++i)
                if (written[i] || contains(asked[i]) || m_undecodable.contains(asked[i]))
                    pending->removes.push_back(asked[i]);
        }
        if (pending->puts.empty() && pending->removes.empty())
            co_return StoreStatus{};
        m_pending = pending;
        const QString boxName = name();
        auto writing = runInWorker([pending, shared = sharedFile(), encode = m_codec.encode, boxName]() {
            const std::lock_guard<std::recursive_mutex> held(shared->inUse);
            pending->outcome = writeOnWorker(*pending, shared->file, encode, boxName);
            return true;
        });
        const WorkerResult<bool> done = co_await writing;
        if (!done && done.error().kind == WorkerError::Kind::notStarted) {
            if (self && m_pending == pending) {
                m_pending.reset();
                co_return putAndRemove(std::move(pending->puts), QList<BoxKey>(pending->removes.begin(), pending->removes.end()));
            }
            co_return failure(StoreError{StoreErrorKind::boxClosed, boxName + QStringLiteral(": put on a closed box"), std::nullopt});
        }
        if (!self)
            co_return pending->outcome.value_or(failure(workerFailure(boxName, done)));
        const auto held = useFile();
        if (!pending->outcome) {
            // The worker failed before it could write: nothing of it is in the file.
            pending->outcome = failure(workerFailure(boxName, done));
            pending->taken = true;
            if (m_pending == pending)
                m_pending.reset();
        }
        co_return *pending->outcome;
    }
    QCoro::Task<StoreStatus> compactInBackground() override
    {
        if (!isOpen())
            co_return failure(closedError("compact"));
        const QPointer<Box> self(this);
        // In turn with the background writes: the file is lent to one worker at a time.
        const AsyncMutex::Guard turn = co_await m_backgroundWrites.lock();
        if (!self || !isOpen())
            co_return failure(StoreError{StoreErrorKind::boxClosed, QStringLiteral("compact on a closed box"), std::nullopt});
        const QString boxName = name();
        auto compacting = runInWorker([shared = sharedFile(), boxName]() -> StoreStatus {
            const std::lock_guard<std::recursive_mutex> held(shared->inUse);
            if (!shared->file)
                return failure(StoreError{StoreErrorKind::boxClosed, boxName + QStringLiteral(": compact on a closed box"), std::nullopt});
            return shared->file->compact();
        });
        const WorkerResult<StoreStatus> done = co_await compacting;
        if (done)
            co_return *done;
        if (done.error().kind == WorkerError::Kind::notStarted && self)
            co_return compact();
        co_return failure(StoreError{StoreErrorKind::io, QStringLiteral("%1: the background compaction failed: %2").arg(boxName, done.error().message),
                                     std::nullopt});
    }
    StoreStatus remove(const BoxKey& key) override { return removeMany({key}); }
    StoreStatus removeMany(const QList<BoxKey>& keys) override
    {
        if (!isOpen())
            return failure(closedError("remove"));
        const auto held = useFile();
        if (!isOpen())
            return failure(closedError("remove"));
        std::vector<BoxKey> present;
        for (const BoxKey& key : keys) {
            if (contains(key) || m_undecodable.contains(key))
                present.push_back(key);
        }
        if (present.empty())
            return {};
        if (auto written = file()->write({}, present); !written)
            return written;
        BoxChange change{BoxChange::Kind::removed, {}};
        for (const BoxKey& key : present) {
            if (m_entries.erase(key) > 0)
                change.keys.append(key);
            m_undecodable.removeOne(key);
        }
        Q_EMIT this->changed(change);
        return {};
    }
    StoreStatus clear() override
    {
        if (!isOpen())
            return failure(closedError("clear"));
        const auto held = useFile();
        if (!isOpen())
            return failure(closedError("clear"));
        if (auto cleared = file()->removeAll(); !cleared)
            return cleared;
        m_entries.clear();
        m_undecodable.clear();
        Q_EMIT this->changed(BoxChange{BoxChange::Kind::cleared, {}});
        return {};
    }

private:
    friend class BoxStore;

    Box(const BoxDefinition& definition, BoxCodec<V> codec, std::unique_ptr<BoxFile> file, Entries entries,
        QList<BoxKey> undecodable, std::weak_ptr<detail::OpenBoxRegistry> registry)
        : BoxBase(definition, codec.id, std::move(file), std::move(registry))
        , m_entries(std::move(entries))
        , m_codec(std::move(codec))
        , m_undecodable(std::move(undecodable))
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            noteIntKey(keyOf(it));
        for (const BoxKey& key : m_undecodable)
            noteIntKey(key);
    }

    void dropEntries() override
    {
        m_entries.clear();
        m_undecodable.clear();
    }

    /// A background write, shared with its worker: the worker fills `stored` and `outcome`
    /// while it holds the file; this thread reads them only with the file held.
    struct PendingWrite {
        std::vector<std::pair<BoxKey, V>> puts;
        /// The keys removed after the puts, each present when the write was asked for.
        std::vector<BoxKey> removes;
        std::vector<BoxFile::Entry> stored;
        std::optional<StoreStatus> outcome;
        /// Memory shows it (or it failed).
        bool taken = false;
    };

    static StoreStatus writeOnWorker(PendingWrite& pending, BoxFile* file,
                                     const std::function<StoreResult<QByteArray>(const V&)>& encode, const QString& boxName)
    {
        if (!file)
            return failure(StoreError{StoreErrorKind::boxClosed, boxName + QStringLiteral(": put on a closed box"), std::nullopt});
        const bool keepsWritten = pending.puts.size() <= keptWrittenAtMost();
        pending.stored.reserve(pending.puts.size());
        for (auto& [key, value] : pending.puts) {
            auto bytes = encode(value);
            if (!bytes)
                return failure(StoreError{StoreErrorKind::unencodableValue,
                                          QStringLiteral("%1: the value for %2 cannot be stored: %3")
                                              .arg(boxName, key.debugText(), bytes.error().message),
                                          key});
            pending.stored.push_back({key, std::move(bytes).value()});
            if constexpr (KeptEncoded<V>) {
                pending.stored.back().bytes.squeeze();
                if (!keepsWritten)
                    value = V{};
            }
        }
        return file->write(pending.stored, pending.removes);
    }
    static StoreError workerFailure(const QString& boxName, const WorkerResult<bool>& done)
    {
        const QString reason = done ? QStringLiteral("the worker ended early") : done.error().message;
        return StoreError{StoreErrorKind::io, QStringLiteral("%1: the background write failed: %2").arg(boxName, reason),
                          std::nullopt};
    }
    /// A write of this thread that reaches the file before a background write's worker does
    /// goes before it there, so memory takes it first too (the background write wins).
    void noteOvertaking(const std::vector<std::pair<BoxKey, V>>&, const QList<BoxKey>&)
    {
    }
    void takeFinishedWrite() override
    {
        const std::shared_ptr<PendingWrite> pending = m_pending;
        if (!pending || !pending->outcome || pending->taken)
            return;
        pending->taken = true;
        m_pending.reset();
        if (!pending->outcome->ok() || !isOpen())
            return;
        takeCommitted(pending->puts, pending->stored, pending->removes, pending->puts.size() <= keptWrittenAtMost());
    }
    /// Memory takes a committed write: `puts` with their stored bytes, `present` removed.
    void takeCommitted(std::vector<std::pair<BoxKey, V>>& puts, std::vector<BoxFile::Entry>& stored,
                       const std::vector<BoxKey>& present, [[maybe_unused]] bool keepsWritten)
    {
        BoxChange put{BoxChange::Kind::put, {}};
        put.keys.reserve(qsizetype(puts.size()));
        for (std::size_t i = 0; i < puts.size(); ++i) {
            const BoxKey& key = puts[i].first;
            noteIntKey(key);
            m_undecodable.removeOne(key);
            put.keys.append(key);
            if constexpr (KeptEncoded<V>) {
                if (keepsWritten)
                    m_entries.assign(key, std::move(stored[i].bytes), std::make_shared<const V>(std::move(puts[i].second)));
                else
                    m_entries.assign(key, std::move(stored[i].bytes));
            } else
                m_entries.insert_or_assign(key, std::move(puts[i].second));
        }
        BoxChange removed{BoxChange::Kind::removed, {}};
        for (const BoxKey& key : present) {
            if (m_entries.erase(key) > 0)
                removed.keys.append(key);
            m_undecodable.removeOne(key);
        }
        if constexpr (KeptEncoded<V>) {
            if (m_entries.wantsTrim())
                askForTrim();
        }
        if (!put.keys.isEmpty())
            Q_EMIT this->changed(put);
        if (!removed.keys.isEmpty())
            Q_EMIT this->changed(removed);
    }
    void noteIntKey(const BoxKey& key)
    {
        if (key.isInt() && key.toInt() > m_largestIntKey)
            m_largestIntKey = key.toInt();
    }
    static const BoxKey& keyOf(const typename Entries::const_iterator& it)
    {
        if constexpr (KeptEncoded<V>)
            return it.key();
        else
            return it->first;
    }
    /// How many values a write may keep decoded (a box of KeptEncoded values).
    static constexpr std::size_t keptWrittenAtMost()
    {
        if constexpr (KeptEncoded<V>)
            return EncodedEntries<V>::kTrimAbove;
        else
            return 0;
    }
    /// Lets the decoded values of a box of KeptEncoded values go back to their bytes once the
    /// event loop runs, so that pointers handed out by find stay valid until then.
    void askForTrim() const
    {
        if (m_trimAsked)
            return;
        m_trimAsked = true;
        QMetaObject::invokeMethod(
            const_cast<Box*>(this),
            [this] {
                m_trimAsked = false;
                m_entries.trim();
            },
            Qt::QueuedConnection);
    }
    typename Entries::const_iterator iteratorAt(qsizetype index) const
    {
        if (index < 0 || index >= count())
            return m_entries.end();
        auto it = m_entries.begin();
        std::advance(it, index);
        return it;
    }

    Entries m_entries;
    BoxCodec<V> m_codec;
    QList<BoxKey> m_undecodable;
    qint64 m_largestIntKey = -1;
    mutable bool m_trimAsked = false;
    std::shared_ptr<PendingWrite> m_pending;
    AsyncMutex m_backgroundWrites;
};

namespace detail {
/// The empty entries of a box opened with `codec`.
template<typename V>
typename Box<V>::Entries emptyEntries(const BoxCodec<V>& codec)
{
    if constexpr (KeptEncoded<V>)
        return EncodedEntries<V>(codec.decode);
    else
        return {};
}
} // namespace detail

using RawBox = Box<QByteArray>;

} // namespace zarv
