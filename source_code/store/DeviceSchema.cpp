#include "store/DBHelper.h"
#include "quillmerecommon/DownloadTemp.h"
#include "quillmerecommon/Logger.h"

#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileKey {
    const char* name;
    const char* table;
    const char* columns; // "a, b, c"
    const char* notNull; // "a IS NOT NULL AND ..."
};

const FileKey kFileKeys[] = {
    {"upload_file_unique_key", "quillmere_transfer_upload_file_infos", "task_id, backup_id, nas_path, local_path",
     "task_id IS NOT NULL AND backup_id IS NOT NULL AND nas_path IS NOT NULL AND local_path IS NOT NULL"},
    {"download_file_unique_key", "quillmere_transfer_download_file_infos", "nas_file_id, local_path, file_hash",
     "nas_file_id IS NOT NULL AND local_path IS NOT NULL AND file_hash IS NOT NULL"},
    {"backup_file_unique_key", "quillmere_transfer_backup_file_infos", "backup_id, nas_path, local_path",
     "backup_id IS NOT NULL AND nas_path IS NOT NULL AND local_path IS NOT NULL"},
};

// Builds one unique key (dropped before the migration). When rows of an
// older file break it, the duplicates are removed first (the newest row of
// each key is kept), so the key is never left missing. Rows with a NULL key
// column never collide.
bool createKey(CppSQLite3DB& db, const FileKey& key)
{
    std::string create = std::string("CREATE UNIQUE INDEX IF NOT EXISTS ") + key.name + " ON " + key.table + " (" +
                         key.columns + ")";
    if (DBHelper::execDML(db, create.c_str()) == 0) return true;
    std::string dedupe = std::string("DELETE FROM ") + key.table + " WHERE " + key.notNull +
                         " AND file_id NOT IN (SELECT MAX(file_id) FROM " + key.table + " GROUP BY " + key.columns +
                         ")";
    if (DBHelper::execDML(db, dedupe.c_str()) != 0) return false;
    return DBHelper::execDML(db, create.c_str()) == 0;
}

// One step of the migration list with the column it is about: an ALTER
// that adds `column` to `table` is due while the table lacks it, an UPDATE
// that fills it once the column is there.
struct MigrationStep {
    const char* table;
    const char* column;
    const char* sql;
};

