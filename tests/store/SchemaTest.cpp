/*
 * Tests how the store builds, migrates and reopens its SQLite files: the main database
 * `quillmere.db` in the home folder and one transfer database per device at
 * `home/<mobile>/<device>.db`. Fixture tests start from the state `StoreTest::SetUp` leaves: a
 * fresh home and a `DBHelper` that has already run `createMainTables` and `upgradeMainTables`.
 * Standalone tests make their own folder, seed an older-shaped file with raw SQL, and only then
 * open a `DBHelper` on it. Every check reads the file through `rawExec`, `rawColumn` and
 * `rawValue`, each of which opens a separate connection. The cases are first creation, harmless
 * re-runs, column defaults and key de-duplication in old files, reset of interrupted rows, failing
 * migration steps, concurrent first opens, name sanitizing and leftovers of an interrupted
 * creation.
 */
#include <sys/stat.h>

#include <iterator>
#include <fstream>
#include "StoreFixture.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"
#include "support/Slurp.h"
#include "support/TempDir.h"

using namespace storetest;

namespace {

// Sorted names of the indexes the schema declares; the `NOT LIKE 'sqlite_%'` filter drops the
// automatic indexes SQLite makes for its own constraints, so only named keys remain.
std::vector<std::string> indexNames(const std::filesystem::path& file)
{
    return StoreTest::rawColumn(file, "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE "
                                      "'sqlite_%' ORDER BY name");
}

// Linear search; the index lists are short enough that order and speed do not matter.
bool contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

} // namespace

// Empty subclass so these tests get their own suite name while sharing `StoreTest`'s setup and
// teardown.
class MainSchemaTest : public StoreTest {};

