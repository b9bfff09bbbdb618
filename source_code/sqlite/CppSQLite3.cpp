/*
 * Wraps the SQLite C API for one connection per CppSQLite3DB, opened in WAL mode with a long busy
 * wait. Statements run either compiled fresh or taken from a per-connection cache of prepared
 * statements, shared by pointer with the queries that hold them. A CppSQLite3Query starts on the
 * first stepped row and, when done, finalises its statement or hands it back to the cache.
 * Transactions nest: the outer one is BEGIN IMMEDIATE, inner ones are named savepoints, and a
 * depth counter makes them end innermost first. Scoped helpers change the page cache size or the
 * log's checkpoint threshold and restore them when they go, and every failure throws
 * CppSQLite3Exception.
 */
#include "sqlite/CppSQLite3.h"

#include "platform/win/TextUtf8.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {
// Sixty seconds: every statement on the connection waits up to this long for another connection's
// lock before failing as busy.
constexpr int kBusyTimeoutMs = 60000;

// Position i names result code i, so the order must follow SQLite's primary codes 0 to 25;
// errorCodeAsString indexes this array directly.
const char* const kCodeNames[] = {
    "SQLITE_OK",       "SQLITE_ERROR",  "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
    "SQLITE_BUSY",     "SQLITE_LOCKED", "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
    "SQLITE_IOERR",    "SQLITE_CORRUPT", "SQLITE_NOTFOUND", "SQLITE_FULL",    "SQLITE_CANTOPEN",
    "SQLITE_PROTOCOL", "SQLITE_EMPTY",  "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
    "SQLITE_MISMATCH", "SQLITE_MISUSE", "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
    "SQLITE_RANGE"};

// Leading decimal integer of a text: blanks and a sign accepted, stops at
// the first other character, saturates at the limits of [lo, hi].
int64_t parseLeadingInteger(const unsigned char* s, int64_t lo, int64_t hi)
{
    // A NULL column has no text and reads as 0, and so does text with no leading digits, such as
    // "abc". Text like "12abc" gives 12.
    if (!s) return 0;
    while (*s && std::isspace(*s)) ++s;
    bool neg = false;
    // Only one sign is taken, so "--5" stops at the second '-' and gives 0.
    if (*s == '+' || *s == '-') { neg = (*s == '-'); ++s; }
    // Accumulate as a negative number so that the minimum fits.
    int64_t acc = 0;
    bool saturated = false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        int d = *s - '0';
        if (saturated) continue;
        // Checks that acc * 10 - d stays at or above INT64_MIN. For "-9223372036854775808", acc is
        // -922337203685477580 before the last digit 8, and (INT64_MIN + 8) / 10 equals it, so acc
        // becomes INT64_MIN exactly. After saturation the remaining digits are consumed but
        // ignored.
        if (acc < (INT64_MIN + d) / 10) { saturated = true; acc = INT64_MIN; continue; }
        acc = acc * 10 - d;
    }
    if (neg) {
        // A negative value below the range is clamped to lo: "-5000000000" read as an int gives
        // INT_MIN.
        return acc < lo ? lo : acc;
    }
    // INT64_MIN cannot be negated, so a positive text that reached it, such as
    // "9223372036854775808", or one that saturated, gives hi.
    if (saturated || acc == INT64_MIN) return hi;
    int64_t pos = -acc;
    // "3000000000" read as an int gives INT_MAX.
    return pos > hi ? hi : pos;
}
// Binds the values to places 1, 2, ...; the first failing SQLite code.
int bindAll(sqlite3_stmt* stmt, const SqlValues& values)
{
    // SQLite numbers places from 1.
    int index = 1;
    for (const SqlValue& v : values) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the SqlValues may go before the
        // statement is stepped. The length is passed so the text needs no terminating NUL.
        int rc = v.isText()
                     ? sqlite3_bind_text(stmt, index, v.text().data(), static_cast<int>(v.text().size()),
                                         SQLITE_TRANSIENT)
                     : sqlite3_bind_int64(stmt, index, v.integer());
        // Stops at the first failure, with the earlier places left bound. The caller either
        // finalises the statement or hands it back, which clears them.
        if (rc != SQLITE_OK) return rc;
        ++index;
    }
    return SQLITE_OK;
}

