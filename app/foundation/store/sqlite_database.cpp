/*
 * Wraps an SQLite connection, its statements and a write transaction in move-only owners, and
 * turns result codes into Result values. A database is opened first, then runs SQL directly or
 * prepares statements that are bound, stepped and reset. Errors are read from the connection right
 * after the failing call, because a later call on it can replace them. A transaction points at its
 * SqliteDatabase object, which must therefore stay in place, neither moved nor destroyed, until
 * the transaction has ended.
 */
#include "foundation/store/sqlite_database.h"

#include <QFile>

#include <sqlite3.h>

#include <utility>

namespace zarv {

namespace {

// With a connection the text is its latest error message, without one the general text for `code`.
// It is copied into the QString at once because SQLite owns the buffer. A result looks like "open:
// unable to open database file (SQLite code 14)".
SqliteError makeError(sqlite3* db, int code, const char* what)
{
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return {code, QStringLiteral("%1: %2 (SQLite code %3)").arg(QLatin1String(what), QString::fromUtf8(text)).arg(code)};
}

} // namespace

bool SqliteError::isCorruption() const
{
    // The extended codes must be reduced first: SQLITE_CORRUPT_INDEX is 779, and 779 & 0xff is 11,
    // which is SQLITE_CORRUPT.
    const int primary = primaryCode();
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

// --- SqliteStatement -------------------------------------------------------------------

SqliteStatement::~SqliteStatement()
{
    if (m_statement)
        sqlite3_finalize(m_statement);
}

// The source is left with null pointers, so only one object finalizes the statement.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_statement(std::exchange(other.m_statement, nullptr))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        // The statement held so far has to be finalized before its pointer is overwritten, or it
        // would leak and keep its connection from closing fully.
        if (m_statement)
            sqlite3_finalize(m_statement);
        m_db = std::exchange(other.m_db, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

SqliteError SqliteStatement::error(const char* what) const
{
    return makeError(m_db, sqlite3_extended_errcode(m_db), what);
}

SqliteStatus SqliteStatement::bindInt(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
        return failure(error("bind"));
    return {};
}

SqliteStatus SqliteStatement::bindText(int index, QStringView value)
{
    const QByteArray utf8 = value.toUtf8();
    // The length counts UTF-8 bytes, not characters. SQLITE_TRANSIENT makes SQLite take its own
    // copy, which is needed because `utf8` is gone on return.
    if (sqlite3_bind_text64(m_statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8)
        != SQLITE_OK)
        return failure(error("bind"));
    return {};
}

SqliteStatus SqliteStatement::bindBlob(int index, QByteArrayView value)
{
    // An empty view may hold a null pointer, and SQLite binds a null blob pointer as NULL; a
    // zero-length zeroblob keeps the value a blob.
    const int rc = value.isEmpty()
                       ? sqlite3_bind_zeroblob(m_statement, index, 0)
                       : sqlite3_bind_blob64(m_statement, index, value.data(), sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        return failure(error("bind"));
    return {};
}

SqliteStatus SqliteStatement::bindNull(int index)
{
    if (sqlite3_bind_null(m_statement, index) != SQLITE_OK)
        return failure(error("bind"));
    return {};
}

Result<SqliteStatement::Step, SqliteError> SqliteStatement::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return Step::row;
    if (rc == SQLITE_DONE)
        return Step::done;
    // Everything besides a row or the end counts as a failure, a busy database included.
    return failure(error("step"));
}

// Rows are stepped over and dropped. The closing reset also clears the bindings, so parameters
// must be bound again before each run.
SqliteStatus SqliteStatement::run()
{
    for (;;) {
        auto stepped = step();
        if (!stepped) {
            // `stepped` already holds its own copy of the code and message, so the reset cannot
            // change what is returned.
            reset();
            return failure(stepped.error());
        }
        if (stepped.value() == Step::done)
            break;
    }
    reset();
    return {};
}

void SqliteStatement::reset()
{
    // The return code is ignored because sqlite3_reset repeats the error of the last step. It
    // leaves the bindings alone, hence the second call: a parameter not bound again is then NULL
    // instead of the previous value.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

// Ask for the type before reading the column in another form, since SQLite leaves the type
// undefined after a conversion.
SqliteStatement::ColumnType SqliteStatement::columnType(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return ColumnType::integer;
    case SQLITE_FLOAT:
        return ColumnType::real;
    case SQLITE_TEXT:
        return ColumnType::text;
    case SQLITE_BLOB:
        return ColumnType::blob;
    default:
        return ColumnType::null;
    }
}

qint64 SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::columnText(int column) const
{
    // The text must be fetched before its size: this call may convert the column to UTF-8, and the
    // byte count then refers to that form. A NULL column gives a null pointer and size 0, hence an
    // empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    return QString::fromUtf8(text, size);
}

QByteArray SqliteStatement::columnBlob(int column) const
{
    const void* data = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL. Both become an
    // empty but non-null array; columnType tells them apart.
    if (!data || size <= 0)
        return QByteArray("", 0);
    return QByteArray(static_cast<const char*>(data), size);
}

// --- SqliteDatabase --------------------------------------------------------------------

SqliteDatabase::~SqliteDatabase()
{
    close();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    if (this != &other) {
        // Closes the connection held so far before its pointer is overwritten.
        close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

Result<SqliteDatabase, SqliteError> SqliteDatabase::open(const QString& path)
{
    sqlite3* db = nullptr;
    const QByteArray native = QFile::encodeName(path);
    // NOMUTEX turns off SQLite's own lock on the connection, so keeping to one thread at a time is
    // up to the callers.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    const int rc = sqlite3_open_v2(native.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite normally hands out a handle even when opening fails, and the details are read
        // from it before it is closed. Without a handle, as when memory runs out, `rc` is all
        // there is.
        SqliteError error = makeError(db, db ? sqlite3_extended_errcode(db) : rc, "open");
        sqlite3_close_v2(db); // also required when opening failed
        return failure(std::move(error));
    }
    // From here on the calls themselves return extended codes, which is why checkpoint masks its
    // result before comparing.
    sqlite3_extended_result_codes(db, 1);
    return SqliteDatabase(db);
}

void SqliteDatabase::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

SqliteError SqliteDatabase::lastError(const char* what) const
{
    // Without a connection there is no code to read, so SQLITE_MISUSE stands for the call on a
    // closed database.
    return makeError(m_db, m_db ? sqlite3_extended_errcode(m_db) : SQLITE_MISUSE, what);
}

SqliteStatus SqliteDatabase::execute(SqlText sql)
{
    // Statements run in order up to the first failure; outside a transaction, the ones before it
    // keep their effect.
    if (sqlite3_exec(m_db, sql.get(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure(lastError("execute"));
    return {};
}

Result<SqliteStatement, SqliteError> SqliteDatabase::prepare(SqlText sql)
{
    sqlite3_stmt* statement = nullptr;
    // The -1 makes SQLite read up to the terminating zero. PERSISTENT tells it that the statement
    // will be kept and reused for long.
    if (sqlite3_prepare_v3(m_db, sql.get(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        return failure(lastError("prepare"));
    return SqliteStatement(m_db, statement);
}

Result<qint64, SqliteError> SqliteDatabase::queryInt(SqlText sql)
{
    auto statement = prepare(sql);
    if (!statement)
        return failure(statement.error());
    auto stepped = statement.value().step();
    if (!stepped)
        return failure(stepped.error());
    // SQLite reports no error for an empty result, so the error is built by hand.
    if (stepped.value() != SqliteStatement::Step::row)
        return failure(SqliteError{SQLITE_ERROR, QStringLiteral("query: no row")});
    return statement.value().columnInt(0);
}

SqliteStatus SqliteDatabase::checkpoint()
{
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // The mask covers the extended busy codes too: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is
    // 5, which is SQLITE_BUSY.
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY)
        return failure(lastError("checkpoint"));
    return {};
}

void SqliteDatabase::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_db, milliseconds);
}

// --- SqliteTransaction -----------------------------------------------------------------

Result<SqliteTransaction, SqliteError> SqliteTransaction::begin(SqliteDatabase& db)
{
    // If this fails, no transaction object comes into being, so no ROLLBACK is sent for it.
    auto begun = db.execute("BEGIN IMMEDIATE");
    if (!begun)
        return failure(begun.error());
    return SqliteTransaction(db);
}

// The emptied source no longer rolls back, which leaves the transaction to its new owner alone.
SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

SqliteTransaction::~SqliteTransaction()
{
    // A destructor cannot report the result. ROLLBACK also fails when SQLite has already ended the
    // transaction after an error, and then nothing is left to undo.
    if (m_db)
        (void)m_db->execute("ROLLBACK");
}

SqliteStatus SqliteTransaction::commit()
{
    auto committed = m_db->execute("COMMIT");
    if (!committed)
        return committed; // the destructor rolls back whatever is left of the transaction
    // The null pointer marks the transaction as finished and keeps the destructor from rolling
    // back. commit() must not be called again after this, since it uses the pointer unchecked.
    m_db = nullptr;
    return {};
}

} // namespace zarv