// `SetUp` already created and upgraded the main tables, so this test only inspects the resulting
// file.
TEST_F(MainSchemaTest, FirstStartCreatesTablesKeysAndOneFlagRow)
{
    // The `quillmere_` prefix keeps out `sqlite_sequence`, which `AUTOINCREMENT` tables add to
    // `sqlite_master`.
    auto tables = rawColumn(mainFile(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE "
                                        "'quillmere_%' ORDER BY name");
    // Exactly these four tables, in name order; any extra `quillmere_` table would fail the
    // comparison.
    EXPECT_EQ(tables, (std::vector<std::string>{"quillmere_backup_tasks", "quillmere_binding_devices",
                                                "quillmere_configs", "quillmere_user_infos"}));
    auto keys = indexNames(mainFile());
    // Key names as the store creates them, spelled exactly as they stand in the schema.
    for (const char* k : {"user_unique_key", "backup_unique_key", "deivce_code_unique_key"})
        EXPECT_TRUE(contains(keys, k)) << k;
    // A one-element vector proves the flag table holds a single row; a duplicate insert would give
    // `{"0","0"}`.
    EXPECT_EQ(rawColumn(mainFile(), "SELECT is_restart FROM quillmere_configs"), std::vector<std::string>{"0"});
    // WAL mode is stored in the file itself, so a new connection that sets nothing still reports
    // `wal`.
    EXPECT_EQ(rawValue(mainFile(), "PRAGMA journal_mode"), "wal");
}

// Simulates a restart over an existing store and checks that the second start is a no-op for the
// schema.
TEST_F(MainSchemaTest, SecondStartAddsNothingAndPurgesPendingFolder)
{
    // Leaves a pending backup task that the next start is expected to remove.
    ASSERT_TRUE(db().createBackupTask("/home/u/pending"));
    // All schema SQL joined into one string, so any added table, index or column changes the text.
    const std::string schemaBefore = rawValue(mainFile(), "SELECT group_concat(sql, ';') FROM sqlite_master");
    // The old store is destroyed first, so its connection to the file is closed before the new
    // store opens it.
    store_.reset();
    store_ = std::make_unique<DBHelper>(storetest::storeResults());
    // Re-running both steps on a complete store must still report success.
    EXPECT_TRUE(db().createMainTables());
    EXPECT_TRUE(db().upgradeMainTables());
    // Still one flag row: a second `createMainTables` does not insert another.
    EXPECT_EQ(rawValue(mainFile(), "SELECT COUNT(1) FROM quillmere_configs"), "1");
    EXPECT_EQ(rawValue(mainFile(), "SELECT COUNT(1) FROM quillmere_backup_tasks"), "0");
    EXPECT_EQ(db().getPendingBackupPath(), "");
    // Identical schema text before and after means the re-run added nothing.
    EXPECT_EQ(rawValue(mainFile(), "SELECT group_concat(sql, ';') FROM sqlite_master"), schemaBefore);
}

// Not a fixture test, because the old-shaped file must exist before any `DBHelper` opens the
// folder; this store is given the folder directly instead of reading `QUILLMERE_HOME`.
TEST(MainSchemaMigration, OldFileGainsColumnsWithDefaults)
{
    // `makeTempDir` reports failure with an empty string, which the assert turns into a stop.
    std::string home = qmtest::makeTempDir("qm_store_");
    ASSERT_FALSE(home.empty());
    // A main database of an early version: no view settings, no counters.
    StoreTest::rawExec(std::filesystem::path(home) / "quillmere.db",
                       "CREATE TABLE quillmere_user_infos(id INTEGER PRIMARY KEY AUTOINCREMENT, login_mobile "
                       "VARCHAR(16),login_password VARCHAR(16),is_auto_login TINYINT,is_remember_password TINYINT,"
                       "last_try_login_timestamp BIGINT,last_success_login_timestamp BIGINT);"
                       "INSERT INTO quillmere_user_infos(login_mobile, login_password, is_auto_login, "
                       "is_remember_password, last_try_login_timestamp, last_success_login_timestamp) "
                       "VALUES('13800000000', 'cGSef4utgeLuAtZ6JGE8KAdu', 1, 1, 10, 10);"
                       "CREATE TABLE quillmere_backup_tasks(backup_id INTEGER PRIMARY KEY AUTOINCREMENT, user_id "
                       "INTEGER, local_path VARCHAR(2048), facc_id VARCHAR(64), label_id VARCHAR(16), "
                       "create_timestamp BIGINT);"
                       "INSERT INTO quillmere_backup_tasks(user_id, local_path, facc_id, label_id, create_timestamp) "
                       "VALUES(1, '/home/u/Docs', 'vkh0001', '5', 20);");
    // Opening and the two steps below must turn the seeded old file into the current schema.
    DBHelper store{std::filesystem::path(home)};
    ASSERT_TRUE(store.createMainTables());
    ASSERT_TRUE(store.upgradeMainTables());
    const auto file = std::filesystem::path(home) / "quillmere.db";
    // The sixteen new columns are joined with `','`. If any of them were NULL, the whole `||`
    // chain would be NULL and `rawColumn` would return `"NULL"`, so a match also proves that every
    // column received its default.
    EXPECT_EQ(StoreTest::rawValue(file,
                                  "SELECT is_label_mode || ',' || main_window_width || ',' || main_window_height || ',' "
                                  "|| all_task_window_width || ',' || all_task_window_height || ',' || "
                                  "single_task_window_width || ',' || single_task_window_height || ',' || "
                                  "is_label_list_mode || ',' || is_file_list_mode || ',' || is_main_window_max || ',' || "
                                  "is_all_task_window_max || ',' || is_single_task_window_max || ',' || label_sort_type "
                                  "|| ',' || is_label_sort_asc || ',' || file_sort_type || ',' || is_file_sort_asc FROM "
                                  "quillmere_user_infos"),
              "0,1200,720,1100,680,1100,680,0,0,0,0,0,2,0,2,0");
    // Unlike the check above, `ifnull` covers the two columns expected to stay NULL; the other six
    // must be filled with 0.
    EXPECT_EQ(StoreTest::rawValue(file,
                                  "SELECT total_count || ',' || backuped_count || ',' || total_bytes || ',' || "
                                  "last_scan_timestamp || ',' || last_create_timestamp || ',' || last_modify_timestamp "
                                  "|| ',' || ifnull(nas_label_path, 'NULL') || ',' || ifnull(backup_status, 'NULL') "
                                  "FROM quillmere_backup_tasks"),
              "0,0,0,0,0,0,NULL,NULL");
    // The remembered password (longer than the declared 16) survives whole.
    UserInfo u;
    // Reads back the seeded user row through the store's own API, not raw SQL.
    ASSERT_TRUE(store.getLastLoginUser(&u));
    // SQLite treats `VARCHAR(16)` only as a type affinity and stores longer text as is, so this
    // checks that the store's read path keeps all 24 characters.
    EXPECT_EQ(u.loginPassword, "cGSef4utgeLuAtZ6JGE8KAdu");
    std::filesystem::remove_all(home);
}

// Empty subclass grouping the device-file tests under their own suite name.
class DeviceSchemaTest : public StoreTest {};

TEST_F(DeviceSchemaTest, NewDeviceFileHasTablesAndKeys)
{
    // The first `getDeviceDB` for a device creates and prepares its file.
    ASSERT_TRUE(db().getDeviceDB(kDevice)->db.isOpen());
    // `deviceFile()` is `home/kMobile/kDevice.db`, which matches the mobile `SetUp` signed in.
    ASSERT_TRUE(std::filesystem::exists(deviceFile()));
    auto tables = rawColumn(deviceFile(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE "
                                          "'quillmere_%' ORDER BY name");
    // Five transfer tables, in name order.
    EXPECT_EQ(tables, (std::vector<std::string>{"quillmere_transfer_backup_file_infos",
                                                "quillmere_transfer_download_file_infos",
                                                "quillmere_transfer_folder_infos", "quillmere_transfer_task_infos",
                                                "quillmere_transfer_upload_file_infos"}));
    auto keys = indexNames(deviceFile());
    for (const char* k : {"folder_unique_key", "upload_file_unique_key", "download_file_unique_key",
                          "backup_file_unique_key"})
        EXPECT_TRUE(contains(keys, k)) << k;
    // Comparing the stored `CREATE` text pins the key's column list and order: `(task_id,
    // backup_id, nas_path, local_path)`.
    EXPECT_EQ(rawValue(deviceFile(), "SELECT sql FROM sqlite_master WHERE name = 'upload_file_unique_key'"),
              "CREATE UNIQUE INDEX upload_file_unique_key ON quillmere_transfer_upload_file_infos (task_id, backup_id, "
              "nas_path, local_path)");
    // A second run of both steps changes nothing and succeeds.
    DeviceDB* dev = db().getDeviceDB(kDevice);
    // On an already prepared file, both steps must succeed again without changing anything.
    EXPECT_TRUE(dev->createTables());
    EXPECT_TRUE(dev->upgradeTables());
}

// Rows left in mid-transfer states by a run that ended are rewritten when the file is next opened.
TEST_F(DeviceSchemaTest, ReopenResetsInterruptedRows)
{
    // Creates the file and its tables so the raw inserts below have somewhere to go.
    db().getDeviceDB(kDevice);
    // Eight upload rows with statuses 0–9 except 4 and 8, and five download rows; `local_path`
    // encodes each status so `ORDER BY local_path` lists them in that order.
    rawExec(deviceFile(),
            "INSERT INTO quillmere_transfer_upload_file_infos(local_path, transfer_status, nas_path, backup_id, "
            "task_id) VALUES('/a0', 0, '', -1, 1), ('/a1', 1, '', -1, 1), ('/a2', 2, '', -1, 1), ('/a3', 3, '', -1, 1), "
            "('/a5', 5, '', -1, 1), ('/a6', 6, '', -1, 1), ('/a7', 7, '', -1, 1), ('/a9', 9, '', -1, 1);"
            "INSERT INTO quillmere_transfer_download_file_infos(local_path, transfer_status, nas_file_id, file_hash) "
            "VALUES('/d2', 2, '1', 'h'), ('/d3', 3, '2', 'h'), ('/d6', 6, '3', 'h'), ('/d7', 7, '4', 'h'), "
            "('/d8', 8, '5', 'h');");
    // The new store is built before the assignment destroys the old one, and the `getDeviceDB`
    // below opens the file through the new store.
    store_ = std::make_unique<DBHelper>(storetest::storeResults()); // the next start of the program
    db().getDeviceDB(kDevice);
    // Traced in order /a0…/a9: statuses 0,1,2,3,5,6,7,9 become 0,0,2,0,0,0,7,0. Statuses 1, 3, 5,
    // 6 and 9 reset to 0, while 0, 2 and 7 are kept.
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT transfer_status FROM quillmere_transfer_upload_file_infos ORDER BY "
                                      "local_path"),
              (std::vector<std::string>{"0", "0", "2", "0", "0", "0", "7", "0"}));
    // Downloads 2,3,6,7,8 become 2,8,8,7,8: statuses 3 and 6 turn into 8, and 2, 7 and 8 stay.
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT transfer_status FROM quillmere_transfer_download_file_infos ORDER BY "
                                      "local_path"),
              (std::vector<std::string>{"2", "8", "8", "7", "8"}));
}

