#include "sqlite/CppSQLite3.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <chrono>

namespace fs = std::filesystem;

namespace {

class SqliteWrapperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = qmtest::makeTempDir("qm_sqlite_");
        ASSERT_FALSE(dir_.empty());
        path_ = dir_ + "/w.db";
        db_.open(path_.c_str());
    }
    void TearDown() override
    {
        db_.close();
        fs::remove_all(dir_);
    }
    std::string dir_;
    std::string path_;
    CppSQLite3DB db_;
};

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
    struct Case { int code; const char* name; } cases[] = {
        {0, "SQLITE_OK"}, {1, "SQLITE_ERROR"}, {19, "SQLITE_CONSTRAINT"}, {25, "SQLITE_RANGE"},
        {26, "UNKNOWN_ERROR"}, {100, "SQLITE_ROW"}, {101, "SQLITE_DONE"}, {1000, "CPPSQLITE_ERROR"},
        {-1, "UNKNOWN_ERROR"}, {2067, "UNKNOWN_ERROR"}};
    for (const auto& c : cases) EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(c.code), c.name) << c.code;

    CppSQLite3Exception e(1000, "Database not open");
    CppSQLite3Exception copy = e;
    EXPECT_STREQ(copy.errorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
    EXPECT_STREQ(CppSQLite3Exception(5, nullptr).errorMessage(), "SQLITE_BUSY[5]: ");
}

TEST(SqliteDB, ClosedConnectionRaisesDatabaseNotOpen)
{
    CppSQLite3DB db;
    std::string msg;
    EXPECT_EQ(codeOf([&] { db.execDML("SELECT 1"); }, &msg), 1000);
    EXPECT_EQ(msg, "CPPSQLITE_ERROR[1000]: Database not open");
    EXPECT_EQ(codeOf([&] { db.execQuery("SELECT 1"); }), 1000);
    EXPECT_NO_THROW(db.close());
}

TEST_F(SqliteWrapperTest, OpenUsesWalAndBusyTimeout)
{
    CppSQLite3Query q = db_.execQuery("PRAGMA journal_mode");
    EXPECT_EQ(q.getStringField("journal_mode"), "wal");
    q = db_.execQuery("PRAGMA busy_timeout");
    EXPECT_EQ(q.getIntField("timeout"), 60000);
}

// A process that still holds the file (one ending while the program
// restarts, whose close writes the log back under an exclusive lock) is
// waited for: the open's first statement already waits as long as any
// other, rather than failing at once and leaving the program without its
// database.
TEST_F(SqliteWrapperTest, OpenWaitsForAConnectionThatHoldsTheFile)
{
    db_.close();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_close(holder);
    });
    CppSQLite3DB other;
    std::string msg;
    EXPECT_EQ(codeOf([&] { other.open(path_.c_str()); }, &msg), 0) << msg;
    release.join();
    ASSERT_TRUE(other.isOpen());
    EXPECT_EQ(other.execQuery("SELECT x FROM t").getIntField("x"), 1);
    EXPECT_EQ(other.execQuery("PRAGMA journal_mode").getStringField("journal_mode"), "wal");
}

TEST_F(SqliteWrapperTest, OpenFailureRaisesWithSqliteCode)
{
    CppSQLite3DB other;
    std::string bad = dir_ + "/missing/dir/x.db";
    EXPECT_EQ(codeOf([&] { other.open(bad.c_str()); }), 14); // SQLITE_CANTOPEN
    EXPECT_FALSE(other.isOpen());
}