const MigrationStep kMigrationSteps[] = {
    {"quillmere_transfer_upload_file_infos", "finish_timestamp",
     "ALTER TABLE quillmere_transfer_upload_file_infos ADD COLUMN finish_timestamp BIGINT"},
    {"quillmere_transfer_upload_file_infos", "finish_timestamp",
     "UPDATE quillmere_transfer_upload_file_infos SET finish_timestamp = 0 WHERE finish_timestamp IS NULL"},
    {"quillmere_transfer_download_file_infos", "nas_file_id",
     "ALTER TABLE quillmere_transfer_download_file_infos ADD COLUMN nas_file_id VARCHAR(16)"},
    {"quillmere_transfer_download_file_infos", "type",
     "ALTER TABLE quillmere_transfer_download_file_infos ADD COLUMN type INTEGER DEFAULT 0"},
    {"quillmere_transfer_download_file_infos", "nas_file_path",
     "ALTER TABLE quillmere_transfer_download_file_infos ADD COLUMN nas_file_path VARCHAR(2048)"},
    {"quillmere_transfer_download_file_infos", "finish_timestamp",
     "ALTER TABLE quillmere_transfer_download_file_infos ADD COLUMN finish_timestamp BIGINT"},
    {"quillmere_transfer_download_file_infos", "finish_timestamp",
     "UPDATE quillmere_transfer_download_file_infos SET finish_timestamp = 0 WHERE finish_timestamp IS NULL"},
    {"quillmere_transfer_backup_file_infos", "nas_path",
     "ALTER TABLE quillmere_transfer_backup_file_infos ADD COLUMN nas_path VARCHAR(2048)"},
    {"quillmere_transfer_backup_file_infos", "nas_path",
     "UPDATE quillmere_transfer_backup_file_infos SET nas_path = '' WHERE nas_path IS NULL"},
    {"quillmere_transfer_upload_file_infos", "backup_id",
     "ALTER TABLE quillmere_transfer_upload_file_infos ADD COLUMN backup_id INT"},
    {"quillmere_transfer_upload_file_infos", "backup_id",
     "UPDATE quillmere_transfer_upload_file_infos SET backup_id = -1 WHERE backup_id IS NULL"},
    {"quillmere_transfer_upload_file_infos", "nas_path",
     "ALTER TABLE quillmere_transfer_upload_file_infos ADD COLUMN nas_path VARCHAR(2048)"},
    {"quillmere_transfer_upload_file_infos", "parent_path",
     "ALTER TABLE quillmere_transfer_upload_file_infos ADD COLUMN parent_path VARCHAR(1024)"},
    {"quillmere_transfer_upload_file_infos", "user_id",
     "ALTER TABLE quillmere_transfer_upload_file_infos ADD COLUMN user_id INTEGER"},
    {"quillmere_transfer_upload_file_infos", "nas_path",
     "UPDATE quillmere_transfer_upload_file_infos SET nas_path = '' WHERE nas_path IS NULL"},
    {"quillmere_transfer_upload_file_infos", "is_backup_delay",
     "ALTER TABLE quillmere_transfer_upload_file_infos ADD COLUMN is_backup_delay TINYINT"},
    {"quillmere_transfer_upload_file_infos", "is_backup_delay",
     "UPDATE quillmere_transfer_upload_file_infos SET is_backup_delay = 0 WHERE is_backup_delay IS NULL"},
    {"quillmere_transfer_download_file_infos", "is_exists_in_thirty",
     "ALTER TABLE quillmere_transfer_download_file_infos ADD COLUMN is_exists_in_thirty TINYINT"},
    {"quillmere_transfer_download_file_infos", "is_exists_in_thirty",
     "UPDATE quillmere_transfer_download_file_infos SET is_exists_in_thirty = 0 WHERE is_exists_in_thirty IS NULL"},
    // A finished backup upload cleared from the finished list stays as the
    // record that its file is backed up, hidden from the list.
    {"quillmere_transfer_upload_file_infos", "is_history_cleared",
     "ALTER TABLE quillmere_transfer_upload_file_infos ADD COLUMN is_history_cleared TINYINT"},
    {"quillmere_transfer_upload_file_infos", "is_history_cleared",
     "UPDATE quillmere_transfer_upload_file_infos SET is_history_cleared = 0 WHERE is_history_cleared IS NULL"},
    // An upload picked while dot-entries were hidden walks its folders
    // without them.
    {"quillmere_transfer_task_infos", "skip_hidden",
     "ALTER TABLE quillmere_transfer_task_infos ADD COLUMN skip_hidden TINYINT DEFAULT 0"},
    // The version of the local file a row's hash, size and time were taken
    // of (rows of older files have none and are hashed again).
    {"quillmere_transfer_upload_file_infos", "file_version",
     "ALTER TABLE quillmere_transfer_upload_file_infos ADD COLUMN file_version VARCHAR(96)"},
    {"quillmere_transfer_upload_file_infos", "file_version",
     "UPDATE quillmere_transfer_upload_file_infos SET file_version = '' WHERE file_version IS NULL"},
    // The device's modification time of a download's file as its listing
    // gave it when the row was queued (or as the device confirmed it since):
    // a partial is resumed only while the device still names that version.
    // Rows of older files have none (NULL): their partials are not trusted.
    {"quillmere_transfer_download_file_infos", "nas_modify_timestamp",
     "ALTER TABLE quillmere_transfer_download_file_infos ADD COLUMN nas_modify_timestamp BIGINT"},
    // The bytes a PC-hosted device keeps under a row's path are not the
    // row's own (they belong to another version of the file): the row goes
    // from its first byte until the device has started anew.
    {"quillmere_transfer_upload_file_infos", "resend_whole",
     "ALTER TABLE quillmere_transfer_upload_file_infos ADD COLUMN resend_whole TINYINT DEFAULT 0"},
};