TEST_F(DeviceSchemaTest, ReopenDropsTheTemporaryNameOfAFinishedDownloadOnly)
{
    // A run ended between marking the row finished and unlinking ".tmp":
    // both names are one file. A lone ".tmp" beside a finished row, and the
    // ".tmp" of an unfinished row, are files of their own and stay.
    const auto dir = home() / "dl";
    // A folder inside the test home holds the three download targets.
    std::filesystem::create_directories(dir);
    const std::string done = (dir / "done.bin").string(), lone = (dir / "lone.bin").string(),
                      half = (dir / "half.bin").string();
    // `done.bin.tmp` and `done.bin` below are hard links to one inode, so removing the `.tmp` name
    // leaves the bytes under the final name.
    std::ofstream(done + ".tmp") << "finished bytes";
    std::filesystem::create_hard_link(done + ".tmp", done);
    // Only `lone.bin.tmp` exists; there is no `lone.bin` for it to be a second name of.
    std::ofstream(lone + ".tmp") << "mine";
    std::ofstream(half + ".tmp") << "half";
    // `half.bin.tmp` also gets a second name, so a link count of 2 alone does not make a `.tmp`
    // removable; the status of its row (6) is what keeps it.
    std::filesystem::create_hard_link(half + ".tmp", dir / "other-link");
    db().getDeviceDB(kDevice);
    // `done` and `lone` are marked status 7, and `half` status 6.
    rawExec(deviceFile(), "INSERT INTO quillmere_transfer_download_file_infos(local_path, transfer_status, "
                          "nas_file_id, file_hash) VALUES('" + done + "', 7, '1', 'h'), ('" + lone +
                              "', 7, '2', 'h'), ('" + half + "', 6, '3', 'h')");
    store_ = std::make_unique<DBHelper>(storetest::storeResults()); // the next start of the program
    db().getDeviceDB(kDevice);
    // The duplicate temporary name of the finished download is gone.
    EXPECT_FALSE(std::filesystem::exists(done + ".tmp"));
    // 14 is the length of `"finished bytes"`: the content survives under the final name.
    EXPECT_EQ(std::filesystem::file_size(done), 14u);
    EXPECT_TRUE(std::filesystem::exists(lone + ".tmp"));
    EXPECT_TRUE(std::filesystem::exists(half + ".tmp"));
}