TEST_F(SqliteWrapperTest, ExecDmlRunsSeveralStatementsAndCountsLast)
{
    int n = db_.execDML("CREATE TABLE t(a, b); INSERT INTO t VALUES(1, 'x'); INSERT INTO t VALUES(2, 'y');"
                        "UPDATE t SET b = 'z'");
    EXPECT_EQ(n, 2);
    // A failing statement stops the text; earlier ones stay done.
    std::string msg;
    EXPECT_EQ(codeOf([&] { db_.execDML("INSERT INTO t VALUES(3, 'w'); INSERT INTO nosuch VALUES(1); "
                                       "INSERT INTO t VALUES(4, 'v')"); }, &msg), 1);
    EXPECT_EQ(msg.rfind("SQLITE_ERROR[1]: no such table: nosuch", 0), 0u) << msg;
    CppSQLite3Query q = db_.execQuery("SELECT COUNT(1) AS c FROM t");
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
    EXPECT_EQ(codeOf([&] { q.fieldIndex("name"); }, &msg), 1000);
    EXPECT_EQ(msg, "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    EXPECT_EQ(codeOf([&] { q.fieldIndex(nullptr); }), 1000);
    EXPECT_EQ(q.fieldIndex("Name"), 0);
    // Names read for one statement never answer for the next one.
    CppSQLite3Query other = db_.execQuery("SELECT 5 AS other, Name FROM t");
    q = other;
    EXPECT_EQ(q.fieldIndex("other"), 0);
    EXPECT_EQ(q.getStringField("Name"), "a");
    // A name asked for again from the same place that now holds another
    // text finds that text's column, or none.
    char asked[8] = "Name";
    EXPECT_EQ(q.fieldIndex(asked), 1);
    std::snprintf(asked, sizeof asked, "other");
    EXPECT_EQ(q.fieldIndex(asked), 0);
    std::snprintf(asked, sizeof asked, "Nam");
    EXPECT_EQ(codeOf([&] { q.fieldIndex(asked); }), 1000);
    std::snprintf(asked, sizeof asked, "Name");
    EXPECT_EQ(q.fieldIndex(asked), 1);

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
    b = a;
    EXPECT_EQ(codeOf([&] { a.eof(); }), 1000); // source has no statement any more
    EXPECT_EQ(b.getIntField("a"), 1);
    b.nextRow();
    EXPECT_EQ(b.getIntField("a"), 2);
    // Reassigning b finalises its old statement; the database can then be
    // closed, which fails while any statement is left unfinalised.
    CppSQLite3Query c = db_.execQuery("SELECT a FROM t");
    b = c;
    b.finalizeAndDestroy();
    EXPECT_NO_THROW(db_.close());
}

// A path that is not UTF-8 is refused before SQLite sees it: no file is
// made under a mangled name; a non-ASCII path opens as it is.
TEST_F(SqliteWrapperTest, OpenTakesUtf8PathsAndRefusesMalformedOnes)
{
    for (const char* bad : {"\xC3", "\xE4\xB8", "\xFF", "\xC0\x80", "\xED\xA0\x80"}) {
        CppSQLite3DB other;
        const std::string path = dir_ + "/bad" + bad + ".db";
        EXPECT_EQ(codeOf([&] { other.open(path.c_str()); }), 14) << path;  // SQLITE_CANTOPEN
        EXPECT_FALSE(other.isOpen());
    }
    CppSQLite3DB named;
    const std::string good = dir_ + "/d\xC3\xA9j\xC3\xA0 \xE4\xB8\xAD \xF0\x9F\x98\x80.db";
    named.open(good.c_str());
    EXPECT_TRUE(named.isOpen());
    named.close();
    EXPECT_TRUE(fs::exists(good));
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_NE(entry.path().filename().string().rfind("bad", 0), 0u) << entry.path();
}

TEST_F(SqliteWrapperTest, KeptStatementsAreReusedAndStartClean)
{
    db_.execDML("CREATE TABLE t(a, b)");
    const char* insert = "INSERT INTO t(a, b) VALUES(?, ?)";
    EXPECT_EQ(db_.execCachedDML(insert, {1, "one"}), 1);
    // Fewer values than places: the place left over is NULL, not "one".
    EXPECT_EQ(db_.execCachedDML(insert, {2}), 1);
    EXPECT_EQ(db_.execCachedDML(insert, {3, "three"}), 1);
    EXPECT_EQ(db_.cachedStatementCount(), 1u);
    CppSQLite3Query nulls = db_.execQuery("SELECT count(*) AS n FROM t WHERE b IS NULL");
    EXPECT_EQ(nulls.getIntField("n"), 1);
    nulls.finalize();

    // A query read only halfway starts from its first row on the next use.
    const char* select = "SELECT a FROM t WHERE a >= ? ORDER BY a";
    {
        CppSQLite3Query q = db_.execCachedQuery(select, {1});
        EXPECT_EQ(q.getIntField("a"), 1);
    }
    CppSQLite3Query outer = db_.execCachedQuery(select, {2});
    EXPECT_EQ(outer.getIntField("a"), 2);
    // The same text while `outer` still holds the kept statement.
    CppSQLite3Query inner = db_.execCachedQuery(select, {1});
    EXPECT_EQ(inner.getIntField("a"), 1);
    outer.nextRow();
    EXPECT_EQ(outer.getIntField("a"), 3);
    inner.finalize();
    EXPECT_EQ(db_.cachedStatementCount(), 2u);

    // close() finalises every kept statement; one still held by a query is
    // finalised when the query ends, and close() works from then on.
    EXPECT_EQ(codeOf([&] { db_.close(); }), CPPSQLITE_ERROR);
    outer.finalize();
    EXPECT_NO_THROW(db_.close());
    db_.open(path_.c_str());
    EXPECT_EQ(db_.cachedStatementCount(), 0u);
    EXPECT_EQ(db_.execCachedQuery("SELECT count(*) AS n FROM t").getIntField("n"), 3);
}

TEST_F(SqliteWrapperTest, KeptStatementErrorsLeaveItUsable)
{
    db_.execDML("CREATE TABLE t(a UNIQUE)");
    struct Case { const char* sql; SqlValues values; int code; } cases[] = {
        {"INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)", {}, CPPSQLITE_ERROR},
        {"   ", {}, CPPSQLITE_ERROR},
        {"INSERT INTO nowhere VALUES(1)", {}, 1},
        {"INSERT INTO t VALUES(?)", {1, 2}, 25},  // more values than places
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf([&] { db_.execCachedDML(c.sql, c.values); }), c.code) << c.sql;
        EXPECT_EQ(codeOf([&] { db_.execCachedQuery(c.sql, c.values); }), c.code) << c.sql;
    }
    const char* insert = "INSERT INTO t VALUES(?)";
    EXPECT_EQ(db_.execCachedDML(insert, {7}), 1);
    EXPECT_EQ(codeOf([&] { db_.execCachedDML(insert, {7}); }), 19);  // constraint
    EXPECT_EQ(db_.execCachedDML(insert, {8}), 1);
    EXPECT_EQ(db_.execQuery("SELECT count(*) AS n FROM t").getIntField("n"), 2);
}

