/*
 * Creates the main database's tables on a fresh store and adds later columns to an existing one.
 * Each public entry holds mainMutex and runs its Locked worker through inOneTransaction, so all
 * statements of a start commit together. upgradeMainTablesLocked ignores each ALTER that fails, so
 * it can run on stores that already have the columns.
 */
#include "store/DBHelper.h"

#include <memory>

namespace {

// Runs the statements of `steps` in one transaction, so that a start writes
// the log and waits for the disk once rather than once per statement. A
// statement that fails undoes itself only, as it did on its own; when no
// transaction can be opened the statements run one by one. False when
// `steps` fails or the commit does.
template <class Steps>
bool inOneTransaction(CppSQLite3DB& db, Steps steps)
{
    // Null when no transaction can be opened; steps then runs statement by statement in
    // autocommit.
    std::unique_ptr<CppSQLite3Transaction> tx;
    try {
        tx = std::make_unique<CppSQLite3Transaction>(db);
    } catch (const CppSQLite3Exception&) {
    }
    // Steps are committed even when they return false, so the statements that succeeded are kept.
    const bool ok = steps();
    if (!tx) return ok;
    try {
        tx->commit();
    } catch (const CppSQLite3Exception&) {
        // A failed commit reports false even when every step succeeded.
        return false;
    }
    return ok;
}

} // namespace

bool DBHelper::createMainTables()
{
    MutexGuard guard(mainMutex);
    // The lock is held across the whole transaction, so no other user of mainDB under mainMutex
    // writes inside it.
    return inOneTransaction(mainDB, [this] { return createMainTablesLocked(); });
}

bool DBHelper::createMainTablesLocked()
{
    // A failed CREATE TABLE stops the run, and the index and seed steps after it are skipped.
    if (execDML(mainDB,
                "CREATE TABLE IF NOT EXISTS quillmere_user_infos(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                "login_mobile VARCHAR(16),login_password VARCHAR(16),is_auto_login TINYINT,is_remember_password "
                "TINYINT,last_try_login_timestamp BIGINT,last_success_login_timestamp BIGINT, is_label_mode "
                "TINYINT, is_main_window_max TINYINT, main_window_width INT, main_window_height INT, "
                "is_all_task_window_max TINYINT, all_task_window_width INT, all_task_window_height INT, "
                "is_single_task_window_max TINYINT, single_task_window_width INT, single_task_window_height INT, "
                "is_label_list_mode TINYINT, is_file_list_mode TINYINT, label_sort_type INT, is_label_sort_asc "
                "TINYINT, file_sort_type INT, is_file_sort_asc TINYINT)") != 0) {
        return false;
    }
    // The result is unchecked because, without IF NOT EXISTS, this fails on every start once the
    // index exists. The unique login_mobile lets the login queries and UPDATEs address one row.
    execDML(mainDB, "CREATE UNIQUE INDEX user_unique_key ON quillmere_user_infos(login_mobile)");
    if (execDML(mainDB, "CREATE TABLE IF NOT EXISTS quillmere_configs(is_restart TINYINT)") != 0) return false;
    {
        CppSQLite3Query q;
        // Seeds one config row, with is_restart 0, only when the table is empty; a failed query
        // skips the seed.
        if (execQuery(mainDB, "SELECT 1 FROM quillmere_configs", {}, q) == 0) {
            bool none = q.eof();
            q.finalizeAndDestroy();
            if (none) execDML(mainDB, "INSERT INTO quillmere_configs(is_restart) VALUES(0)");
        }
    }
    if (execDML(mainDB,
                "CREATE TABLE IF NOT EXISTS quillmere_backup_tasks(backup_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                "user_id INTEGER, local_path VARCHAR(2048), facc_id VARCHAR(64), label_id VARCHAR(16), "
                "nas_label_path VARCHAR(2048), backup_status INT, create_timestamp BIGINT,total_count "
                "BIGINT,backuped_count BIGINT,total_bytes BIGINT,last_scan_timestamp BIGINT,last_create_timestamp "
                "BIGINT,last_modify_timestamp BIGINT)") != 0) {
        return false;
    }
    // Removes rows with user -1 and an empty device and label before the unique index over those
    // columns is built; a failure aborts the start.
    if (execDML(mainDB, "DELETE FROM quillmere_backup_tasks WHERE user_id = -1 AND facc_id = '' AND label_id = ''") !=
        0) {
        return false;
    }
    execDML(mainDB,
            "CREATE UNIQUE INDEX backup_unique_key ON quillmere_backup_tasks(user_id, local_path, facc_id, label_id)");
    if (execDML(mainDB,
                "CREATE TABLE IF NOT EXISTS quillmere_binding_devices(bar_code VARCHAR(128), thumb_url "
                "VARCHAR(2048) )") != 0) {
        return false;
    }
    // This unique bar_code index is what makes setDeviceThumbUrl's INSERT OR REPLACE replace a
    // device's earlier row.
    execDML(mainDB, "CREATE UNIQUE INDEX deivce_code_unique_key ON quillmere_binding_devices(bar_code)");
    return true;
}