// Standalone because the old file must be placed before any store touches the device. It therefore
// sets `QUILLMERE_HOME`, the hooks and the mobile itself.
TEST(DeviceSchemaMigration, OldFileMigratesDedupesAndGetsKeys)
{
    std::string home = qmtest::makeTempDir("qm_store_");
    ASSERT_FALSE(home.empty());
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    // The `loginMobile` hook reads `signedInMobile()` each time it is called, so assigning the
    // mobile after building the hooks still takes effect.
    StoreHooks hooks = storetest::recordingHooks();
    storetest::signedInMobile() = "13800000000";
    SetStoreHooks(hooks);
    // The store derives the device path from the signed-in mobile and the device id; the seed has
    // to land exactly there.
    const auto file = std::filesystem::path(home) / "13800000000" / "vkh0001.db";
    std::filesystem::create_directories(file.parent_path());
    // An early transfer file: no backup_id, nas_path, finish_timestamp; an
    // old task key; a download table without type; and two rows that break
    // the upload key once backup_id and nas_path exist.
    StoreTest::rawExec(file,
                       "CREATE TABLE quillmere_transfer_task_infos(task_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "root_parent_label_id VARCHAR(1024), root_parent_local_path VARCHAR(2048), transfer_status INT, "
                       "is_upload TINYINT, create_timestamp BIGINT);"
                       "CREATE UNIQUE INDEX task_unique_key ON quillmere_transfer_task_infos(root_parent_label_id);"
                       "CREATE TABLE quillmere_transfer_upload_file_infos(file_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "task_id INTEGER, parent_label_id VARCHAR(16), local_path VARCHAR(2048), "
                       "file_last_modify_timestamp BIGINT, file_hash VARCHAR(64), file_bytes BIGINT, transfer_offset "
                       "BIGINT, transfer_status INT, transfer_error_message VCHAR(128), create_timestamp BIGINT);"
                       "CREATE UNIQUE INDEX upload_file_unique_key ON quillmere_transfer_upload_file_infos(task_id, "
                       "parent_label_id, local_path);"
                       "INSERT INTO quillmere_transfer_upload_file_infos(task_id, parent_label_id, local_path, "
                       "transfer_status, create_timestamp) VALUES(1, 'A', '/x', 2, 1), (1, 'B', '/x', 2, 2), "
                       "(1, 'A', '/y', 7, 3);"
                       "CREATE TABLE quillmere_transfer_download_file_infos(file_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "task_id INTEGER, local_path VARCHAR(2048), file_hash VARCHAR(64), file_bytes BIGINT, "
                       "transfer_offset BIGINT, transfer_status INT, transfer_error_message VCHAR(128), "
                       "create_timestamp BIGINT);"
                       "INSERT INTO quillmere_transfer_download_file_infos(task_id, local_path, transfer_status) "
                       "VALUES(1, '/d', 7);");
    {
        // Scoped so the store and its connection are gone before the raw checks below read the
        // file.
        DBHelper store{std::filesystem::path(home)};
        DeviceDB* dev = store.getDeviceDB("vkh0001");
        ASSERT_TRUE(dev->db.isOpen());
        // The migration already ran when the file was opened, so a further upgrade call finds
        // nothing left to fail on.
        EXPECT_TRUE(dev->upgradeTables());
        // Its rows read as rows with no version of their file recorded.
        const std::vector<UploadFileInfo> rows = store.getUploadFiles("vkh0001", 0, 10);
        ASSERT_EQ(rows.size(), 1u);
        // `file_version` is filled with an empty string, not NULL; the raw check below shows the
        // same empty field.
        EXPECT_EQ(rows[0].fileVersion, "");
    }
    // Read after the block closes, so the store's connection is closed.
    auto keys = StoreTest::rawColumn(file, "SELECT name FROM sqlite_master WHERE type = 'index'");
    // The old task key over `root_parent_label_id` is dropped rather than kept.
    EXPECT_FALSE(contains(keys, "task_unique_key"));
    EXPECT_TRUE(contains(keys, "upload_file_unique_key"));
    EXPECT_TRUE(contains(keys, "download_file_unique_key"));
    // The look-up indexes over columns the migration added exist in the
    // first run already (the next backup row is chosen through the last).
    for (const char* k : {"upload_local_path_index", "upload_queue_index", "upload_backup_queue_index"})
        EXPECT_TRUE(contains(keys, k)) << k;
    // Old rows: backup_id -1, nas_path '', finish 0; the two rows that now
    // share (task, backup, nas_path, local_path) keep only the newest.
    EXPECT_EQ(StoreTest::rawColumn(file, "SELECT parent_label_id || ',' || backup_id || ',' || nas_path || ',' || "
                                         "finish_timestamp || ',' || is_backup_delay || ',' || file_version FROM "
                                         "quillmere_transfer_upload_file_infos ORDER BY file_id"),
              (std::vector<std::string>{"B,-1,,0,0,", "A,-1,,0,0,"}));
    // A download queued before the upgrade has no modification time of its
    // file recorded.
    EXPECT_EQ(StoreTest::rawValue(file, "SELECT type || ',' || finish_timestamp || ',' || is_exists_in_thirty || ',' || "
                                        "ifnull(nas_modify_timestamp, 'NULL') FROM "
                                        "quillmere_transfer_download_file_infos"),
              "0,0,0,NULL");
    // The key is in force: a duplicate is now replaced, not added.
    StoreTest::rawExec(file, "REPLACE INTO quillmere_transfer_upload_file_infos(task_id, backup_id, nas_path, "
                             "local_path, transfer_status) VALUES(1, -1, '', '/y', 0)");
    // `REPLACE` deleted the conflicting old /y row before inserting, so the count stays at 1.
    EXPECT_EQ(StoreTest::rawValue(file, "SELECT COUNT(1) FROM quillmere_transfer_upload_file_infos WHERE local_path = "
                                        "'/y'"),
              "1");
    // Clears the process-wide hooks so later tests do not inherit this test's recorders.
    SetStoreHooks(StoreHooks());
    std::filesystem::remove_all(home);
}

