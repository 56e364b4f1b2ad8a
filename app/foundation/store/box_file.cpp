#include "foundation/store/box_file.h"

#include "foundation/store/store_permissions.h"
#include "foundation/store/value_codec.h"
#include "utilities/background_worker.h"
#include "utilities/protector.h"

#include <optional>
#include <vector>

namespace zarv {

namespace {

/// Marks our files in the database header ("ZARV"), so that any other SQLite database put
/// in the store folder under a box's name is refused instead of read.
constexpr qint64 kApplicationId = 0x5A415256;
/// The layout of the entries table; a file of a newer layout is refused.
constexpr qint64 kFormatVersion = 1;
/// How long a write waits for another connection to the same file before it fails.
constexpr int kBusyTimeoutMs = 5000;
/// Below this many entries a box is read in one part: more connections cost more than they
/// save.
constexpr qint64 kEntriesForParts = 8192;

/// Makes the database file owner-only before SQLite opens it (creating it empty when
/// missing), so that the log and index SQLite creates beside it are owner-only too, and
/// tightens the files that an older version left open to others.
Result<void, QString> makeOwnerOnly(const QString& path)
{
    if (auto prepared = StorePermissions::preparePrivateFile(path); !prepared)
        return prepared;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (auto tightened = StorePermissions::tightenExistingFile(path + QLatin1String(suffix)); !tightened)
            return tightened;
    }
    return {};
}

/// A value in the store's encoding that holds a record. Sealed forms begin with the
/// protector's format byte, which is far below the record tags.
bool isClearRecord(const QByteArray& bytes)
{
    return !bytes.isEmpty() && quint8(bytes.front()) >= ValueTag::firstRecord;
}

} // namespace

BoxFile::BoxFile(const QString& path, const BoxDefinition& definition, std::shared_ptr<Protector> protector, SqliteDatabase db)
    : m_path(path), m_definition(&definition), m_protector(std::move(protector)), m_db(std::move(db))
{
}

BoxFile::~BoxFile() = default;

StoreError BoxFile::sqliteFailure(const SqliteError& error, const char* operation) const
{
    const StoreErrorKind kind = error.isCorruption() ? StoreErrorKind::corruptFile : StoreErrorKind::io;
    return {kind, QStringLiteral("%1: %2 failed: %3").arg(m_definition->qName(), QLatin1String(operation), error.message),
            std::nullopt};
}

StoreResult<std::unique_ptr<BoxFile>> BoxFile::open(const QString& path, const BoxDefinition& definition,
                                                    std::shared_ptr<Protector> protector)
{
    if (auto prepared = makeOwnerOnly(path); !prepared)
        return failure(StoreError{StoreErrorKind::io, QStringLiteral("%1: %2").arg(definition.qName(), prepared.error()),
                                  std::nullopt});
    auto db = SqliteDatabase::open(path);
    if (!db) {
        return failure(StoreError{StoreErrorKind::io,
                                  QStringLiteral("%1: opening %2 failed: %3").arg(definition.qName(), path, db.error().message),
                                  std::nullopt});
    }
    std::unique_ptr<BoxFile> file(new BoxFile(path, definition, std::move(protector), std::move(db).value()));
    file->m_db.setBusyTimeout(kBusyTimeoutMs);
    if (auto ready = file->prepareSchema(); !ready)
        return failure(ready.error());
    if (auto ready = file->prepareStatements(); !ready)
        return failure(ready.error());
    return file;
}

