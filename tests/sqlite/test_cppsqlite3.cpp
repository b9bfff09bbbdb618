/*
 * Tests the CppSQLite3 wrapper against real database files: exception codes and message text,
 * opening and its settings, running several statements in one text, bound parameters, how the
 * field getters parse column text, query ownership on assignment, and the UTF-8 conversion
 * helpers. The fixture gives each test its own temporary directory and open connection. codeOf
 * turns a thrown CppSQLite3Exception into its error code so a test can compare it with a number.
 */
#include "sqlite/CppSQLite3.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Per-test fixture: SetUp opens a fresh database file in a new temporary directory, and TearDown
// closes it and removes the directory with every file in it.
class SqliteWrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qm_sqlite_XXXXXX";
        // mkdtemp replaces the trailing X's of tmpl in place and creates that directory, so tests
        // never share a database file.
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/w.db";
        db_.open(path_.c_str());
    }
    void TearDown() override
    {
        // Closing comes first so that the connection no longer uses the files the next line
        // deletes.
        db_.close();
        fs::remove_all(dir_);
    }
    std::string dir_;
    std::string path_;
    CppSQLite3DB db_;
};

// Runs f and returns the error code of any CppSQLite3Exception it throws, or 0 if it returns
// normally; msg is written only when something was thrown, and other exception types pass through.
int codeOf(const std::function<void()>& f, std::string* msg = nullptr)
{
    try {
        f();
    } catch (const CppSQLite3Exception& e) {
        if (msg) *msg = e.errorMessage();
        return e.errorCode();
    }
    return 0;
}

} // namespace

TEST(SqliteException, CodeNamesAndMessageFormat)
{
    // Each code is paired with the name errorCodeAsString must give; 26, -1 and 2067 have no name
    // of their own and map to UNKNOWN_ERROR, while 1000 is the wrapper's own code.
    struct Case { int code; const char* name; } cases[] = {
        {0, "SQLITE_OK"}, {1, "SQLITE_ERROR"}, {19, "SQLITE_CONSTRAINT"}, {25, "SQLITE_RANGE"},
        {26, "UNKNOWN_ERROR"}, {100, "SQLITE_ROW"}, {101, "SQLITE_DONE"}, {1000, "CPPSQLITE_ERROR"},
        {-1, "UNKNOWN_ERROR"}, {2067, "UNKNOWN_ERROR"}};
    for (const auto& c : cases) EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(c.code), c.name) << c.code;

    CppSQLite3Exception e(1000, "Database not open");
    // Copying keeps the built message, which has the form NAME[code]: text.
    CppSQLite3Exception copy = e;
    EXPECT_STREQ(copy.errorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
    // A null message still gives the name and code, followed by nothing after the colon.
    EXPECT_STREQ(CppSQLite3Exception(5, nullptr).errorMessage(), "SQLITE_BUSY[5]: ");
}

TEST(SqliteDB, ClosedConnectionRaisesDatabaseNotOpen)
{
    CppSQLite3DB db;
    std::string msg;
    // A connection that was never opened refuses work with code 1000 rather than handing the call
    // to SQLite.
    EXPECT_EQ(codeOf([&] { db.execDML("SELECT 1"); }, &msg), 1000);
    EXPECT_EQ(msg, "CPPSQLITE_ERROR[1000]: Database not open");
    EXPECT_EQ(codeOf([&] { db.execQuery("SELECT 1"); }), 1000);
    // Closing a connection that was never opened does not throw.
    EXPECT_NO_THROW(db.close());
}

TEST_F(SqliteWrapperTest, OpenUsesWalAndBusyTimeout)
{
    CppSQLite3Query q = db_.execQuery("PRAGMA journal_mode");
    EXPECT_EQ(q.getStringField("journal_mode"), "wal");
    q = db_.execQuery("PRAGMA busy_timeout");
    // SQLite reports busy_timeout in milliseconds, in a column named timeout, so 60000 is a
    // 60-second wait.
    EXPECT_EQ(q.getIntField("timeout"), 60000);
}

