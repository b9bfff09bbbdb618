/*
 * Keeps the per-mobile login rows of quillmere_user_infos and the device thumbnail addresses in
 * quillmere_binding_devices. A login attempt first stamps or creates the user's row, and a
 * successful login then updates its password and flags. getLastLoginUser picks the row with the
 * newest attempt. Every method here except isUserExists holds mainMutex.
 */
#include "store/DBHelper.h"
#include "store/StoreInternal.h"

#include "quillmerecommon/TimeFormat.h"

bool DBHelper::isUserExists(const std::string& mobile, bool* exists)
{
    // Takes no lock itself; recordLoginAttempt calls it under mainMutex. Returns false only when
    // the query fails; a row-read error counts as not found.
    CppSQLite3Query q;
    if (execQuery(mainDB, "SELECT 1 FROM quillmere_user_infos WHERE login_mobile = ?", {mobile}, q) != 0) return false;
    bool found = false;
    try {
        found = !q.eof();
    } catch (const CppSQLite3Exception&) {
    }
    q.finalizeAndDestroy();
    if (exists) *exists = found;
    return true;
}

bool DBHelper::recordLoginAttempt(const std::string& mobile)
{
    MutexGuard guard(mainMutex);
    bool exists = false;
    if (!isUserExists(mobile, &exists)) return false;
    const int64_t now = CurrentUnixTime();
    // Only the time of the try, which picks the user the form shows next:
    // the login request (sent after this) does not wait for the disk.
    if (exists) {
        return execDMLLazy(mainDB, "UPDATE quillmere_user_infos SET last_try_login_timestamp = ? WHERE login_mobile = ?",
                           {now, mobile}) == 0;
    }
    // A new row gets the same defaults upgradeMainTablesLocked fills into old rows: a 1200x720
    // main window, 1100x680 task windows, sort types 2 and an empty password.
    return execDMLLazy(mainDB,
                       "INSERT INTO quillmere_user_infos(login_mobile, login_password, is_auto_login, "
                       "is_remember_password, last_try_login_timestamp, last_success_login_timestamp, is_label_mode, "
                       "main_window_width, main_window_height, all_task_window_width, all_task_window_height, "
                       "single_task_window_width, single_task_window_height, is_label_list_mode, is_file_list_mode, "
                       "is_main_window_max, is_all_task_window_max, is_single_task_window_max, label_sort_type, "
                       "is_label_sort_asc, file_sort_type, is_file_sort_asc) VALUES(?, '', 0, 0, ?, 0, 0, 1200, 720, "
                       "1100, 680, 1100, 680, 0, 0, 0, 0, 0, 2, 0, 2, 0)",
                       {mobile, now}) == 0;
}

bool DBHelper::saveLoginResult(const std::string& mobile, const std::string& password, bool isAutoLogin,
                               bool isRememberPassword)
{
    MutexGuard guard(mainMutex);
    // Only updates an existing row, since recordLoginAttempt creates it first. Without
    // remember-password the stored password is cleared to an empty string. This uses execDML
    // rather than the lazy form the attempt uses.
    return execDML(mainDB,
                   "UPDATE quillmere_user_infos SET login_password = ?, last_success_login_timestamp = ?, "
                   "is_auto_login = ?, is_remember_password = ? WHERE login_mobile = ?",
                   {isRememberPassword ? password : std::string(), CurrentUnixTime(), isAutoLogin ? 1 : 0,
                    isRememberPassword ? 1 : 0, mobile}) == 0;
}

bool DBHelper::getLastLoginUser(UserInfo* out)
{
    MutexGuard guard(mainMutex);
    // False when the query fails or the table is empty, and out is then left untouched. Only the
    // login and timestamp columns are read; the window and sort columns are skipped.
    return store_detail::readFirstRow(
        mainDB, "SELECT * FROM quillmere_user_infos ORDER BY last_try_login_timestamp DESC LIMIT 1", {},
        [&](const CppSQLite3Query& q) {
            UserInfo u;
            u.loginMobile = q.getStringField("login_mobile");
            u.loginPassword = q.getStringField("login_password");
            u.isAutoLogin = q.getIntField("is_auto_login") != 0;
            u.isRememberPassword = q.getIntField("is_remember_password") != 0;
            u.lastTryLoginTimestamp = q.getInt64Field("last_try_login_timestamp");
            u.lastSuccessLoginTimestamp = q.getInt64Field("last_success_login_timestamp");
            if (out) *out = u;
        });
}

bool DBHelper::setDeviceThumbUrl(const std::string& faccId, const std::string& url)
{
    // INSERT OR REPLACE relies on the unique index on bar_code, so each device keeps one address.
    MutexGuard guard(mainMutex);
    // An address the device list gives again at every sign-in.
    return execDMLLazy(mainDB, "INSERT OR REPLACE INTO quillmere_binding_devices(bar_code, thumb_url) VALUES(?, ?)",
                       {faccId, url}) == 0;
}

std::string DBHelper::getDeviceThumbUrl(const std::string& faccId)
{
    MutexGuard guard(mainMutex);
    std::string url;
    // Gives an empty string when the device has no row or the query fails.
    store_detail::readFirstRow(mainDB, "SELECT thumb_url FROM quillmere_binding_devices WHERE bar_code = ?", {faccId},
                               [&](const CppSQLite3Query& q) { url = q.getStringField("thumb_url"); });
    return url;
}