StoreStatus BoxFile::prepareSchema()
{
    // Everything is checked before anything is written, so that a file that is not ours
    // stays exactly as it was. The first read of the header fails on garbage as "not a
    // database".
    auto applicationId = m_db.queryInt("PRAGMA application_id");
    if (!applicationId)
        return failure(sqliteFailure(applicationId.error(), "opening"));
    const bool fresh = applicationId.value() == 0;
    if (fresh) {
        auto tables = m_db.queryInt("SELECT count(*) FROM sqlite_schema");
        if (!tables)
            return failure(sqliteFailure(tables.error(), "opening"));
        if (tables.value() != 0)
            return failure(StoreError{StoreErrorKind::corruptFile,
                                      QStringLiteral("%1: the file is an SQLite database of another program")
                                          .arg(m_definition->qName()),
                                      std::nullopt});
    } else {
        if (applicationId.value() != kApplicationId)
            return failure(StoreError{StoreErrorKind::corruptFile,
                                      QStringLiteral("%1: the file is not a box file (application id %2)")
                                          .arg(m_definition->qName())
                                          .arg(applicationId.value()),
                                      std::nullopt});
        auto version = m_db.queryInt("PRAGMA user_version");
        if (!version)
            return failure(sqliteFailure(version.error(), "opening"));
        if (version.value() != kFormatVersion)
            return failure(StoreError{StoreErrorKind::corruptFile,
                                      QStringLiteral("%1: the file has box format %2; this program reads format %3")
                                          .arg(m_definition->qName())
                                          .arg(version.value())
                                          .arg(kFormatVersion),
                                      std::nullopt});
        auto table = m_db.queryInt("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'entries'");
        if (!table)
            return failure(sqliteFailure(table.error(), "opening"));
        if (table.value() != 1)
            return failure(StoreError{StoreErrorKind::corruptFile,
                                      QStringLiteral("%1: the file has no entries table").arg(m_definition->qName()),
                                      std::nullopt});
    }

    if (auto wal = m_db.execute("PRAGMA journal_mode=WAL"); !wal)
        return failure(sqliteFailure(wal.error(), "opening"));
    if (auto sync = m_db.execute("PRAGMA synchronous=FULL"); !sync)
        return failure(sqliteFailure(sync.error(), "opening"));
    if (!fresh)
        return {};

    auto transaction = SqliteTransaction::begin(m_db);
    if (!transaction)
        return failure(sqliteFailure(transaction.error(), "creating"));
    auto again = m_db.queryInt("PRAGMA application_id"); // another connection may have created it meanwhile
    if (!again)
        return failure(sqliteFailure(again.error(), "creating"));
    if (again.value() == 0) {
        static_assert(kApplicationId == 1514230358 && kFormatVersion == 1, "the statement below spells both out");
        auto created = m_db.execute("CREATE TABLE entries (k NOT NULL PRIMARY KEY, v BLOB NOT NULL);"
                                    "PRAGMA application_id=1514230358;"
                                    "PRAGMA user_version=1;");
        if (!created)
            return failure(sqliteFailure(created.error(), "creating"));
    }
    if (auto committed = transaction.value().commit(); !committed)
        return failure(sqliteFailure(committed.error(), "creating"));
    return {};
}

StoreStatus BoxFile::prepareStatements()
{
    // Key order: SQLite sorts integers before texts and texts by their UTF-8 bytes, which
    // is the box's key order, so reading in index order fills the map from its end.
    auto selectAll = m_db.prepare("SELECT k, v FROM entries ORDER BY k");
    auto upsert = m_db.prepare("INSERT INTO entries (k, v) VALUES (?1, ?2) ON CONFLICT (k) DO UPDATE SET v = excluded.v");
    auto remove = m_db.prepare("DELETE FROM entries WHERE k = ?1");
    for (const auto* prepared : {&selectAll, &upsert, &remove}) {
        if (!*prepared)
            return failure(sqliteFailure(prepared->error(), "opening"));
    }
    m_selectAll = std::move(selectAll).value();
    m_upsert = std::move(upsert).value();
    m_delete = std::move(remove).value();
    return {};
}

StoreStatus BoxFile::bindKey(SqliteStatement& statement, int index, const BoxKey& key, const char* operation) const
{
    auto bound = key.isInt() ? statement.bindInt(index, key.toInt()) : statement.bindText(index, key.toText());
    if (!bound)
        return failure(sqliteFailure(bound.error(), operation));
    return {};
}

StoreStatus BoxFile::readAll(const std::function<StoreStatus(BoxKey&&, QByteArray&&)>& sink)
{
    std::vector<Entry> toSeal;
    m_selectAll.reset();
    if (auto read = readRows(m_selectAll, sink, toSeal); !read)
        return read;
    // One transaction seals every clear record, so a box is never left half sealed.
    if (!toSeal.empty())
        return write(toSeal, {});
    return {};
}