TEST_F(SqliteWrapperTest, TransactionsCommitRollBackAndNest)
{
    db_.execDML("CREATE TABLE t(a)");
    auto count = [&] { return db_.execQuery("SELECT count(*) AS n FROM t").getIntField("n"); };
    CppSQLite3DB other;
    other.open(path_.c_str());
    auto seenByOther = [&] { return other.execQuery("SELECT count(*) AS n FROM t").getIntField("n"); };
    {
        CppSQLite3Transaction tx(db_);
        EXPECT_FALSE(tx.nested());
        EXPECT_TRUE(db_.inTransaction());
        db_.execCachedDML("INSERT INTO t VALUES(?)", {1});
        EXPECT_EQ(seenByOther(), 0);
        tx.commit();
        EXPECT_EQ(codeOf([&] { tx.commit(); }), CPPSQLITE_ERROR);
    }
    EXPECT_FALSE(db_.inTransaction());
    EXPECT_EQ(seenByOther(), 1);
    {
        CppSQLite3Transaction tx(db_);
        db_.execDML("INSERT INTO t VALUES(2)");
    }  // left without commit: rolled back
    EXPECT_EQ(count(), 1);
    {
        CppSQLite3Transaction outer(db_);
        db_.execDML("INSERT INTO t VALUES(3)");
        {
            CppSQLite3Transaction inner(db_);
            EXPECT_TRUE(inner.nested());
            db_.execDML("INSERT INTO t VALUES(4)");
            EXPECT_EQ(codeOf([&] { outer.commit(); }), CPPSQLITE_ERROR);  // inner still open
            inner.rollback();
        }
        EXPECT_EQ(count(), 2);
        {
            CppSQLite3Transaction inner(db_);
            db_.execDML("INSERT INTO t VALUES(5)");
            inner.commit();
        }
        EXPECT_TRUE(db_.inTransaction());
        outer.rollback();  // takes the committed inner one with it
    }
    EXPECT_EQ(count(), 1);
    {
        CppSQLite3Transaction outer(db_);
        {
            CppSQLite3Transaction inner(db_);
            db_.execDML("INSERT INTO t VALUES(6)");
            inner.commit();
        }
        outer.commit();
    }
    EXPECT_EQ(seenByOther(), 2);
    other.close();
}

