#pragma once

#include "utilities/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace zarv {

/// A fixed SQL text. Its constructor is consteval, so only literals written in our own
/// code can become SQL; every value from outside reaches SQLite as a bound parameter.
class SqlText {
public:
    consteval SqlText(const char* text) : m_text(text) {}
    const char* get() const { return m_text; }

private:
    const char* m_text;
};

/// A failed SQLite call: the extended result code and SQLite's message with the context.
struct SqliteError {
    int code = 0;
    QString message;

    /// The primary result code (SQLITE_CORRUPT for SQLITE_CORRUPT_INDEX, ...).
    int primaryCode() const { return code & 0xff; }
    /// True when SQLite says the file is not a database or is damaged.
    bool isCorruption() const;
};

using SqliteStatus = Result<void, SqliteError>;

/// One prepared statement; finalized when destroyed. Parameters are numbered from 1,
/// columns from 0. Bound texts and blobs are copied, so the caller's buffers may go at once.
class SqliteStatement {
public:
    enum class Step { row, done };
    enum class ColumnType { integer, real, text, blob, null };

    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isValid() const { return m_statement != nullptr; }

    SqliteStatus bindInt(int index, qint64 value);
    /// Binds the UTF-8 form of `value`.
    SqliteStatus bindText(int index, QStringView value);
    /// Binds a blob; an empty one stays an empty blob (never NULL).
    SqliteStatus bindBlob(int index, QByteArrayView value);
    SqliteStatus bindNull(int index);

    /// Runs to the next row or to the end.
    Result<Step, SqliteError> step();
    /// Runs a statement that yields no rows to its end, then resets it for the next use.
    SqliteStatus run();
    /// Makes the statement ready to run again and clears its bindings.
    void reset();

    ColumnType columnType(int column) const;
    qint64 columnInt(int column) const;
    QString columnText(int column) const;
    QByteArray columnBlob(int column) const;

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}
    SqliteError error(const char* what) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

/// One SQLite connection; closed when destroyed (statements made from it must be
/// destroyed first). A connection is used by one thread at a time; it may move between
/// threads between uses.
class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    /// Opens the file read-write, creating it when missing, with extended result codes.
    /// SQLite reads lazily: a file that is not a database fails only at its first statement.
    static Result<SqliteDatabase, SqliteError> open(const QString& path);

    bool isOpen() const { return m_db != nullptr; }
    /// Closes now; the destructor then does nothing.
    void close();

    /// Runs fixed SQL without parameters (several statements may follow each other).
    SqliteStatus execute(SqlText sql);
    Result<SqliteStatement, SqliteError> prepare(SqlText sql);
    /// The first column of the first row of fixed SQL (a PRAGMA read, a count).
    Result<qint64, SqliteError> queryInt(SqlText sql);
    /// Copies the write-ahead log into the database file and truncates the log. A log that
    /// a reader still holds is not an error: the data is durable in the log already.
    SqliteStatus checkpoint();

    /// Sets how long a statement waits for another connection's lock before failing busy.
    void setBusyTimeout(int milliseconds);

    SqliteError lastError(const char* what) const;

private:
    explicit SqliteDatabase(sqlite3* db) : m_db(db) {}

    sqlite3* m_db = nullptr;
};

/// A write transaction (BEGIN IMMEDIATE, so the write lock is taken at once). It rolls
/// back when destroyed without a successful commit.
class SqliteTransaction {
public:
    static Result<SqliteTransaction, SqliteError> begin(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(SqliteTransaction&& other) noexcept;
    SqliteTransaction& operator=(SqliteTransaction&&) = delete;
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    /// Commits; returns only after SQLite reported the commit durable (as the connection's
    /// synchronous setting defines). After a failed commit the transaction is rolled back.
    SqliteStatus commit();

private:
    explicit SqliteTransaction(SqliteDatabase& db) : m_db(&db) {}

    SqliteDatabase* m_db = nullptr;
};

} // namespace zarv