StoreStatus BoxFile::readInParts(std::size_t parts,
                                 const std::function<StoreStatus(std::size_t, BoxKey&&, QByteArray&&)>& sink)
{
    const auto inOnePart = [&] {
        return readAll([&](BoxKey&& key, QByteArray&& bytes) { return sink(0, std::move(key), std::move(bytes)); });
    };
    if (parts <= 1 || m_definition->protection != ValueProtection::none)
        return inOnePart();
    // The write lock keeps every other connection from changing the file while the parts
    // are read, so that together they read one state of it.
    std::optional<SqliteTransaction> locked;
    if (auto begun = SqliteTransaction::begin(m_db); begun)
        locked.emplace(std::move(begun).value());
    else
        return inOnePart();
    const auto unlockedInOnePart = [&] {
        locked.reset();
        return inOnePart();
    };
    auto span = m_db.prepare("SELECT min(rowid), max(rowid), count(*) FROM entries");
    if (!span)
        return failure(sqliteFailure(span.error(), "reading entries"));
    if (auto stepped = span.value().step(); !stepped)
        return failure(sqliteFailure(stepped.error(), "reading entries"));
    const qint64 first = span.value().columnInt(0);
    const qint64 last = span.value().columnInt(1);
    const qint64 count = span.value().columnInt(2);
    span.value().reset();
    if (count < kEntriesForParts)
        return unlockedInOnePart();

    // Part 0 is read on this connection; each other part on one of its own.
    struct Reading {
        SqliteDatabase db;
        SqliteStatement statement;
        StoreStatus status;
    };
    std::vector<Reading> readings(parts);
    for (std::size_t part = 0; part < parts; ++part) {
        Reading& reading = readings[part];
        if (part > 0) {
            auto opened = SqliteDatabase::open(m_path);
            if (!opened)
                return unlockedInOnePart();
            reading.db = std::move(opened).value();
            reading.db.setBusyTimeout(kBusyTimeoutMs);
            // A single pass reads each page once: a few pages of cache are enough, and no
            // cache is left behind in the reading thread's memory once it closes.
            (void)reading.db.execute("PRAGMA cache_size = 16");
        }
        SqliteDatabase& db = part == 0 ? m_db : reading.db;
        auto prepared = db.prepare("SELECT k, v FROM entries WHERE rowid >= ?1 AND rowid <= ?2");
        if (!prepared)
            return unlockedInOnePart();
        reading.statement = std::move(prepared).value();
        const qint64 from = first + (last - first + 1) * qint64(part) / qint64(parts);
        const qint64 to = first + (last - first + 1) * qint64(part + 1) / qint64(parts) - 1;
        if (!reading.statement.bindInt(1, from) || !reading.statement.bindInt(2, to))
            return unlockedInOnePart();
    }
    std::vector<std::function<void()>> jobs;
    for (std::size_t part = 0; part < parts; ++part) {
        jobs.push_back([this, &readings, &sink, part] {
            std::vector<Entry> toSeal; // stays empty: no value of this box is sealed
            readings[part].status = readRows(
                readings[part].statement,
                [&sink, part](BoxKey&& key, QByteArray&& bytes) { return sink(part, std::move(key), std::move(bytes)); },
                toSeal);
        });
    }
    runTogether(std::move(jobs));
    for (Reading& reading : readings)
        if (!reading.status)
            return reading.status;
    return {};
}

