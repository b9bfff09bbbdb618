// Thin C++ wrapper over the SQLite C interface: one connection, one cursor,
// one exception type. Every SQLite error becomes a CppSQLite3Exception.
// A connection keeps the statements it runs often prepared for reuse
// (execCachedDML / execCachedQuery), and CppSQLite3Transaction groups
// statements into one transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class CppSQLite3StatementCache;

// Error code the wrapper uses for its own failures.
constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
public:
    CppSQLite3Exception(int errorCode, const char* detail);
    CppSQLite3Exception(const CppSQLite3Exception&) = default;
    CppSQLite3Exception& operator=(const CppSQLite3Exception&) = default;
    virtual ~CppSQLite3Exception() = default;

    int errorCode() const { return errorCode_; }
    const char* errorMessage() const { return message_.c_str(); }

    static const char* errorCodeAsString(int errorCode);

private:
    int errorCode_;
    std::string message_;
};

// A value bound to one parameter place of a statement: UTF-8 text or a
// 64-bit integer. Outside text always travels this way, never in the SQL.
class SqlValue {
public:
    SqlValue(std::string text) : v_(std::move(text)) {}
    SqlValue(const char* text) : v_(std::string(text ? text : "")) {}
    SqlValue(int n) : v_(static_cast<int64_t>(n)) {}
    SqlValue(long n) : v_(static_cast<int64_t>(n)) {}
    SqlValue(long long n) : v_(static_cast<int64_t>(n)) {}

    bool isText() const { return std::holds_alternative<std::string>(v_); }
    const std::string& text() const { return std::get<std::string>(v_); }
    int64_t integer() const { return std::get<int64_t>(v_); }

private:
    std::variant<std::string, int64_t> v_;
};

using SqlValues = std::vector<SqlValue>;

class CppSQLite3Query {
public:
    CppSQLite3Query();
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownStmt = true);
    // A query on a statement of the connection's cache: finishing the query
    // hands the statement back (reset, bindings cleared) instead of
    // finalising it.
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, std::shared_ptr<CppSQLite3StatementCache> cache);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    virtual ~CppSQLite3Query();

    // Takes over the other query's statement; the other one is left empty,
    // so only one query ever finalises a statement.
    CppSQLite3Query& operator=(CppSQLite3Query& other);
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;

    bool eof() const;
    void nextRow();
    void finalize();
    // Finalises (errors swallowed) and leaves the query empty.
    void finalizeAndDestroy() noexcept;

    int numFields() const { return cols_; }
    int fieldIndex(const char* name) const;
    std::string getStringField(const char* name) const;
    int getIntField(const char* name) const;
    int64_t getInt64Field(const char* name) const;

private:
    void checkStmt() const;
    void takeOver(CppSQLite3Query& other) noexcept;

    sqlite3* db_;
    sqlite3_stmt* stmt_;
    bool eof_;
    int cols_;
    bool ownStmt_;
    std::shared_ptr<CppSQLite3StatementCache> cache_;
    // The column names, read once per query when a field is first asked for
    // by name (every row asks for the same ones).
    mutable std::vector<std::string> names_;
    // Per column, the text it was last found by.
    mutable std::vector<const char*> askedAs_;
};

class CppSQLite3DB {
public:
    CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    virtual ~CppSQLite3DB();

    // Opens or creates the file (narrow path, UTF-8), switches to WAL and
    // sets the busy timeout.
    void open(const char* path);
    // As open, for a file nobody else uses yet and that the caller puts on
    // the disk itself once it is complete (a new store built aside and then
    // renamed into place): no commit on the connection, the switch to WAL
    // included, waits for the disk.
    void openUnsynced(const char* path);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Runs a statement text that returns no rows; several statements
    // separated by semicolons run in order (values go to a text that holds
    // one statement). Returns the rows changed by the last statement.
    int execDML(const char* sql, const SqlValues& values = {});
    CppSQLite3Query execQuery(const char* sql, const SqlValues& values = {});
    sqlite3_stmt* compile(const char* sql);

    // As execDML and execQuery, for a text of exactly one statement that is
    // compiled once per connection and kept for reuse, keyed by its text.
    // Values are bound afresh on every use (places left without a value are
    // NULL, never a value of an earlier use). While a query still holds the
    // kept statement, a second use of the same text gets a statement of its
    // own. Kept statements are finalised by close().
    int execCachedDML(const char* sql, const SqlValues& values = {});
    CppSQLite3Query execCachedQuery(const char* sql, const SqlValues& values = {});
    // Statements kept for reuse at the moment.
    size_t cachedStatementCount() const;
    // As execCachedDML, for a change that may be lost with the machine (a
    // progress mark, say): outside a transaction its commit does not wait
    // for the disk. It is safe once the program has it (a crash of the
    // program loses nothing) and on the disk with the next commit that
    // waits; every other commit on the connection waits as before. Inside a
    // transaction the transaction's own commit decides.
    int execCachedDMLLazy(const char* sql, const SqlValues& values = {});