namespace {

// Counts the waits for the disk (xSync) of every file opened while it is the
// default file layer: the files stay SQLite's own (the database, its journal
// and its log each have their own methods), with their sync counted on the
// way through.
class SyncCounter {
public:
    SyncCounter()
    {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "qm_sync_counter";
        vfs_.xOpen = &SyncCounter::open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~SyncCounter()
    {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    static int count() { return syncs_; }

private:
    struct Kind {  // zero at first, as every static object
        const sqlite3_io_methods* original;
        sqlite3_io_methods counted;
    };
    static int sync(sqlite3_file* f, int flags)
    {
        ++syncs_;
        for (const Kind& k : kinds_)
            if (f->pMethods == &k.counted) return k.original->xSync(f, flags);
        return SQLITE_IOERR_FSYNC;
    }
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        const int rc = real_->xOpen(real_, name, file, flags, outFlags);
        if (rc != SQLITE_OK || !file->pMethods) return rc;
        for (Kind& k : kinds_) {
            if (!k.original) {
                k.original = file->pMethods;
                k.counted = *file->pMethods;
                k.counted.xSync = &SyncCounter::sync;
            }
            if (k.original == file->pMethods) {
                file->pMethods = &k.counted;
                break;
            }
        }
        return rc;
    }
    static inline sqlite3_vfs* real_ = nullptr;
    static inline Kind kinds_[8];
    static inline std::atomic<int> syncs_{0};
    sqlite3_vfs vfs_{};
};

} // namespace

// Two connections to a new file while the waits for the disk are counted:
// `db` writes, `other` reads what was committed.
class SqliteSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = qmtest::makeTempDir("qm_sqlite_");
        ASSERT_FALSE(dir_.empty());
        path_ = dir_ + "/synced.db";
        counter_ = std::make_unique<SyncCounter>();
        db.open(path_.c_str());
        other.open(path_.c_str());
    }
    void TearDown() override
    {
        other.close();
        db.close();
        counter_.reset();
        fs::remove_all(dir_);
    }
    int seenByOther() { return other.execQuery("SELECT count(*) AS n FROM t").getIntField("n"); }
    int level() { return db.execQuery("PRAGMA synchronous").getIntField("synchronous"); }

    std::string dir_, path_;
    std::unique_ptr<SyncCounter> counter_;
    CppSQLite3DB db, other;
};

TEST_F(SqliteSyncTest, LazyCommitsWithoutWaitingForTheDiskAndOnlyThatStatement)
{
    db.execDML("CREATE TABLE t(a PRIMARY KEY)");
    const int full = level();
    ASSERT_EQ(full, 2);

    int before = SyncCounter::count();
    EXPECT_EQ(db.execCachedDMLLazy("INSERT INTO t VALUES(?)", {1}), 1);
    EXPECT_EQ(SyncCounter::count(), before);  // committed, not waited for
    EXPECT_EQ(seenByOther(), 1);
    EXPECT_EQ(level(), full);

    // Every other commit still waits for the disk.
    before = SyncCounter::count();
    db.execDML("INSERT INTO t VALUES(2)");
    EXPECT_GT(SyncCounter::count(), before);

    // A failing statement leaves the connection's level as it was.
    EXPECT_EQ(codeOf([&] { db.execCachedDMLLazy("INSERT INTO t VALUES(?)", {1}); }), 19);
    EXPECT_EQ(level(), full);

    // Inside a transaction it belongs to the transaction.
    {
        CppSQLite3Transaction tx(db);
        db.execCachedDMLLazy("INSERT INTO t VALUES(?)", {3});
        tx.rollback();
    }
    EXPECT_EQ(seenByOther(), 2);
}

