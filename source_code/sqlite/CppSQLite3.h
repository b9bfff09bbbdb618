// Thin C++ wrapper over the SQLite C interface: one connection, one cursor,
// one exception type. Every SQLite error becomes a CppSQLite3Exception.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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
    bool fieldIsNull(const char* name) const;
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
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Runs a statement text that returns no rows; several statements
    // separated by semicolons run in order (values go to a text that holds
    // one statement). Returns the rows changed by the last statement.
    int execDML(const char* sql, const SqlValues& values = {});
    CppSQLite3Query execQuery(const char* sql, const SqlValues& values = {});
    sqlite3_stmt* compile(const char* sql);

    int64_t lastRowId() const;
    int busyTimeout() const { return busyTimeoutMs_; }

private:
    void checkDB() const;
    void bindValues(sqlite3_stmt* stmt, const SqlValues& values);

    sqlite3* db_;
    int busyTimeoutMs_;
};

// Path conversions of the wrapper: narrow file-function text (UTF-8 here) to
// wide text, and wide text to UTF-8. Both return an empty optional-like
// result (false) on malformed input.
bool mbcsToUnicode(const std::string& in, std::wstring& out);
bool unicodeToUtf8(const std::wstring& in, std::string& out);