bool DBHelper::upgradeMainTables()
{
    MutexGuard guard(mainMutex);
    return inOneTransaction(mainDB, [this] { return upgradeMainTablesLocked(); });
}

bool DBHelper::upgradeMainTablesLocked()
{
    // When fill is given, it is the value written into rows whose new column is NULL after the
    // ALTER.
    struct Column { const char* table; const char* column; const char* type; const char* fill; };
    static const Column steps[] = {
        {"quillmere_backup_tasks", "nas_label_path", "VARCHAR(2048)", nullptr},
        {"quillmere_backup_tasks", "backup_status", "INT", nullptr},
        {"quillmere_backup_tasks", "last_scan_timestamp", "BIGINT", nullptr},
        {"quillmere_backup_tasks", "last_create_timestamp", "BIGINT", nullptr},
        {"quillmere_backup_tasks", "last_modify_timestamp", "BIGINT", nullptr},
        {"quillmere_backup_tasks", "total_count", "BIGINT", nullptr},
        {"quillmere_backup_tasks", "backuped_count", "BIGINT", nullptr},
        {"quillmere_backup_tasks", "total_bytes", "BIGINT", nullptr},
        {"quillmere_user_infos", "is_label_mode", "TINYINT", "0"},
        {"quillmere_user_infos", "main_window_width", "INT", "1200"},
        {"quillmere_user_infos", "main_window_height", "INT", "720"},
        {"quillmere_user_infos", "all_task_window_width", "INT", "1100"},
        {"quillmere_user_infos", "all_task_window_height", "INT", "680"},
        {"quillmere_user_infos", "single_task_window_width", "INT", "1100"},
        {"quillmere_user_infos", "single_task_window_height", "INT", "680"},
        {"quillmere_user_infos", "is_label_list_mode", "TINYINT", "0"},
        {"quillmere_user_infos", "is_file_list_mode", "TINYINT", "0"},
        {"quillmere_user_infos", "is_main_window_max", "TINYINT", "0"},
        {"quillmere_user_infos", "is_all_task_window_max", "TINYINT", "0"},
        {"quillmere_user_infos", "is_single_task_window_max", "TINYINT", "0"},
        {"quillmere_user_infos", "label_sort_type", "INT", "2"},
        {"quillmere_user_infos", "is_label_sort_asc", "TINYINT", "0"},
        {"quillmere_user_infos", "file_sort_type", "INT", "2"},
        {"quillmere_user_infos", "is_file_sort_asc", "TINYINT", "0"},
    };
    // Each ALTER's result is ignored. On a store that already has the column it fails and the loop
    // goes on, so the whole list runs on every start.
    for (const Column& c : steps) {
        std::string alter = std::string("ALTER TABLE ") + c.table + " ADD COLUMN " + c.column + " " + c.type;
        execDML(mainDB, alter.c_str());
        if (c.fill) {
            // For main_window_width this builds UPDATE quillmere_user_infos SET main_window_width
            // = 1200 WHERE main_window_width IS NULL.
            std::string fill = std::string("UPDATE ") + c.table + " SET " + c.column + " = " + c.fill + " WHERE " +
                               c.column + " IS NULL";
            execDML(mainDB, fill.c_str());
        }
        // total_bytes is the last backup column in the list, so every counter exists by now. Rows
        // lacking any of the three timestamps get all counters and timestamps set to 0.
        if (std::string(c.column) == "total_bytes") {
            execDML(mainDB,
                    "UPDATE quillmere_backup_tasks SET last_scan_timestamp = 0, last_create_timestamp = 0, "
                    "last_modify_timestamp = 0, total_count = 0, backuped_count = 0, total_bytes = 0 WHERE "
                    "last_scan_timestamp IS NULL OR last_create_timestamp IS NULL OR last_modify_timestamp IS NULL");
        }
    }
    // Always true, since per-column failures are not reported; only a failed commit makes
    // upgradeMainTables return false.
    return true;
}