// The mark that a device keeps another version's bytes under an upload's
// path: an older file gains it unset for its rows, and a mark set stays
// with its row across the next start.
TEST(DeviceSchemaMigration, OldFileGainsTheResendMarkWhichOutlivesARestart)
{
    std::string home = qmtest::makeTempDir("qm_store_");
    ASSERT_FALSE(home.empty());
    setenv("QUILLMERE_HOME", home.c_str(), 1);
    // Global hooks and mobile must be in place before the store resolves the device path.
    SetStoreHooks(storetest::recordingHooks());
    storetest::signedInMobile() = "13800000000";
    const auto file = std::filesystem::path(home) / "13800000000" / "vkp0001.db";
    std::filesystem::create_directories(file.parent_path());
    // A single old upload row with offset 3 and status 6, and no `resend_whole` column.
    StoreTest::rawExec(file, "CREATE TABLE quillmere_transfer_upload_file_infos(file_id INTEGER PRIMARY KEY "
                             "AUTOINCREMENT, task_id INTEGER, parent_label_id VARCHAR(16), local_path VARCHAR(2048), "
                             "file_last_modify_timestamp BIGINT, file_hash VARCHAR(64), file_bytes BIGINT, "
                             "transfer_offset BIGINT, transfer_status INT, transfer_error_message VCHAR(128), "
                             "create_timestamp BIGINT);"
                             "INSERT INTO quillmere_transfer_upload_file_infos(task_id, parent_label_id, local_path, "
                             "transfer_offset, transfer_status, create_timestamp) VALUES(1, 'D:', '/x', 3, 6, 1);");
    std::int64_t id = -1;
    {
        DBHelper store{std::filesystem::path(home)};
        // No explicit `getDeviceDB` is called; the listing itself opens and migrates the device
        // file.
        const std::vector<UploadFileInfo> rows = store.getUploadFiles("vkp0001", 0, 10);
        ASSERT_EQ(rows.size(), 1u);
        // The migrated column starts unset for existing rows.
        EXPECT_FALSE(rows[0].resendWhole);
        id = rows[0].fileId;
        EXPECT_TRUE(store.setUploadResendWhole("vkp0001", id, true));
        // Setting the mark on an id that has no row reports failure.
        EXPECT_FALSE(store.setUploadResendWhole("vkp0001", id + 1, true));
    }
    {
        // A second store on the same folder stands for the next start of the program.
        DBHelper store{std::filesystem::path(home)};
        UploadFileInfo row;
        ASSERT_TRUE(store.getUploadFile("vkp0001", id, &row));
        EXPECT_TRUE(row.resendWhole);
        // The reopen kept the row's offset of 3 along with the mark.
        EXPECT_EQ(row.transferOffset, 3);
        // Clearing the mark is persisted and read back like setting it.
        EXPECT_TRUE(store.setUploadResendWhole("vkp0001", id, false));
        ASSERT_TRUE(store.getUploadFile("vkp0001", id, &row));
        EXPECT_FALSE(row.resendWhole);
    }
    SetStoreHooks(StoreHooks());
    std::filesystem::remove_all(home);
}