// True for null, empty, or text made only of whitespace and semicolons. compileOne uses it to
// check that nothing but separators follows the one statement it compiled: "SELECT 2" left in the
// tail gives false.
bool onlyBlanks(const char* s)
{
    for (; s && *s; ++s) {
        // The cast keeps bytes above 127 from reaching isspace as negative values.
        if (!std::isspace(static_cast<unsigned char>(*s)) && *s != ';') return false;
    }
    return true;
}

// At most this many statements are kept per connection; beyond it the one
// unused the longest makes room.
constexpr size_t kMaxCachedStatements = 64;
} // namespace

// ---------------------------------------------------------------- statement cache

// The statements a connection keeps prepared, keyed by their SQL text.
// Shared with the queries running on them, so a query that outlives its
// connection's close() still finds the cache and finalises its statement.
class CppSQLite3StatementCache {
public:
    // The connection is borrowed; the cache never closes it.
    explicit CppSQLite3StatementCache(sqlite3* db) : db_(db) {}

    // The kept statement of `sql`, compiled on first use; a statement of its
    // own when the kept one is in use. Throws on a compile error or on a text
    // that is not exactly one statement.
    sqlite3_stmt* take(const char* sql)
    {
        // Every member works under this one mutex, so a query handing back its statement cannot
        // race a take or closeAll.
        std::lock_guard<std::mutex> lock(mutex_);
        // A null text is keyed like an empty one, which compileOne then rejects because it
        // compiles to no statement.
        const std::string key = sql ? sql : "";
        auto it = entries_.find(key);
        // An idle kept statement is reused as is: it was reset and its bindings cleared when given
        // back. The tick marks its recency for makeRoom.
        if (it != entries_.end() && !it->second.inUse) {
            it->second.inUse = true;
            it->second.lastUse = ++tick_;
            return it->second.stmt;
        }
        // Compiled before any room is made, so a compile error throws with the cache unchanged.
        sqlite3_stmt* stmt = compileOne(key);
        // Kept only when no entry for this text exists and room can be made. When the kept one is
        // busy, for example with two queries on the same SQL at once, the second gets a statement
        // that is not in owners_, and giveBack finalises it.
        if (it == entries_.end() && makeRoom()) {
            entries_.emplace(key, Entry{stmt, true, ++tick_});
            owners_.emplace(stmt, key);
        }
        return stmt;
    }

    // Back from use: reset and bindings cleared for the next one; a statement
    // not kept (or kept by a closed cache) is finalised.
    void giveBack(sqlite3_stmt* stmt) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only kept statements are in owners_; any other pointer is a statement of its own and is
        // finalised.
        auto owner = owners_.find(stmt);
        if (owner == owners_.end()) {
            sqlite3_finalize(stmt);
            return;
        }
        // Reset rewinds the statement so the next take steps from its first row. Clearing the
        // bindings makes unbound places NULL rather than the last caller's values.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        // owners_ and entries_ always change together in take, makeRoom and closeAll, so this
        // lookup finds the entry.
        entries_.at(owner->second).inUse = false;
    }

    // Finalises the kept statements not in use; those in use are finalised
    // when given back.
    void closeAll() noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Statements in use are dropped from both maps without being finalised. Their later
        // giveBack then finds no owner and finalises them.
        for (auto& [key, entry] : entries_) {
            if (!entry.inUse) sqlite3_finalize(entry.stmt);
        }
        entries_.clear();
        owners_.clear();
    }

    size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_.size();
    }