// Whether `table` has `column` (false also when the table is missing).
bool hasColumn(CppSQLite3DB& db, const char* table, const char* column)
{
    CppSQLite3Query q;
    if (DBHelper::execQuery(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?", {table, column}, q) != 0)
        return false;
    const bool found = !q.eof();
    q.finalizeAndDestroy();
    return found;
}

// Runs every step that is due, whatever became of the steps before it; a
// step that fails is logged and stays due, so the next open runs it again.
// True when no due step failed.
template <std::size_t N>
bool runMigrationSteps(CppSQLite3DB& db, const MigrationStep (&steps)[N])
{
    bool allDone = true;
    for (const MigrationStep& step : steps) {
        const bool adds = std::string_view(step.sql).rfind("ALTER", 0) == 0;
        if (hasColumn(db, step.table, step.column) == adds) continue;
        std::string error;
        if (DBHelper::execDML(db, step.sql, {}, &error) == 0) continue;
        allDone = false;
        WriteLog("TRANSFER DB UPGRADE STEP FAILED: %s (%s)", __FILE__, "DeviceDB::upgradeTables", step.sql,
                 error.c_str());
    }
    return allDone;
}

// Look-up indexes of our own (not part of the keys): the duplicate test of
// a new file and the choice of the next row stay fast on large queues. They
// name columns that older files gain only in the migration, so they are
// created after it.
void createLookupIndexes(CppSQLite3DB& db)
{
    DBHelper::execDML(db, "CREATE INDEX IF NOT EXISTS upload_local_path_index ON "
                          "quillmere_transfer_upload_file_infos (local_path)");
    DBHelper::execDML(db, "CREATE INDEX IF NOT EXISTS upload_queue_index ON quillmere_transfer_upload_file_infos "
                          "(transfer_status, create_timestamp, local_path)");
    DBHelper::execDML(db, "CREATE INDEX IF NOT EXISTS upload_backup_queue_index ON "
                          "quillmere_transfer_upload_file_infos (transfer_status, create_timestamp, local_path) WHERE "
                          "backup_id != -1 AND is_backup_delay = 0");
}

// A row that was on its way when the program last stopped waits again in
// `waitingStatus`; finished and paused rows stay as they are.
void requeueUnfinished(CppSQLite3DB& db, const char* table, const char* waitingStatus)
{
    const std::string sql = std::string("UPDATE ") + table + " SET transfer_status = " + waitingStatus +
                            " WHERE transfer_status NOT IN (" SQL_STATUS_FINISHED ", " SQL_STATUS_PAUSED ")";
    DBHelper::execDML(db, sql.c_str());
}

} // namespace

// A finished download gets its name as a second link to "<name>.tmp", and
// ".tmp" goes once the row is marked finished: a run ended in between leaves
// ".tmp" as another name of the finished file. It goes at the next open.
// Only a second link of a finished row's ".tmp" is removed, never a file of
// its own.
static void dropFinishedDownloadTemps(CppSQLite3DB& db)
{
    CppSQLite3Query q;
    if (DBHelper::execQuery(db, "SELECT local_path FROM quillmere_transfer_download_file_infos WHERE "
                                "transfer_status = " SQL_STATUS_FINISHED, {}, q) != 0)
        return;
    try {
        for (; !q.eof(); q.nextRow()) {
            const std::string tmp = DownloadTempPath(std::string(q.getStringField("local_path")));
            struct stat st {};
            if (::lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) ::unlink(tmp.c_str());
        }
    } catch (const CppSQLite3Exception&) {
    }
    q.finalizeAndDestroy();
}

bool DeviceDB::createTables()
{
    MutexGuard guard(mutex);
    if (DBHelper::execDML(db,
                          "CREATE TABLE IF NOT EXISTS quillmere_transfer_task_infos(task_id INTEGER PRIMARY KEY "
                          "AUTOINCREMENT, root_parent_label_id VARCHAR(1024), root_parent_local_path VARCHAR(2048), "
                          "transfer_status INT, is_upload TINYINT, create_timestamp BIGINT)") != 0)
        return false;
    if (DBHelper::execDML(db, "DROP INDEX IF EXISTS task_unique_key") != 0) return false;
    if (DBHelper::execDML(db,
                          "CREATE TABLE IF NOT EXISTS quillmere_transfer_folder_infos(folder_id INTEGER PRIMARY KEY "
                          "AUTOINCREMENT, task_id INTEGER, parent_label_id VARCHAR(1024), local_path VARCHAR(2048), "
                          "create_timestamp BIGINT, FOREIGN KEY (task_id) REFERENCES "
                          "quillmere_transfer_task_infos(task_id))") != 0)
        return false;
    if (DBHelper::execDML(db,
                          "CREATE UNIQUE INDEX IF NOT EXISTS folder_unique_key ON quillmere_transfer_folder_infos "
                          "(task_id, parent_label_id, local_path)") != 0)
        return false;
    if (DBHelper::execDML(db,
                          "CREATE TABLE IF NOT EXISTS quillmere_transfer_upload_file_infos(file_id INTEGER PRIMARY "
                          "KEY AUTOINCREMENT, task_id INTEGER, user_id INTEGER, parent_label_id VARCHAR(16), "
                          "parent_path VARCHAR(1024), local_path VARCHAR(2048), nas_path VARCHAR(2048), "
                          "file_last_modify_timestamp BIGINT, file_hash VARCHAR(64), file_bytes BIGINT, "
                          "transfer_offset BIGINT, transfer_status INT, transfer_error_message VCHAR(128), "
                          "create_timestamp BIGINT, finish_timestamp BIGINT, backup_id INT, is_backup_delay TINYINT, "
                          "file_version VARCHAR(96), FOREIGN KEY (task_id) REFERENCES quillmere_transfer_task_infos(task_id))") != 0)
        return false;
    requeueUnfinished(db, "quillmere_transfer_upload_file_infos", SQL_STATUS_WAITING);
    if (DBHelper::execDML(db,
                          "CREATE TABLE IF NOT EXISTS quillmere_transfer_download_file_infos(file_id INTEGER PRIMARY "
                          "KEY AUTOINCREMENT, task_id INTEGER, nas_file_id VARCHAR(16), nas_file_path VARCHAR(2048), "
                          "local_path VARCHAR(2048), is_exists_in_thirty TINYINT, file_hash VARCHAR(64), file_bytes "
                          "BIGINT, transfer_offset BIGINT, transfer_status INT, transfer_error_message VCHAR(128), "
                          "create_timestamp BIGINT, finish_timestamp BIGINT, type INTEGER DEFAULT 0, FOREIGN KEY "
                          "(task_id) REFERENCES quillmere_transfer_task_infos(task_id))") != 0)
        return false;
    requeueUnfinished(db, "quillmere_transfer_download_file_infos", SQL_STATUS_WAITING_DOWNLOAD);
    dropFinishedDownloadTemps(db);
    if (DBHelper::execDML(db,
                          "CREATE TABLE IF NOT EXISTS quillmere_transfer_backup_file_infos(file_id INTEGER PRIMARY "
                          "KEY AUTOINCREMENT, backup_id INTEGER, nas_path VARCHAR(2048), parent_label_id "
                          "VARCHAR(2048), local_path VARCHAR(2048), file_last_modify_timestamp BIGINT, file_hash "
                          "VARCHAR(64), file_bytes BIGINT, transfer_offset BIGINT, transfer_status INT, "
                          "transfer_error_message VCHAR(128), create_timestamp BIGINT, finish_timestamp BIGINT)") != 0)
        return false;
    requeueUnfinished(db, "quillmere_transfer_backup_file_infos", SQL_STATUS_WAITING);
    return true;
}

bool DeviceDB::upgradeTables()
{
    MutexGuard guard(mutex);
    // The keys of an earlier version may lie over columns the list fills
    // (NULLs never collide, the values filled in may): they go first and are
    // built again once every column is there.
    for (const FileKey& key : kFileKeys) DBHelper::execDML(db, (std::string("DROP INDEX ") + key.name).c_str());
    const bool listDone = runMigrationSteps(db, kMigrationSteps);
    createLookupIndexes(db);
    for (const FileKey& key : kFileKeys) {
        if (!createKey(db, key)) return false;
    }
    return listDone;
}