namespace {

// An early transfer file: an upload row and a download row without the
// columns later versions added.
const char* const kEarlyTransferFile =
    "CREATE TABLE quillmere_transfer_task_infos(task_id INTEGER PRIMARY KEY AUTOINCREMENT, root_parent_label_id "
    "VARCHAR(1024), root_parent_local_path VARCHAR(2048), transfer_status INT, is_upload TINYINT, create_timestamp "
    "BIGINT);"
    "CREATE TABLE quillmere_transfer_upload_file_infos(file_id INTEGER PRIMARY KEY AUTOINCREMENT, task_id INTEGER, "
    "parent_label_id VARCHAR(16), local_path VARCHAR(2048), file_last_modify_timestamp BIGINT, file_hash VARCHAR(64), "
    "file_bytes BIGINT, transfer_offset BIGINT, transfer_status INT, transfer_error_message VCHAR(128), "
    "create_timestamp BIGINT);"
    "INSERT INTO quillmere_transfer_upload_file_infos(task_id, parent_label_id, local_path, file_bytes, "
    "transfer_status, create_timestamp) VALUES(1, '5', '/up.bin', 3, 2, 1);"
    "CREATE TABLE quillmere_transfer_download_file_infos(file_id INTEGER PRIMARY KEY AUTOINCREMENT, task_id INTEGER, "
    "local_path VARCHAR(2048), file_hash VARCHAR(64), file_bytes BIGINT, transfer_offset BIGINT, transfer_status "
    "INT, transfer_error_message VCHAR(128), create_timestamp BIGINT);"
    "INSERT INTO quillmere_transfer_download_file_infos(task_id, local_path, file_hash, file_bytes, transfer_status) "
    "VALUES(1, '/down.bin', 'h', 3, 2);";

// Comma-joined column names of one table; callers use `find`, a substring test, so each check only
// proves that some column name contains the text.
std::string columnsOf(const std::filesystem::path& file, const char* table)
{
    return StoreTest::rawValue(file, std::string("SELECT group_concat(name, ',') FROM pragma_table_info('") + table +
                                         "')");
}

} // namespace

// A step of the migration that fails in a run (here the old file's trigger
// refuses the fill of one column; a full disk or a damaged page would do
// the same) stops no other step: the columns after it are there, so the
// writes that name them work, the failure is in the day log, and the next
// open runs the step again.
TEST_F(DeviceSchemaTest, AFailingStepIsLoggedAndRunAgainWhileEveryOtherStepRuns)
{
    // SQLite does not create missing folders, so `home/<mobile>` must exist before `rawExec` opens
    // the file.
    std::filesystem::create_directories(deviceFile().parent_path());
    // The trigger aborts only an `UPDATE` of `finish_timestamp` on downloads. Adding that column
    // still works; only filling it fails.
    rawExec(deviceFile(), std::string(kEarlyTransferFile) +
                              "CREATE TRIGGER refuse_fill BEFORE UPDATE OF finish_timestamp ON "
                              "quillmere_transfer_download_file_infos BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;");
    CloseDayLogForTesting();
    DeviceDB* dev = db().getDeviceDB(kDevice);
    ASSERT_TRUE(dev->db.isOpen());
    // The upgrade reports `false` when any single step failed, even though the others ran.
    EXPECT_FALSE(dev->upgradeTables());
    // Columns from steps on all three tables exist, including those added after the refused step.
    for (const char* column :
         {"finish_timestamp", "backup_id", "nas_path", "is_history_cleared", "file_version", "resend_whole"})
        EXPECT_NE(columnsOf(deviceFile(), "quillmere_transfer_upload_file_infos").find(column), std::string::npos)
            << column;
    EXPECT_NE(columnsOf(deviceFile(), "quillmere_transfer_task_infos").find("skip_hidden"), std::string::npos);
    for (const char* column : {"is_exists_in_thirty", "nas_modify_timestamp"})
        EXPECT_NE(columnsOf(deviceFile(), "quillmere_transfer_download_file_infos").find(column), std::string::npos)
            << column;
    // The upload fill steps ran: finish 0, `backup_id` -1, history flag 0 and an empty version.
    EXPECT_EQ(rawValue(deviceFile(), "SELECT finish_timestamp || ',' || backup_id || ',' || is_history_cleared || ',' "
                                     "|| file_version FROM quillmere_transfer_upload_file_infos"),
              "0,-1,0,");
    // The refused fill leaves the download's `finish_timestamp` NULL, while the later
    // `is_exists_in_thirty` fill still set 0.
    EXPECT_EQ(rawValue(deviceFile(), "SELECT ifnull(finish_timestamp, 'NULL') || ',' || is_exists_in_thirty FROM "
                                     "quillmere_transfer_download_file_infos"),
              "NULL,0");
    // A write that names the newly added upload columns works on the partly migrated file.
    EXPECT_TRUE(db().setUploadFileHash(kDevice, 1, "0123456789abcdef0123456789abcdef", 5, 3, "v"));
    // The log path is a wide string, converted to UTF-8 for `slurp`.
    const std::string log = slurp(WideToUtf8(GetLogFilePath()));
    // The log line carries the exact SQL of the step that failed.
    EXPECT_NE(log.find("TRANSFER DB UPGRADE STEP FAILED: UPDATE quillmere_transfer_download_file_infos SET "
                       "finish_timestamp = 0 WHERE finish_timestamp IS NULL"),
              std::string::npos)
        << log;

    // The next start, with the cause gone.
    rawExec(deviceFile(), "DROP TRIGGER refuse_fill");
    // A store built without arguments, unlike the fixture's, opens the file afresh.
    store_ = std::make_unique<DBHelper>();
    dev = db().getDeviceDB(kDevice);
    // With the trigger gone, the repeated step succeeds and fills the download's
    // `finish_timestamp` with 0.
    EXPECT_TRUE(dev->upgradeTables());
    EXPECT_EQ(rawValue(deviceFile(), "SELECT finish_timestamp FROM quillmere_transfer_download_file_infos"), "0");
}