StoreStatus BoxFile::readRows(SqliteStatement& reading, const std::function<StoreStatus(BoxKey&&, QByteArray&&)>& sink,
                              std::vector<Entry>& toSeal) const
{
    for (;;) {
        auto stepped = reading.step();
        if (!stepped) {
            reading.reset();
            return failure(sqliteFailure(stepped.error(), "reading entries"));
        }
        if (stepped.value() == SqliteStatement::Step::done)
            break;

        BoxKey key;
        switch (reading.columnType(0)) {
        case SqliteStatement::ColumnType::integer:
            key = BoxKey(reading.columnInt(0));
            break;
        case SqliteStatement::ColumnType::text:
            key = BoxKey(reading.columnText(0));
            break;
        default:
            reading.reset();
            return failure(StoreError{StoreErrorKind::corruptFile,
                                      QStringLiteral("%1: an entry has a key that is neither an integer nor a text")
                                          .arg(m_definition->qName()),
                                      std::nullopt});
        }
        if (reading.columnType(1) != SqliteStatement::ColumnType::blob) {
            reading.reset();
            return failure(StoreError{StoreErrorKind::corruptFile,
                                      QStringLiteral("%1: the entry %2 holds no value bytes")
                                          .arg(m_definition->qName(), key.debugText()),
                                      key});
        }
        QByteArray bytes = reading.columnBlob(1);
        if (m_definition->protects(key)) {
            auto opened = m_protector ? m_protector->unprotect(bytes)
                                      : Result<QByteArray, QString>(failure(QStringLiteral("no protector")));
            if (!opened && m_protector && m_definition->sealsClearRecords && isClearRecord(bytes)) {
                // Kept in clear by an older version: read as it is, sealed below.
                toSeal.push_back(Entry{key, bytes});
                opened = bytes;
            }
            if (!opened) {
                reading.reset();
                return failure(StoreError{StoreErrorKind::protectionFailed,
                                          QStringLiteral("%1: the protected entry %2 cannot be opened: %3")
                                              .arg(m_definition->qName(), key.debugText(), opened.error()),
                                          key});
            }
            bytes = std::move(opened).value();
        }
        if (auto taken = sink(std::move(key), std::move(bytes)); !taken) {
            reading.reset();
            return taken;
        }
    }
    reading.reset();
    return {};
}

StoreStatus BoxFile::write(std::span<const Entry> puts, std::span<const BoxKey> removes)
{
    // Seal first, so that the write lock is held only for the writing itself.
    std::vector<QByteArray> stored;
    stored.reserve(puts.size());
    for (const Entry& entry : puts) {
        if (!m_definition->protects(entry.key)) {
            stored.push_back(entry.bytes);
            continue;
        }
        auto sealed = m_protector ? m_protector->protect(entry.bytes)
                                  : Result<QByteArray, QString>(failure(QStringLiteral("no protector")));
        if (!sealed)
            return failure(StoreError{StoreErrorKind::protectionFailed,
                                      QStringLiteral("%1: the entry %2 cannot be protected: %3")
                                          .arg(m_definition->qName(), entry.key.debugText(), sealed.error()),
                                      entry.key});
        stored.push_back(std::move(sealed).value());
    }

    auto transaction = SqliteTransaction::begin(m_db);
    if (!transaction)
        return failure(sqliteFailure(transaction.error(), "writing"));
    for (size_t i = 0; i < puts.size(); ++i) {
        if (auto bound = bindKey(m_upsert, 1, puts[i].key, "writing"); !bound)
            return bound;
        if (auto bound = m_upsert.bindBlob(2, stored[i]); !bound)
            return failure(sqliteFailure(bound.error(), "writing"));
        if (auto ran = m_upsert.run(); !ran)
            return failure(sqliteFailure(ran.error(), "writing"));
    }
    for (const BoxKey& key : removes) {
        if (auto bound = bindKey(m_delete, 1, key, "removing"); !bound)
            return bound;
        if (auto ran = m_delete.run(); !ran)
            return failure(sqliteFailure(ran.error(), "removing"));
    }
    if (auto committed = transaction.value().commit(); !committed)
        return failure(sqliteFailure(committed.error(), "committing"));
    return {};
}

StoreStatus BoxFile::removeAll()
{
    auto transaction = SqliteTransaction::begin(m_db);
    if (!transaction)
        return failure(sqliteFailure(transaction.error(), "clearing"));
    if (auto cleared = m_db.execute("DELETE FROM entries"); !cleared)
        return failure(sqliteFailure(cleared.error(), "clearing"));
    if (auto committed = transaction.value().commit(); !committed)
        return failure(sqliteFailure(committed.error(), "clearing"));
    return {};
}

StoreStatus BoxFile::flush()
{
    if (auto flushed = m_db.checkpoint(); !flushed)
        return failure(sqliteFailure(flushed.error(), "flushing"));
    return {};
}

StoreStatus BoxFile::compact()
{
    if (auto flushed = flush(); !flushed)
        return flushed;
    if (auto vacuumed = m_db.execute("VACUUM"); !vacuumed)
        return failure(sqliteFailure(vacuumed.error(), "compacting"));
    return flush();
}

} // namespace zarv