private:
    // stmt is owned by the cache while its entry exists; inUse is true from take until giveBack;
    // lastUse is the tick of the latest take.
    struct Entry {
        sqlite3_stmt* stmt;
        bool inUse;
        uint64_t lastUse;
    };

    sqlite3_stmt* compileOne(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size() + 1), &stmt, &tail);
        if (rc != SQLITE_OK) {
            if (stmt) sqlite3_finalize(stmt);
            throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
        }
        // A null statement means the text was blank or only a comment. A non-blank tail means more
        // than one statement, as in "DELETE FROM a; DELETE FROM b", of which only the first would
        // ever run.
        if (!stmt || !onlyBlanks(tail)) {
            if (stmt) sqlite3_finalize(stmt);
            throw CppSQLite3Exception(CPPSQLITE_ERROR, "a kept statement must be exactly one SQL statement");
        }
        return stmt;
    }

    // Drops the least recently used idle statement when the cache is full;
    // false when it is full of statements in use.
    bool makeRoom()
    {
        // Below 64 entries there is always room.
        if (entries_.size() < kMaxCachedStatements) return true;
        auto oldest = entries_.end();
        // A linear scan over at most 64 entries for the idle one with the smallest tick.
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!it->second.inUse && (oldest == entries_.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        }
        // Every kept statement is in use, so the caller's new statement stays uncached.
        if (oldest == entries_.end()) return false;
        sqlite3_finalize(oldest->second.stmt);
        // owners_ is erased through the entry before entries_.erase invalidates the iterator.
        owners_.erase(oldest->second.stmt);
        entries_.erase(oldest);
        return true;
    }

    mutable std::mutex mutex_;
    sqlite3* db_;
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_map<sqlite3_stmt*, std::string> owners_;
    // Grows by one on every take that keeps or reuses a statement; at 64 bits it does not wrap in
    // practice.
    uint64_t tick_ = 0;
};

// ---------------------------------------------------------------- exception

CppSQLite3Exception::CppSQLite3Exception(int errorCode, const char* detail)
    : errorCode_(errorCode)
{
    // Builds the code's name, its number and the detail, as in "SQLITE_BUSY[5]: " followed by
    // SQLite's message.
    std::string text = errorCodeAsString(errorCode);
    text += "[" + std::to_string(errorCode) + "]: ";
    text += detail ? detail : "";
    message_ = std::move(text);
}

const char* CppSQLite3Exception::errorCodeAsString(int errorCode)
{
    // Codes 0 to 25 come from the table. SQLITE_ROW and SQLITE_DONE are not errors but can still
    // be reported.
    if (errorCode >= 0 && errorCode <= 25) return kCodeNames[errorCode];
    if (errorCode == SQLITE_ROW) return "SQLITE_ROW";
    if (errorCode == SQLITE_DONE) return "SQLITE_DONE";
    if (errorCode == CPPSQLITE_ERROR) return "CPPSQLITE_ERROR";
    return "UNKNOWN_ERROR";
}

// ---------------------------------------------------------------- query

CppSQLite3Query::CppSQLite3Query()
    : db_(nullptr), stmt_(nullptr), eof_(true), cols_(0), ownStmt_(false) {}

// When ownStmt is true, finalize finalises the statement; the column count is read once here.
CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownStmt)
    : db_(db), stmt_(stmt), eof_(eof), cols_(stmt ? sqlite3_column_count(stmt) : 0), ownStmt_(ownStmt) {}

// ownStmt is set, but finalize looks at the cache first, so the statement goes back to it. The
// shared pointer keeps the cache alive past its connection's close().
CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof,
                                 std::shared_ptr<CppSQLite3StatementCache> cache)
    : db_(db), stmt_(stmt), eof_(eof), cols_(stmt ? sqlite3_column_count(stmt) : 0), ownStmt_(true),
      cache_(std::move(cache)) {}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : CppSQLite3Query()
{
    // Starts from the empty default state, so the fields takeOver does not fill are already set.
    takeOver(other);
}

CppSQLite3Query::~CppSQLite3Query()
{
    // A destructor must not throw, so finalise errors are dropped here.
    try { finalize(); } catch (...) {}
}