// A key of an earlier version over a column the migration fills (its NULLs
// never collided, the value filled in does) neither stops the fill nor
// stays broken: the migration completes in one open, and the rows that now
// share the key keep the newest.
TEST_F(DeviceSchemaTest, AnOldKeyOverAFilledColumnDoesNotStopTheMigration)
{
    std::filesystem::create_directories(deviceFile().parent_path());
    // Both rows have `backup_id` NULL. A unique index treats NULLs as distinct, so the key accepts
    // them until the migration fills -1, at which point they collide.
    rawExec(deviceFile(), std::string(kEarlyTransferFile) +
                              "ALTER TABLE quillmere_transfer_upload_file_infos ADD COLUMN backup_id INT;"
                              "ALTER TABLE quillmere_transfer_upload_file_infos ADD COLUMN nas_path VARCHAR(2048);"
                              "UPDATE quillmere_transfer_upload_file_infos SET nas_path = '';"
                              "INSERT INTO quillmere_transfer_upload_file_infos(task_id, parent_label_id, local_path, "
                              "nas_path, file_bytes, transfer_status, create_timestamp) VALUES(1, '6', '/up.bin', '', "
                              "4, 2, 2);"
                              "CREATE UNIQUE INDEX upload_file_unique_key ON quillmere_transfer_upload_file_infos "
                              "(task_id, backup_id, nas_path, local_path);");
    DeviceDB* dev = db().getDeviceDB(kDevice);
    ASSERT_TRUE(dev->db.isOpen());
    EXPECT_TRUE(dev->upgradeTables());
    // Only the newer row ('6', timestamp 2) remains, with `backup_id` -1 and an empty
    // `file_version`.
    EXPECT_EQ(rawColumn(deviceFile(), "SELECT parent_label_id || ',' || backup_id || ',' || file_version FROM "
                                      "quillmere_transfer_upload_file_infos"),
              std::vector<std::string>{"6,-1,"});
}

TEST_F(DeviceSchemaTest, ConcurrentFirstOpenPreparesOnce)
{
    // Eight threads race on the first open of a device no one has opened yet.
    std::vector<DeviceDB*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = db().getDeviceDB("vkp0002"); });
    for (auto& t : threads) t.join();
    // Every thread received the same `DeviceDB`, so only one was created and prepared.
    for (DeviceDB* d : got) EXPECT_EQ(d, got.front());
    EXPECT_TRUE(got.front()->db.isOpen());
}