TEST_F(SqliteWrapperTest, OpenFailureRaisesWithSqliteCode)
{
    CppSQLite3DB other;
    std::string bad = dir_ + "/missing/dir/x.db";
    // The parent directories do not exist, so the open fails and the connection stays closed.
    EXPECT_EQ(codeOf([&] { other.open(bad.c_str()); }), 14); // SQLITE_CANTOPEN
    EXPECT_FALSE(other.isOpen());
}

TEST_F(SqliteWrapperTest, ExecDmlRunsSeveralStatementsAndCountsLast)
{
    int n = db_.execDML("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 'x'); INSERT INTO t VALUES(2, 'y');"
                        "UPDATE t SET b = 'z'");
    // Only the last statement's change count is returned: the UPDATE touched both rows, hence 2.
    EXPECT_EQ(n, 2);
    // A failing statement stops the text; earlier ones stay done.
    std::string msg;
    EXPECT_EQ(codeOf([&] { db_.execDML("INSERT INTO t VALUES(3, 'w'); INSERT INTO nosuch VALUES(1); "
                                       "INSERT INTO t VALUES(4, 'v')"); }, &msg), 1);
    // rfind with position 0 is a starts-with test on the message.
    EXPECT_EQ(msg.rfind("SQLITE_ERROR[1]: no such table: nosuch", 0), 0u) << msg;
    CppSQLite3Query q = db_.execQuery("SELECT COUNT(1) AS c FROM t");
    // Rows 1 and 2 plus row 3 from the failed text give 3; row 4 came after the failing statement
    // and never ran.
    EXPECT_EQ(q.getIntField("c"), 3);
}

TEST_F(SqliteWrapperTest, SyntaxErrorCarriesSqliteText)
{
    std::string msg;
    EXPECT_EQ(codeOf([&] { db_.execDML("CREAT TABLE x(a)"); }, &msg), 1);
    EXPECT_NE(msg.find("SQLITE_ERROR[1]: near \"CREAT\""), std::string::npos) << msg;
}

TEST_F(SqliteWrapperTest, BoundValuesAreNeverSql)
{
    db_.execDML("CREATE TABLE t(name TEXT, n INTEGER)");
    const std::string evil = "x'); DROP TABLE t; --\\\"";
    // Both the text and a 64-bit number (1 << 40 does not fit in an int) are bound as parameters;
    // the text holds quotes and a statement separator, and it must come back unchanged.
    EXPECT_EQ(db_.execDML("INSERT INTO t(name, n) VALUES(?, ?)", {evil, int64_t(1) << 40}), 1);
    CppSQLite3Query q = db_.execQuery("SELECT name, n FROM t WHERE name = ?", {evil});
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.getStringField("name"), evil);
    EXPECT_EQ(q.getInt64Field("n"), int64_t(1) << 40);
    q.nextRow();
    EXPECT_TRUE(q.eof());
}

TEST_F(SqliteWrapperTest, FieldGettersParseColumnText)
{
    db_.execDML("CREATE TABLE t(v)");
    // Each case is one stored value and what the three getters must read from it. The integer
    // getters parse leading whitespace, a sign and digits, and stop at the first other character,
    // so '12abc' gives 12 and 'abc' gives 0. Out-of-range values clamp: 3000000000 is above
    // INT_MAX (2147483647), so getIntField gives INT_MAX while getInt64Field keeps the value, and
    // the twenty-digit text clamps at both limits. NULL reads as 0 and empty text.
    struct Case { const char* sqlValue; int asInt; int64_t asInt64; const char* asText; } cases[] = {
        {"NULL", 0, 0, ""},
        {"'12abc'", 12, 12, "12abc"},
        {"'  -7x'", -7, -7, "  -7x"},
        {"'abc'", 0, 0, "abc"},
        {"3000000000", INT_MAX, 3000000000LL, "3000000000"},
        {"-3000000000", INT_MIN, -3000000000LL, "-3000000000"},
        {"'99999999999999999999'", INT_MAX, INT64_MAX, "99999999999999999999"},
        {"'-99999999999999999999'", INT_MIN, INT64_MIN, "-99999999999999999999"},
        {"4102444800", INT_MAX, 4102444800LL, "4102444800"},
    };
    for (const auto& c : cases) {
        // The table is cleared each round so the one-row SELECT sees only the current case.
        db_.execDML("DELETE FROM t");
        db_.execDML((std::string("INSERT INTO t VALUES(") + c.sqlValue + ")").c_str());
        CppSQLite3Query q = db_.execQuery("SELECT v FROM t");
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.getIntField("v"), c.asInt) << c.sqlValue;
        EXPECT_EQ(q.getInt64Field("v"), c.asInt64) << c.sqlValue;
        EXPECT_EQ(q.getStringField("v"), c.asText) << c.sqlValue;
    }
}