    // True while a transaction is open on the connection.
    bool inTransaction() const;

    // Writes the whole log back into the database file and empties it,
    // waiting for the disk (and for other connections' readers up to the
    // busy timeout). False when it could not be done whole.
    bool checkpoint();

    int64_t lastRowId() const;
    int busyTimeout() const { return busyTimeoutMs_; }

private:
    friend class CppSQLite3Transaction;
    friend class CppSQLite3LogHold;
    void openWith(const char* path, bool synced);
    void checkDB() const;
    void bindValues(sqlite3_stmt* stmt, const SqlValues& values);
    sqlite3_stmt* takeCached(const char* sql);

    sqlite3* db_;
    int busyTimeoutMs_;
    std::shared_ptr<CppSQLite3StatementCache> cache_;
    int transactionDepth_ = 0;   // open CppSQLite3Transaction objects
    int savepointSerial_ = 0;    // names the savepoints of nested ones
};

// One transaction on a connection, rolled back when the object goes away
// without commit(). The outermost one runs BEGIN IMMEDIATE (the write lock
// is taken at once, waiting up to the busy timeout, so it cannot fail later
// on upgrading a read); one opened inside another is a savepoint that the
// outer transaction's rollback undoes as well. Only the innermost open
// transaction may be committed or rolled back. A connection shared between
// threads needs the caller's lock held for the whole transaction.
//
//   CppSQLite3Transaction tx(db);
//   for (...) db.execCachedDML("INSERT ...", {...});
//   tx.commit();
class CppSQLite3Transaction {
public:
    // `commitWaits` false: the commit of an outermost transaction does not
    // wait for the disk (a savepoint's release never does). What it wrote is
    // safe once the program has it (a crash of the program loses nothing)
    // and reaches the disk with the connection's next commit or write-back
    // of the log that waits (CppSQLite3LogHold's end). The connection's own
    // level comes back when the transaction ends.
    explicit CppSQLite3Transaction(CppSQLite3DB& db, bool commitWaits = true);
    CppSQLite3Transaction(const CppSQLite3Transaction&) = delete;
    CppSQLite3Transaction& operator=(const CppSQLite3Transaction&) = delete;
    ~CppSQLite3Transaction();

    void commit();
    void rollback();
    bool nested() const { return !savepoint_.empty(); }
    bool active() const { return active_; }

private:
    void finish(bool keep);

    CppSQLite3DB& db_;
    std::string savepoint_;
    int level_;
    bool active_ = true;
    int ownSyncLevel_ = -1;  // the connection's level to give back (-1: none changed)
};

// A larger page cache for one stretch of heavy writing (a long list of rows
// in one transaction spills pages to the log again and again once the
// cache is full), given back to the connection's own size when the object
// goes away. Only speed depends on it: a failure to change the size is
// ignored.
class CppSQLite3CacheSize {
public:
    CppSQLite3CacheSize(CppSQLite3DB& db, int kibibytes);
    CppSQLite3CacheSize(const CppSQLite3CacheSize&) = delete;
    CppSQLite3CacheSize& operator=(const CppSQLite3CacheSize&) = delete;
    ~CppSQLite3CacheSize();

private:
    CppSQLite3DB& db_;
    std::string previous_;  // the size as the connection gave it, in its own form
};

// Defers writing the log back into the database file (SQLite's automatic
// checkpoint after a commit that leaves a long log) for one stretch of
// many commits, up to `maxLogPages` of log: each write-back waits for the
// disk twice, and a stretch that commits often would otherwise pay that at
// nearly every commit. Its end (end(), or the object going away) gives the
// connection its own setting back and writes the whole log back at once,
// waiting for the disk, so that every commit made meanwhile is on the disk
// when it returns true (false: the log could not be written back whole; a
// commit that waits still puts everything before it on the disk). A second
// end() gives the first one's answer.
class CppSQLite3LogHold {
public:
    CppSQLite3LogHold(CppSQLite3DB& db, int maxLogPages);
    CppSQLite3LogHold(const CppSQLite3LogHold&) = delete;
    CppSQLite3LogHold& operator=(const CppSQLite3LogHold&) = delete;
    ~CppSQLite3LogHold();

    bool end();

private:
    CppSQLite3DB& db_;
    int previous_ = -1;  // the connection's own setting (-1: unknown, left as it is)
    bool ended_ = false;
    bool written_ = false;
};

