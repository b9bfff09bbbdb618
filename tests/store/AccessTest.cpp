/*
 * Checks that the store reports failures instead of throwing. DBHelper's static exec helpers turn
 * wrapper exceptions into return codes and optional messages. A DBHelper whose main database
 * cannot be opened still answers every call with a failure or an empty result. An unopenable
 * transfer database is not kept in deviceDBs.
 */
#include "StoreFixture.h"
#include "support/TempDir.h"

using namespace storetest;

TEST(StoreAccess, ExecReturnsCodesAndMessagesNeverRaises)
{
    CppSQLite3DB closed;
    std::string msg;
    // The static helper catches the wrapper's exception and returns its code, here 1000 for a
    // closed connection, putting the text into msg.
    EXPECT_EQ(DBHelper::execDML(closed, "SELECT 1", {}, &msg), 1000);
    EXPECT_EQ(msg, "CPPSQLITE_ERROR[1000]: Database not open");

    const std::string dir = qmtest::makeTempDir("qm_store_");
    ASSERT_FALSE(dir.empty());
    CppSQLite3DB db;
    db.open((dir + "/a.db").c_str());
    EXPECT_EQ(DBHelper::execDML(db, "CREATE TABLE t(a)"), 0);
    // Success is 0, including when the text holds several statements.
    EXPECT_EQ(DBHelper::execDML(db, "INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)"), 0);
    EXPECT_EQ(DBHelper::execDML(db, "INSRT INTO t VALUES(1)", {}, &msg), 1);
    EXPECT_EQ(msg.rfind("SQLITE_ERROR[1]: ", 0), 0u) << msg;

    int changes = -1;
    // changes receives the number of rows changed by the last statement; both rows were updated.
    EXPECT_EQ(DBHelper::execDMLChanges(db, "UPDATE t SET a = a + 1", {}, &changes), 0);
    EXPECT_EQ(changes, 2);

    // A failed query leaves the caller's query as it was.
    CppSQLite3Query q;
    ASSERT_EQ(DBHelper::execQuery(db, "SELECT a FROM t ORDER BY a", {}, q), 0);
    // After the UPDATE the rows hold 2 and 3. The failing query must not replace q, so q still
    // stands on its first row, 2.
    EXPECT_EQ(DBHelper::execQuery(db, "SELECT nosuch FROM t", {}, q, &msg), 1);
    EXPECT_EQ(q.getIntField("a"), 2);
    q.finalizeAndDestroy();
    // The bound 100 is above every row, so the result is empty and eof is true from the start.
    ASSERT_EQ(DBHelper::execQuery(db, "SELECT a FROM t WHERE a > ?", {100}, q), 0);
    EXPECT_TRUE(q.eof());
    q.finalizeAndDestroy();
    db.close();
    std::filesystem::remove_all(dir);
}

TEST(StoreAccess, UnopenableMainDatabaseLeavesAWorkingStore)
{
    const std::string dir = qmtest::makeTempDir("qm_store_");
    ASSERT_FALSE(dir.empty());
    // The data folder is a plain file: nothing can be opened below it.
    const std::filesystem::path root = std::filesystem::path(dir) / "blocked";
    // Writing a file named blocked makes every path below it impossible to create.
    std::ofstream(root) << "x";
    DBHelper store{root};
    EXPECT_FALSE(store.isMainDBOpen());
    EXPECT_FALSE(store.createMainTables());
    // The database cannot be read, so this value comes from the getter's default.
    EXPECT_TRUE(store.isLabelMode()); // the getter's default
    EXPECT_FALSE(store.recordLoginAttempt("13800000000"));
    UserInfo u;
    EXPECT_FALSE(store.getLastLoginUser(&u));
    EXPECT_TRUE(store.getBackupIds("vkh0001").empty());
    // A transfer database that cannot be opened: failures, not crashes, and
    // nothing cached (the next call tries again).
    EXPECT_FALSE(store.getDeviceDB("vkh0001")->db.isOpen());
    EXPECT_EQ(store.countUnfinishedUploads("vkh0001"), 0);
    EXPECT_EQ(store.getUploadFileStatus("vkh0001", 1), TRANSFER_STATUS_NOT_CONNECTED);
    EXPECT_FALSE(store.setUploadFileStatus("vkh0001", 1, 6, ""));
    UploadRequest r;
    r.faccId = "vkh0001";
    r.paths = {L"/nonexistent"};
    EXPECT_FALSE(store.addUploadFiles(r, 1));
    // The failed device entry was not cached, so the next getDeviceDB call will try to open it
    // again.
    EXPECT_TRUE(store.deviceDBs.empty());
    std::filesystem::remove_all(dir);
}