TEST_F(SqliteWrapperTest, FieldIndexIsCaseSensitiveAndQueriesNeedStatement)
{
    db_.execDML("CREATE TABLE t(Name)");
    db_.execDML("INSERT INTO t VALUES('a')");
    CppSQLite3Query q = db_.execQuery("SELECT Name FROM t");
    std::string msg;
    // Field names match case-sensitively: the column is Name, so name is refused with code 1000.
    EXPECT_EQ(codeOf([&] { q.fieldIndex("name"); }, &msg), 1000);
    EXPECT_EQ(msg, "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    EXPECT_EQ(codeOf([&] { q.fieldIndex(nullptr); }), 1000);
    EXPECT_EQ(q.fieldIndex("Name"), 0);

    // A default-constructed query has no statement, and every call that needs one raises 1000.
    CppSQLite3Query empty;
    EXPECT_EQ(codeOf([&] { empty.eof(); }, &msg), 1000);
    EXPECT_EQ(msg, "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    EXPECT_EQ(codeOf([&] { empty.nextRow(); }), 1000);
}

TEST_F(SqliteWrapperTest, NoRowQueryIsAtEnd)
{
    db_.execDML("CREATE TABLE t(a)");
    CppSQLite3Query q = db_.execQuery("SELECT a FROM t WHERE a = ?", {1});
    EXPECT_TRUE(q.eof());
}

TEST_F(SqliteWrapperTest, AssignmentTransfersStatementOnce)
{
    db_.execDML("CREATE TABLE t(a); INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)");
    CppSQLite3Query a = db_.execQuery("SELECT a FROM t ORDER BY a");
    CppSQLite3Query b;
    // Assignment moves the statement: a is left empty, and b continues from a's first row.
    b = a;
    EXPECT_EQ(codeOf([&] { a.eof(); }), 1000); // source has no statement any more
    EXPECT_EQ(b.getIntField("a"), 1);
    b.nextRow();
    EXPECT_EQ(b.getIntField("a"), 2);
    // Reassigning b finalises its old statement; the database can then be
    // closed, which fails while any statement is left unfinalised.
    CppSQLite3Query c = db_.execQuery("SELECT a FROM t");
    // Reassigning b finalises the statement b held and takes c's, leaving c empty.
    b = c;
    // This releases the last open statement, which close needs.
    b.finalizeAndDestroy();
    EXPECT_NO_THROW(db_.close());
}

TEST(SqliteText, Utf8RoundTripAndRejectsMalformed)
{
    std::wstring w;
    std::string back;
    // The input mixes one-, two-, three- and four-byte UTF-8 sequences, so the four-byte character
    // checks the path that goes past 16 bits.
    ASSERT_TRUE(mbcsToUnicode("d\xC3\xA9j\xC3\xA0 \xE4\xB8\xAD \xF0\x9F\x98\x80", w));
    EXPECT_EQ(w, L"d\u00e9j\u00e0 \u4e2d \U0001F600");
    ASSERT_TRUE(unicodeToUtf8(w, back));
    EXPECT_EQ(back, "d\xC3\xA9j\xC3\xA0 \xE4\xB8\xAD \xF0\x9F\x98\x80");
    // Each input is malformed, either cut off in the middle of a sequence or using a byte pattern
    // UTF-8 does not allow, and each must be refused.
    for (const char* bad : {"\xC3", "\xE4\xB8", "\xFF", "\xC0\x80", "\xED\xA0\x80"}) {
        EXPECT_FALSE(mbcsToUnicode(bad, w)) << bad;
    }
}