TEST_F(DeviceSchemaTest, DeviceAndMobileTextNeverLeaveTheDataFolder)
{
    // The hook now reports a mobile that contains path separators.
    signIn("../../escape");
    DeviceDB* dev = db().getDeviceDB("../../../tmp/evil");
    ASSERT_TRUE(dev->db.isOpen());
    // Sets the hook back to the fixture's mobile.
    signIn(kMobile);
    // Both names were reduced to single safe names inside the data folder.
    EXPECT_TRUE(std::filesystem::exists(home() / ".._.._escape" / ".._.._.._tmp_evil.db"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/evil.db"));
}

namespace {

namespace fs = std::filesystem;

// Binary mode writes the bytes unchanged; an empty string leaves a zero-byte file.
void writeBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

// The log of another database, left with its frames unwritten into it (the
// program holding it ended before its checkpoint): a table "intruder".
std::string foreignLog()
{
    // A throwaway folder for the database whose log is taken.
    const std::string dir = qmtest::makeTempDir("qm_foreign_");
    const fs::path other = fs::path(dir) / "other.db";
    sqlite3* h = nullptr;
    std::string log;
    // The WAL is read while the connection is still open. Closing the last connection checkpoints
    // and normally removes the `-wal` file, so the frames exist only before `sqlite3_close`.
    if (sqlite3_open(other.c_str(), &h) == SQLITE_OK &&
        sqlite3_exec(h, "PRAGMA journal_mode=WAL; CREATE TABLE intruder(x); INSERT INTO intruder VALUES(1)", nullptr,
                     nullptr, nullptr) == SQLITE_OK) {
        std::ifstream in(other.string() + "-wal", std::ios::binary);
        log.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Runs even if opening failed, since `sqlite3_open` can hand back a handle that still needs
    // closing; a null handle is ignored.
    sqlite3_close(h);
    fs::remove_all(dir);
    // Empty if opening or writing failed, which the caller asserts against.
    return log;
}

// Checks that `home` holds a whole main store, and nothing of a build.
void expectWholeStore(const fs::path& home)
{
    const fs::path file = home / "quillmere.db";
    // Exactly the four store tables and nothing else; an `intruder` table replayed from a foreign
    // log would fail this.
    EXPECT_EQ(StoreTest::rawColumn(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                         "'sqlite_%' ORDER BY name"),
              (std::vector<std::string>{"quillmere_backup_tasks", "quillmere_binding_devices", "quillmere_configs",
                                        "quillmere_user_infos"}));
    EXPECT_EQ(StoreTest::rawColumn(file, "SELECT is_restart FROM quillmere_configs"), std::vector<std::string>{"0"});
    // An integrity check returns a single `ok` row only for a sound file.
    EXPECT_EQ(StoreTest::rawValue(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(StoreTest::rawValue(file, "PRAGMA journal_mode"), "wal");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the owner's read and write bits may be set on the store file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A substring test, so no `quillmere.db.new` file or any of its `-wal` or `-shm` companions
    // may remain.
    for (const auto& entry : fs::directory_iterator(home))
        EXPECT_EQ(entry.path().filename().string().find("quillmere.db.new"), std::string::npos) << entry.path();
}

} // namespace

// What an interrupted creation of the store can leave behind: a build that
// stopped half-way never stands for the store, and the store is made whole.
TEST(MainStoreCreation, LeftoversOfAnInterruptedCreationGiveAWholeStore)
{
    // One foreign log is shared by every case that needs it.
    const std::string log = foreignLog();
    ASSERT_FALSE(log.empty());
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> leave;
    };
    // Each case leaves a different leftover in a fresh folder before a store opens it.
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}},
        {"an empty store file", [](const fs::path& h) { writeBytes(h / "quillmere.db", ""); }},
        {"a build with one table of four",
         [](const fs::path& h) {
             StoreTest::rawExec(h / "quillmere.db.new", "CREATE TABLE quillmere_configs(is_restart TINYINT)");
         }},
        {"a build cut off mid-write",
         [](const fs::path& h) {
             // The 16-byte header string that SQLite files begin with, followed by filler bytes,
             // plus a filler log: a partial build.
             writeBytes(h / "quillmere.db.new", std::string("SQLite format 3\0", 16) + std::string(100, '\x7f'));
             writeBytes(h / "quillmere.db.new-wal", std::string(64, '\x01'));
         }},
        {"the log of a store that is gone",
         [&](const fs::path& h) { writeBytes(h / "quillmere.db-wal", log); }},
        {"an empty store file beside the log of another",
         [&](const fs::path& h) {
             writeBytes(h / "quillmere.db", "");
             writeBytes(h / "quillmere.db-wal", log);
         }},
    };
    for (const Case& c : cases) {
        // Tags every failure inside this iteration with the case's name.
        SCOPED_TRACE(c.what);
        const fs::path home = qmtest::makeTempDir("qm_store_");
        ASSERT_FALSE(home.empty());
        c.leave(home);
        {
            DBHelper store{home};
            EXPECT_TRUE(store.isMainDBOpen());
            EXPECT_TRUE(store.createMainTables());
            // Every case must end with the same complete store, whatever it started from.
            EXPECT_TRUE(store.upgradeMainTables());
        }
        expectWholeStore(home);
        fs::remove_all(home);
    }
}

// Starts on the same new folder at once: one builds, the others open what
// it built.
TEST(MainStoreCreation, StartsAtOnceShareOneStore)
{
    const fs::path home = qmtest::makeTempDir("qm_store_");
    ASSERT_FALSE(home.empty());
    std::vector<std::unique_ptr<DBHelper>> stores(4);
    std::vector<std::thread> starts;
    // Each thread assigns only its own vector element; the vector is never resized, so the
    // references the lambdas capture stay valid.
    for (auto& store : stores) starts.emplace_back([&] { store = std::make_unique<DBHelper>(home); });
    for (auto& t : starts) t.join();
    for (auto& store : stores) {
        EXPECT_TRUE(store->isMainDBOpen());
        // Each store, whether it built the schema or opened what another built, must accept a
        // re-run of creation.
        EXPECT_TRUE(store->createMainTables());
    }
    // Destroys all four stores, closing their connections before the file is checked.
    stores.clear();
    expectWholeStore(home);
    fs::remove_all(home);
}