TEST_F(SqliteWrapperTest, CacheSizeIsRaisedForAStretchAndGivenBack)
{
    auto size = [&] { return db_.execQuery("PRAGMA cache_size").getInt64Field("cache_size"); };
    const int64_t fresh = size();
    db_.execDML("PRAGMA cache_size=500");  // in pages: it comes back in the same form
    {
        CppSQLite3CacheSize outer(db_, 65536);
        EXPECT_EQ(size(), -65536);
        {
            CppSQLite3CacheSize inner(db_, 1024);
            EXPECT_EQ(size(), -1024);
        }
        EXPECT_EQ(size(), -65536);
    }
    EXPECT_EQ(size(), 500);

    // A connection that closes meanwhile, or was never open, is left alone.
    {
        CppSQLite3CacheSize raised(db_, 4096);
        db_.close();
    }
    CppSQLite3DB closed;
    EXPECT_NO_THROW({ CppSQLite3CacheSize none(closed, 4096); });
    db_.open(path_.c_str());
    EXPECT_EQ(size(), fresh);
}

// Commits made while the log's write-back is deferred neither wait for the
// disk nor write the log back, however long it grows; the end writes it
// back whole, waiting for the disk, and gives the connection its own
// setting again.
TEST_F(SqliteSyncTest, HeldLogCommitsWaitForTheDiskOnceAtItsEnd)
{
    db.execDML("CREATE TABLE t(a PRIMARY KEY, b)");
    auto autoWriteBack = [&] { return db.execQuery("PRAGMA wal_autocheckpoint").getIntField("wal_autocheckpoint"); };
    auto logBytes = [&] {
        std::error_code ec;
        const auto size = fs::file_size(path_ + "-wal", ec);
        return ec ? std::uintmax_t{0} : size;
    };
    const int ownWriteBack = autoWriteBack();
    const std::string row(3000, 'x');  // about a page a row
    int a = 0;
    auto fill = [&](bool wait) {
        CppSQLite3Transaction tx(db, wait);
        for (int i = 0; i < 600; ++i) db.execDML("INSERT INTO t VALUES(?, ?)", {a++, row});
        tx.commit();
    };
    {
        CppSQLite3LogHold hold(db, 100000);
        EXPECT_EQ(autoWriteBack(), 100000);
        const int before = SyncCounter::count();
        for (int round = 0; round < 3; ++round) fill(false);
        EXPECT_EQ(SyncCounter::count(), before) << "a commit or a write-back waited for the disk";
        EXPECT_EQ(level(), 2);
        EXPECT_EQ(seenByOther(), 1800);
        {
            // Given up, or left open: the level comes back too.
            CppSQLite3Transaction tx(db, false);
            db.execDML("INSERT INTO t VALUES(?, ?)", {-1, row});
        }
        EXPECT_EQ(level(), 2);
        // Past the connection's own write-back point: none ran.
        EXPECT_GT(logBytes(), static_cast<std::uintmax_t>(ownWriteBack) * 4096);

        EXPECT_TRUE(hold.end());
        EXPECT_GT(SyncCounter::count(), before);
        EXPECT_EQ(logBytes(), 0u) << "the log was not written back whole";
        EXPECT_EQ(autoWriteBack(), ownWriteBack);
        EXPECT_TRUE(hold.end()) << "a second end gives the first one's answer";
    }
    EXPECT_EQ(autoWriteBack(), ownWriteBack);
    // A commit that waits still does.
    const int before = SyncCounter::count();
    fill(true);
    EXPECT_GT(SyncCounter::count(), before);
    EXPECT_EQ(seenByOther(), 2400);
    // A connection never open is left alone, and its end writes nothing back.
    CppSQLite3DB closed;
    CppSQLite3LogHold none(closed, 10);
    EXPECT_FALSE(none.end());
}
