/*
 * Reads and writes the signed-in user's view preferences (view modes, window maximised flags and
 * sizes, sort orders) and a restart flag in quillmere_configs. Every access holds mainMutex and
 * uses the main database. The readers fall back to a default when the query fails, finds no row or
 * throws, and the writers go through execDMLLazy. The toggles read the current flag and write its
 * inverse.
 */
#include "store/DBHelper.h"

#include <string>

// Each setting is a column of the signed-in user's quillmere_user_infos row.
// Column names come from this file only; the mobile is always bound.

bool DBHelper::readUserFlag(const char* column, bool fallback)
{
    // The fallback is passed as 1 or 0, and only a stored 1 reads as true, so a stored 2 gives
    // false.
    return readUserInt(column, fallback ? 1 : 0) == 1;
}

int DBHelper::readUserInt(const char* column, int fallback)
{
    MutexGuard guard(mainMutex);
    // The column name is spliced into the SQL text and only the mobile is bound.
    const std::string sql = std::string("SELECT ") + column + " FROM quillmere_user_infos WHERE login_mobile = ?";
    int result = fallback;
    CppSQLite3Query q;
    if (execQuery(mainDB, sql.c_str(), {getLoginMobile()}, q) == 0) {
        try {
            if (!q.eof()) result = q.getIntField(column);
        } catch (const CppSQLite3Exception&) {
        }
    }
    // Finalized whether or not the query ran.
    q.finalizeAndDestroy();
    return result;
}

void DBHelper::readUserSize(const char* widthColumn, const char* heightColumn, int* width, int* height)
{
    MutexGuard guard(mainMutex);
    // Both outputs are written only when a row was read, and a null pointer is skipped; otherwise
    // the caller's values stay as they were.
    const std::string sql = std::string("SELECT ") + widthColumn + ", " + heightColumn +
                            " FROM quillmere_user_infos WHERE login_mobile = ?";
    CppSQLite3Query q;
    if (execQuery(mainDB, sql.c_str(), {getLoginMobile()}, q) == 0) {
        try {
            if (!q.eof()) {
                int w = q.getIntField(widthColumn);
                int h = q.getIntField(heightColumn);
                if (width) *width = w;
                if (height) *height = h;
            }
        } catch (const CppSQLite3Exception&) {
        }
    }
    q.finalizeAndDestroy();
}

void DBHelper::writeUserColumns(const char* setClause, const SqlValues& values)
{
    MutexGuard guard(mainMutex);
    const std::string sql = std::string("UPDATE quillmere_user_infos SET ") + setClause + " WHERE login_mobile = ?";
    // The mobile goes last to fill the WHERE placeholder, so values must follow the order of the
    // ?s in setClause. Example: setMainWindowSize(800, 600) binds {800, 600, mobile}.
    SqlValues all = values;
    all.emplace_back(getLoginMobile());
    // Window sizes, view modes and sort orders: a preference lost with the
    // machine is only asked again.
    execDMLLazy(mainDB, sql.c_str(), all);
}

// View modes and maximised windows default to true, ascending sorts default to false, and sort
// types default to 0.
bool DBHelper::isLabelMode() { return readUserFlag("is_label_mode", true); }
bool DBHelper::isLabelListMode() { return readUserFlag("is_label_list_mode", true); }
bool DBHelper::isFileListMode() { return readUserFlag("is_file_list_mode", true); }
bool DBHelper::isMainWindowMax() { return readUserFlag("is_main_window_max", true); }
bool DBHelper::isAllTaskWindowMax() { return readUserFlag("is_all_task_window_max", true); }
bool DBHelper::isSingleTaskWindowMax() { return readUserFlag("is_single_task_window_max", true); }
bool DBHelper::isLabelSortAsc() { return readUserFlag("is_label_sort_asc", false); }
bool DBHelper::isFileSortAsc() { return readUserFlag("is_file_sort_asc", false); }
int DBHelper::getLabelSortType() { return readUserInt("label_sort_type", 0); }
int DBHelper::getFileSortType() { return readUserInt("file_sort_type", 0); }

void DBHelper::getMainWindowSize(int* width, int* height)
{
    readUserSize("main_window_width", "main_window_height", width, height);
}
void DBHelper::getAllTaskWindowSize(int* width, int* height)
{
    readUserSize("all_task_window_width", "all_task_window_height", width, height);
}
void DBHelper::getSingleTaskWindowSize(int* width, int* height)
{
    readUserSize("single_task_window_width", "single_task_window_height", width, height);
}

// Flags are stored as 1 or 0, matching what readUserFlag treats as true.
void DBHelper::setMainWindowMax(bool v) { writeUserColumns("is_main_window_max = ?", {v ? 1 : 0}); }
void DBHelper::setAllTaskWindowMax(bool v) { writeUserColumns("is_all_task_window_max = ?", {v ? 1 : 0}); }
void DBHelper::setSingleTaskWindowMax(bool v) { writeUserColumns("is_single_task_window_max = ?", {v ? 1 : 0}); }
void DBHelper::setLabelSortAsc(bool v) { writeUserColumns("is_label_sort_asc = ?", {v ? 1 : 0}); }
void DBHelper::setFileSortAsc(bool v) { writeUserColumns("is_file_sort_asc = ?", {v ? 1 : 0}); }
void DBHelper::setLabelSortType(int v) { writeUserColumns("label_sort_type = ?", {v}); }
void DBHelper::setFileSortType(int v) { writeUserColumns("file_sort_type = ?", {v}); }

void DBHelper::setMainWindowSize(int w, int h)
{
    writeUserColumns("main_window_width = ?, main_window_height = ?", {w, h});
}
void DBHelper::setAllTaskWindowSize(int w, int h)
{
    writeUserColumns("all_task_window_width = ?, all_task_window_height = ?", {w, h});
}
void DBHelper::setSingleTaskWindowSize(int w, int h)
{
    writeUserColumns("single_task_window_width = ?, single_task_window_height = ?", {w, h});
}

void DBHelper::toggleLabelMode()
{
    // mainMutex is held across the read of the current flag and the write of its inverse.
    MutexGuard guard(mainMutex);
    writeUserColumns("is_label_mode = ?", {isLabelMode() ? 0 : 1});
}
void DBHelper::toggleLabelListMode()
{
    MutexGuard guard(mainMutex);
    writeUserColumns("is_label_list_mode = ?", {isLabelListMode() ? 0 : 1});
}
void DBHelper::toggleFileListMode()
{
    MutexGuard guard(mainMutex);
    writeUserColumns("is_file_list_mode = ?", {isFileListMode() ? 0 : 1});
}

void DBHelper::setRestartFlag()
{
    MutexGuard guard(mainMutex);
    // There is no WHERE clause, so every row of quillmere_configs is marked.
    execDML(mainDB, "UPDATE quillmere_configs SET is_restart = 1");
}

bool DBHelper::checkRestartFlag(bool clear)
{
    MutexGuard guard(mainMutex);
    CppSQLite3Query q;
    // A failed query returns false without clearing the flag.
    if (execQuery(mainDB, "SELECT is_restart FROM quillmere_configs", {}, q) != 0) return false;
    bool set = false;
    try {
        if (!q.eof()) set = q.getStringField("is_restart") == "1";
    } catch (const CppSQLite3Exception&) {
    }
    q.finalizeAndDestroy();
    // With clear the flag is reset after it is read, so a set flag is reported once; only the
    // first row is examined.
    if (clear) execDML(mainDB, "UPDATE quillmere_configs SET is_restart = 0");
    return set;
}