// The caller has already released this query's own statement. The source is left with no statement
// and no cache, so its destructor does nothing; its vectors are cleared because a moved-from
// vector's contents are unspecified.
void CppSQLite3Query::takeOver(CppSQLite3Query& other) noexcept
{
    db_ = other.db_;
    stmt_ = other.stmt_;
    eof_ = other.eof_;
    cols_ = other.cols_;
    ownStmt_ = other.ownStmt_;
    cache_ = std::move(other.cache_);
    names_ = std::move(other.names_);
    other.names_.clear();
    askedAs_ = std::move(other.askedAs_);
    other.askedAs_.clear();
    other.stmt_ = nullptr;
    other.ownStmt_ = false;
    other.cache_.reset();
}

// Even from a non-const lvalue, assignment transfers ownership: the source loses its statement.
CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query& other)
{
    if (this == &other) return *this;
    try { finalize(); } catch (...) {}
    takeOver(other);
    return *this;
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept
{
    if (this == &other) return *this;
    try { finalize(); } catch (...) {}
    takeOver(other);
    return *this;
}

void CppSQLite3Query::checkStmt() const
{
    if (!stmt_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

bool CppSQLite3Query::eof() const
{
    checkStmt();
    return eof_;
}

// eof_ follows the step. On an error, the message is taken before a cached statement is handed
// back and reset. An uncached one is finalised, and finalize's code repeats the failed step's
// error. Either way the query is left without a statement.
void CppSQLite3Query::nextRow()
{
    checkStmt();
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) {
        eof_ = true;
    } else if (rc == SQLITE_ROW) {
        eof_ = false;
    } else if (cache_) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "";
        cache_->giveBack(stmt_);
        cache_.reset();
        stmt_ = nullptr;
        throw CppSQLite3Exception(rc, msg.c_str());
    } else {
        rc = sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw CppSQLite3Exception(rc, db_ ? sqlite3_errmsg(db_) : "");
    }
}

// A cached statement goes back to the cache, and an owned one is finalised; one neither cached nor
// owned is left alone. stmt_ is cleared before the throw, so a second call cannot finalise it
// twice.
void CppSQLite3Query::finalize()
{
    if (stmt_ && cache_) {
        cache_->giveBack(stmt_);
        cache_.reset();
        stmt_ = nullptr;
        return;
    }
    if (stmt_ && ownStmt_) {
        int rc = sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, db_ ? sqlite3_errmsg(db_) : "");
    }
}

// Leaves the query like a default one, ending at eof with no columns. Its statement stops holding
// the connection before the caller runs the next one.
void CppSQLite3Query::finalizeAndDestroy() noexcept
{
    try { finalize(); } catch (...) {}
    stmt_ = nullptr;
    ownStmt_ = false;
    eof_ = true;
    cols_ = 0;
    names_.clear();
    askedAs_.clear();
}

// Column names are copied on the first call. askedAs_ remembers, per column, the pointer last used
// to find it; the == there compares pointers, and the string comparison after it catches different
// text at the same address. For columns (id, name), asking "name" scans once, and later rows match
// at index 1 at once. A null, unknown or differently cased name throws.
int CppSQLite3Query::fieldIndex(const char* name) const
{
    checkStmt();
    if (names_.empty()) {
        names_.reserve(static_cast<size_t>(cols_));
        for (int i = 0; i < cols_; ++i) {
            const char* col = sqlite3_column_name(stmt_, i);
            names_.emplace_back(col ? col : "");
        }
    }
    if (name) {
        // Each row asks with the same texts: a column last found by this
        // very text needs one comparison (the text may have changed).
        for (size_t i = 0; i < askedAs_.size(); ++i)
            if (askedAs_[i] == name && names_[i] == name) return static_cast<int>(i);
        for (int i = 0; i < cols_ && i < static_cast<int>(names_.size()); ++i) {
            if (names_[static_cast<size_t>(i)] != name) continue;
            // Sized to the columns, with null for those not yet asked.
            askedAs_.resize(names_.size(), nullptr);
            askedAs_[static_cast<size_t>(i)] = name;
            return i;
        }
    }
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
}

