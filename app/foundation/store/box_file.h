#pragma once

#include "foundation/store/box_definition.h"
#include "foundation/store/box_key.h"
#include "foundation/store/sqlite_database.h"
#include "foundation/store/store_error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace zarv {

class Protector;

/// The SQLite database file of one box: a table of entries (key, value bytes), where the
/// key column holds an integer or a text exactly as written, so the two kinds never
/// collide. The file is in WAL mode with full synchronisation: a committed write survives
/// a crash of the process and of the machine. Values that the box's definition protects are
/// sealed by the protector before they are written and opened after they are read; the
/// rest of the box sees clear bytes only.
///
/// Synchronous and not thread-safe: one owner uses it at a time (it may be handed from the
/// thread that opened it to another between uses).
class BoxFile {
public:
    /// One entry in clear.
    struct Entry {
        BoxKey key;
        QByteArray bytes;
    };

    /// Opens the file at `path` for the box `definition`, creating an empty box file when there
    /// is none. Fails with corruptFile when the file is not a box file of this store (any
    /// other SQLite database, garbage, a newer format) or SQLite finds it damaged, and with
    /// io when it cannot be opened or created.
    static StoreResult<std::unique_ptr<BoxFile>> open(const QString& path, const BoxDefinition& definition,
                                                      std::shared_ptr<Protector> protector);
    ~BoxFile();
    BoxFile(const BoxFile&) = delete;
    BoxFile& operator=(const BoxFile&) = delete;

    const BoxDefinition& definition() const { return *m_definition; }

    /// Calls `sink` once per stored entry, in key order, with the clear bytes. Stops at the
    /// first failure and returns it: SQLite's (corruptFile or io), a seal that does not
    /// open (protectionFailed, with the key), a key or value of a kind the store never
    /// writes (corruptFile), or the sink's own error as it is.
    StoreStatus readAll(const std::function<StoreStatus(BoxKey&& key, QByteArray&& bytes)>& sink);
    /// Reads every entry as readAll does, in up to `parts` parts at once, each on a connection
    /// and a thread of its own, and calls `sink` with the number of the part: in turn for one
    /// part, at the same time for different parts. The parts are ranges of the file's own
    /// order, so the entries do not come in key order. All parts read the same state of the
    /// file: the write lock is held meanwhile, so no other connection writes. A box that seals
    /// values, or of few entries, is read in one part on this thread (in key order), and so is
    /// any box when the lock or another connection cannot be had.
    StoreStatus readInParts(std::size_t parts,
                            const std::function<StoreStatus(std::size_t part, BoxKey&& key, QByteArray&& bytes)>& sink);

    /// In one transaction: stores every entry of `puts` in order (each replaces the value
    /// under its key in place; a later entry with the same key wins) and removes every key
    /// of `removes` (absent keys are no error). Returns once the transaction committed;
    /// on failure nothing of it is in the file.
    StoreStatus write(std::span<const Entry> puts, std::span<const BoxKey> removes);
    /// Removes every entry in one transaction.
    StoreStatus removeAll();
    /// Moves the write-ahead log into the database file. Committed data is durable before
    /// this already; flushing only shortens the log.
    StoreStatus flush();
    /// Rewrites the database file without free pages (after a flush); the entries stay.
    StoreStatus compact();

private:
    BoxFile(const QString& path, const BoxDefinition& definition, std::shared_ptr<Protector> protector, SqliteDatabase db);
    /// Hands `sink` the rows of `reading`, a statement of `k, v` ready to run (reset, its
    /// parameters bound), as readAll describes; clear records of protected entries that an
    /// older version kept go to `toSeal`.
    StoreStatus readRows(SqliteStatement& reading, const std::function<StoreStatus(BoxKey&&, QByteArray&&)>& sink,
                         std::vector<Entry>& toSeal) const;
    StoreStatus prepareSchema();
    StoreStatus prepareStatements();
    StoreError sqliteFailure(const SqliteError& error, const char* operation) const;
    StoreStatus bindKey(SqliteStatement& statement, int index, const BoxKey& key, const char* operation) const;

    QString m_path;
    const BoxDefinition* m_definition;
    std::shared_ptr<Protector> m_protector;
    SqliteDatabase m_db;
    // Declared after the database so that they are finalized before it closes.
    SqliteStatement m_selectAll;
    SqliteStatement m_upsert;
    SqliteStatement m_delete;
};

} // namespace zarv