// A NULL column gives an empty string, the same as ''. The text is fetched before its byte count,
// and the length comes from that count, so embedded NULs are kept.
std::string CppSQLite3Query::getStringField(const char* name) const
{
    int i = fieldIndex(name);
    const unsigned char* t = sqlite3_column_text(stmt_, i);
    if (!t) return std::string();
    return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
}

// The value is read through its text form: 42 gives 42, 3.7 gives 3, NULL gives 0, and values
// beyond int are clamped.
int CppSQLite3Query::getIntField(const char* name) const
{
    int i = fieldIndex(name);
    return static_cast<int>(parseLeadingInteger(sqlite3_column_text(stmt_, i), INT_MIN, INT_MAX));
}

int64_t CppSQLite3Query::getInt64Field(const char* name) const
{
    int i = fieldIndex(name);
    return parseLeadingInteger(sqlite3_column_text(stmt_, i), INT64_MIN, INT64_MAX);
}

// ---------------------------------------------------------------- database

CppSQLite3DB::CppSQLite3DB() : db_(nullptr), busyTimeoutMs_(kBusyTimeoutMs) {}

// Close errors are dropped; a connection still held by an unfinished query then stays open.
CppSQLite3DB::~CppSQLite3DB()
{
    try { close(); } catch (...) {}
}

void CppSQLite3DB::open(const char* path) { openWith(path, true); }

// Turns synchronous off, so commits do not wait for the disk.
void CppSQLite3DB::openUnsynced(const char* path) { openWith(path, false); }

// The path makes a UTF-8 to wide to UTF-8 round trip, so text that is not valid UTF-8 is refused
// before any earlier connection is closed. FULLMUTEX serialises use of the handle across threads.
// On failure SQLite may still return a handle, which is closed after its message is copied; a null
// handle is reported as out of memory.
void CppSQLite3DB::openWith(const char* path, bool synced)
{
    std::wstring wide;
    std::string utf8;
    const char* p = path ? path : "";
    if (!qm_platform::utf8ToWide(p, wide) || !qm_platform::wideToUtf8(wide, utf8)) {
        throw CppSQLite3Exception(SQLITE_CANTOPEN, "invalid path text");
    }
    if (db_) close();
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(utf8.c_str(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // The first statement waits for another connection's lock as every
    // later one does: a process still closing the file (the one that
    // restarted this program writes its log back under an exclusive lock)
    // would otherwise leave this one without its database.
    if (rc == SQLITE_OK) sqlite3_busy_timeout(handle, busyTimeoutMs_);
    if (rc == SQLITE_OK && !synced) {
        rc = sqlite3_exec(handle, "PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        // WAL lets readers go on while one writer writes, and the mode stays with the file.
        rc = sqlite3_exec(handle, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        std::string msg = handle ? sqlite3_errmsg(handle) : "out of memory";
        if (handle) sqlite3_close(handle);
        throw CppSQLite3Exception(rc, msg.c_str());
    }
    // Each open gets a fresh cache and a transaction depth of zero.
    db_ = handle;
    cache_ = std::make_shared<CppSQLite3StatementCache>(db_);
    transactionDepth_ = 0;
}

// SQLite refuses to close while statements are unfinalised. A query still holding one makes this
// throw, with db_ and cache_ left as they were, so close can be called again later.
void CppSQLite3DB::close()
{
    if (!db_) return;
    // Kept statements still held by a query are finalised when it ends; the
    // close below fails until then, as for any unfinished query.
    if (cache_) cache_->closeAll();
    if (sqlite3_close(db_) != SQLITE_OK) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unable to close database");
    }
    cache_.reset();
    db_ = nullptr;
}

void CppSQLite3DB::checkDB() const
{
    if (!db_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

// A one-off statement owned by the caller. The length -1 reads up to the NUL, and any text after
// the first statement is ignored.
sqlite3_stmt* CppSQLite3DB::compile(const char* sql)
{
    checkDB();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql ? sql : "", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        if (stmt) sqlite3_finalize(stmt);
        throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
    }
    return stmt;
}

// Only for uncached statements, which are finalised on failure. The message is copied first.
void CppSQLite3DB::bindValues(sqlite3_stmt* stmt, const SqlValues& values)
{
    int rc = bindAll(stmt, values);
    if (rc != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        throw CppSQLite3Exception(rc, msg.c_str());
    }
}

// Runs each statement of the text in turn. The values bind only to the first; any rows are stepped
// through and dropped. The result is SQLite's count for the most recent INSERT, UPDATE or DELETE
// run, so for "INSERT ...; UPDATE ..." it is the UPDATE's.
int CppSQLite3DB::execDML(const char* sql, const SqlValues& values)
{
    checkDB();
    const char* rest = sql ? sql : "";
    bool first = true;
    while (rest && *rest) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, rest, -1, &stmt, &tail);
        if (rc != SQLITE_OK) {
            if (stmt) sqlite3_finalize(stmt);
            throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
        }
        rest = tail;
        // The tail still moves on, so the loop ends at the end of the text.
        if (!stmt) continue; // blank text or a lone comment
        if (first && !values.empty()) bindValues(stmt, values);
        first = false;
        do {
            rc = sqlite3_step(stmt);
        } while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE) {
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_finalize(stmt);
            throw CppSQLite3Exception(rc, msg.c_str());
        }
        sqlite3_finalize(stmt);
    }
    return sqlite3_changes(db_);
}

// Steps once, so eof() is known at once and the first row is current before any nextRow.
CppSQLite3Query CppSQLite3DB::execQuery(const char* sql, const SqlValues& values)
{
    checkDB();
    sqlite3_stmt* stmt = compile(sql);
    if (!values.empty()) bindValues(stmt, values);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return CppSQLite3Query(db_, stmt, true);
    if (rc == SQLITE_ROW) return CppSQLite3Query(db_, stmt, false);
    // finalize returns the failed step's error code.
    rc = sqlite3_finalize(stmt);
    throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

// open sets db_ and cache_ together, so checkDB makes cache_ safe to use.
sqlite3_stmt* CppSQLite3DB::takeCached(const char* sql)
{
    checkDB();
    return cache_->take(sql);
}

// A binding failure skips the step and goes straight to the throw. The statement goes back to the
// cache on both paths; the change count is read before the hand-back.
int CppSQLite3DB::execCachedDML(const char* sql, const SqlValues& values)
{
    sqlite3_stmt* stmt = takeCached(sql);
    int rc = bindAll(stmt, values);
    if (rc == SQLITE_OK) {
        do {
            rc = sqlite3_step(stmt);
        } while (rc == SQLITE_ROW);
    }
    if (rc != SQLITE_DONE) {
        std::string msg = sqlite3_errmsg(db_);
        cache_->giveBack(stmt);
        throw CppSQLite3Exception(rc, msg.c_str());
    }
    int changes = sqlite3_changes(db_);
    cache_->giveBack(stmt);
    return changes;
}

namespace {

// Lets the connection's commits leave out the wait for the disk ("NORMAL"
// in WAL mode), outside a transaction (SQLite keeps the level inside one);
// gives the level that was set before, or -1 when it was left as it was.
int stopWaitingAtCommit(sqlite3* db)
{
    int level = -1;
    sqlite3_exec(
        db, "PRAGMA synchronous",
        [](void* out, int n, char** texts, char**) {
            if (n > 0 && texts[0]) *static_cast<int*>(out) = std::atoi(texts[0]);
            return 0;
        },
        &level, nullptr);
    if (level <= 1 || sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return -1;
    return level;
}

void restoreSyncLevel(sqlite3* db, int level)
{
    // -1 means nothing was changed, so nothing is restored.
    if (level < 0) return;
    const std::string back = "PRAGMA synchronous=" + std::to_string(level);
    sqlite3_exec(db, back.c_str(), nullptr, nullptr, nullptr);
}

// Gives the level stopWaitingAtCommit changed back when it goes.
struct SyncLevelBack {
    sqlite3* db;
    int level;
    // Restores in the destructor, so the level comes back on a throw too.
    ~SyncLevelBack() { restoreSyncLevel(db, level); }
};

}  // namespace

int CppSQLite3DB::execCachedDMLLazy(const char* sql, const SqlValues& values)
{
    checkDB();
    // Inside a transaction SQLite keeps the level, so no change is tried.
    if (inTransaction()) return execCachedDML(sql, values);
    // The connection's own level comes back whatever the statement does.
    const SyncLevelBack back{db_, stopWaitingAtCommit(db_)};
    return execCachedDML(sql, values);
}

bool CppSQLite3DB::checkpoint()
{
    checkDB();
    int logFrames = 0, written = 0;
    // TRUNCATE copies the whole log into the database and empties the log file. Any other result,
    // such as other connections keeping it from finishing, gives false.
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &written);
    return rc == SQLITE_OK;
}

CppSQLite3Query CppSQLite3DB::execCachedQuery(const char* sql, const SqlValues& values)
{
    sqlite3_stmt* stmt = takeCached(sql);
    int rc = bindAll(stmt, values);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    // The query gets the shared cache, so its finalize hands the statement back.
    if (rc == SQLITE_DONE) return CppSQLite3Query(db_, stmt, true, cache_);
    if (rc == SQLITE_ROW) return CppSQLite3Query(db_, stmt, false, cache_);
    std::string msg = sqlite3_errmsg(db_);
    cache_->giveBack(stmt);
    throw CppSQLite3Exception(rc, msg.c_str());
}

size_t CppSQLite3DB::cachedStatementCount() const
{
    // Zero when the connection is closed.
    return cache_ ? cache_->size() : 0;
}

bool CppSQLite3DB::inTransaction() const
{
    // Reads SQLite's own state, so a BEGIN run through plain execDML counts too.
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

int64_t CppSQLite3DB::lastRowId() const
{
    checkDB();
    return sqlite3_last_insert_rowid(db_);
}

// ---------------------------------------------------------------- transaction

CppSQLite3Transaction::CppSQLite3Transaction(CppSQLite3DB& db, bool commitWaits) : db_(db), level_(0)
{
    // Inside an open transaction, it starts a savepoint named by a serial that only grows per
    // connection. Otherwise BEGIN IMMEDIATE takes the write lock at once, so later writes in it do
    // not fail busy halfway. A lowered sync level is restored if BEGIN throws. level_ records this
    // transaction's depth.
    db_.checkDB();
    if (db_.inTransaction()) {
        savepoint_ = "qm_savepoint_" + std::to_string(++db_.savepointSerial_);
        db_.execDML(("SAVEPOINT " + savepoint_).c_str());
    } else {
        if (!commitWaits) ownSyncLevel_ = stopWaitingAtCommit(db_.db_);
        try {
            db_.execDML("BEGIN IMMEDIATE");
        } catch (...) {
            restoreSyncLevel(db_.db_, ownSyncLevel_);
            throw;
        }
    }
    level_ = ++db_.transactionDepth_;
}

CppSQLite3Transaction::~CppSQLite3Transaction()
{
    // An unfinished transaction rolls back when it goes.
    if (!active_) return;
    try { finish(false); } catch (...) {}
}

void CppSQLite3Transaction::commit() { finish(true); }



void CppSQLite3Transaction::rollback() { finish(false); }

// Only the innermost open transaction may end. With an outer level 1 and an inner level 2 at depth
// 2, the outer's commit throws until the inner ends. The outer's sync level comes back through
// SyncLevelBack after COMMIT or ROLLBACK. An inner rollback undoes its changes, but the savepoint
// stays open until RELEASE; an inner commit only releases it into the enclosing one.
void CppSQLite3Transaction::finish(bool keep)
{
    if (!active_) throw CppSQLite3Exception(CPPSQLITE_ERROR, "transaction already ended");
    if (level_ != db_.transactionDepth_) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "an inner transaction is still open");
    }
    // From here on the transaction is over whatever the outcome: a failed
    // COMMIT is followed by a rollback, so nothing stays half open.
    active_ = false;
    if (!db_.isOpen()) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
    --db_.transactionDepth_;
    if (savepoint_.empty()) {
        // The connection's own level comes back once the transaction is over.
        const SyncLevelBack back{db_.db_, ownSyncLevel_};
        ownSyncLevel_ = -1;
        if (!db_.inTransaction()) {
            // SQLite already rolled it back after an error.
            if (keep) throw CppSQLite3Exception(CPPSQLITE_ERROR, "transaction was rolled back");
            return;
        }
        if (!keep) {
            db_.execDML("ROLLBACK");
            return;
        }
        try {
            db_.execDML("COMMIT");
        } catch (...) {
            // The rollback is tried only when SQLite left the transaction open, and its own error
            // is dropped so the COMMIT's error is the one thrown.
            try { if (db_.inTransaction()) db_.execDML("ROLLBACK"); } catch (...) {}
            throw;
        }
        return;
    }
    if (!keep) db_.execDML(("ROLLBACK TO " + savepoint_).c_str());
    db_.execDML(("RELEASE " + savepoint_).c_str());
}

// ---------------------------------------------------------------- cache size

CppSQLite3CacheSize::CppSQLite3CacheSize(CppSQLite3DB& db, int kibibytes) : db_(db)
{
    try {
        CppSQLite3Query q = db_.execQuery("PRAGMA cache_size");
        if (!q.eof()) previous_ = std::to_string(q.getInt64Field("cache_size"));
        q.finalizeAndDestroy();
        // A negative size counts kibibytes, a positive one pages.
        if (!previous_.empty()) db_.execDML(("PRAGMA cache_size=" + std::to_string(-int64_t{kibibytes})).c_str());
    } catch (const CppSQLite3Exception&) {
        // An empty previous_ means there is nothing to restore.
        previous_.clear();
    }
}

CppSQLite3CacheSize::~CppSQLite3CacheSize()
{
    // The saved text, such as "-2000", is restored as it was, only while the connection is open.
    // Errors are dropped.
    if (previous_.empty() || !db_.isOpen()) return;
    try {
        db_.execDML(("PRAGMA cache_size=" + previous_).c_str());
    } catch (const CppSQLite3Exception&) {
    }
}

// ---------------------------------------------------------------- log hold

CppSQLite3LogHold::CppSQLite3LogHold(CppSQLite3DB& db, int maxLogPages) : db_(db)
{
    // Reads the log's checkpoint threshold in pages and sets it to maxLogPages. A value of 10000
    // lets the log grow to about 10000 pages before SQLite folds it back. If setting fails,
    // previous_ becomes -1 and nothing is restored.
    if (!db_.isOpen()) return;
    sqlite3_exec(
        db_.db_, "PRAGMA wal_autocheckpoint",
        [](void* out, int n, char** texts, char**) {
            if (n > 0 && texts[0]) *static_cast<int*>(out) = std::atoi(texts[0]);
            return 0;
        },
        &previous_, nullptr);
    if (previous_ >= 0 && sqlite3_wal_autocheckpoint(db_.db_, maxLogPages) != SQLITE_OK) previous_ = -1;
}

CppSQLite3LogHold::~CppSQLite3LogHold()
{
    (void)end();
}

// Works once: it restores the threshold, then runs a truncating checkpoint. Later calls, and the
// destructor's, return that first result.
bool CppSQLite3LogHold::end()
{
    if (ended_) return written_;
    ended_ = true;
    if (!db_.isOpen()) return false;
    if (previous_ >= 0) sqlite3_wal_autocheckpoint(db_.db_, previous_);
    written_ = db_.checkpoint();
    return written_;
}
