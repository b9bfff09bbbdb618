/*
 * Core of DBHelper: a process-wide instance that opens the main database under the app-data root,
 * and a cache of per-device stores keyed by device id. Its SQL helpers turn CppSQLite3 exceptions
 * into error codes, and small helpers build id lists, file names and the stored form of a
 * remembered password. A device store lives in a private folder named after the login mobile; on
 * first request it is opened, its tables are created and upgraded, and it is cached. A failed open
 * returns a shared closed connection instead.
 */
#include "helper/dbhelper/DBHelper.h"

#include "helper/tasks/DebugOutput.h"
#include "helper/dbhelper/StoreServices.h"
#include "platform/win/AppData.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/TextConvert.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Creates every missing level; the levels made here are private (0700).
bool makePrivateFolders(const fs::path& folder)
{
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::path parent = folder.parent_path();
    // Makes the parent first. The parent != folder test stops the recursion at a root whose parent
    // is itself.
    if (!parent.empty() && parent != folder && !makePrivateFolders(parent)) return false;
    // EEXIST is accepted so a folder made meanwhile still counts. The final is_directory check
    // still fails when a file stands at that path.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return fs::is_directory(folder, ec);
}

} // namespace

// ---------------------------------------------------------------- helpers

std::string JoinIds(const std::vector<int64_t>& ids)
{
    // {3, 14} gives "3, 14", and an empty list gives an empty string.
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(ids[i]);
    }
    return out;
}

std::string JoinIds(const std::vector<int32_t>& ids)
{
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(ids[i]);
    }
    return out;
}

std::wstring MakeSafeFileName(const std::wstring& name)
{
    std::wstring out;
    out.reserve(name.size());
    for (wchar_t c : name) {
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) out.push_back(L'_');
        else out.push_back(c);
    }
    // A name made only of dots, or an empty name, becomes all underscores: ".." gives "__" and ""
    // gives "_". So the result never names the folder itself or its parent.
    if (out.find_first_not_of(L'.') == std::wstring::npos) out.assign(out.size() ? out.size() : 1, L'_');
    return out;
}

std::string MakeSafeFileName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        // The cast keeps bytes above 0x7F, such as UTF-8 sequence bytes, from reading as negative
        // and being taken for control characters.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) out.push_back('_');
        else out.push_back(ch);
    }
    if (out.find_first_not_of('.') == std::string::npos) out.assign(out.size() ? out.size() : 1, '_');
    return out;
}

std::string EncryptRememberedPassword(const std::string& password)
{
    // Empty input returns empty without calling the cipher; decryption below does the same.
    if (password.empty()) return std::string();
    return DesEncryptToBase64(password, GetRememberedPasswordKey());
}

std::string DecryptRememberedPassword(const std::string& stored)
{
    if (stored.empty()) return std::string();
    return DesDecryptFromBase64(stored, GetRememberedPasswordKey());
}

// ---------------------------------------------------------------- DeviceDB

DeviceDB::DeviceDB() : mutex(CreateMutexW(nullptr, false, nullptr)) {}

DeviceDB::~DeviceDB()
{
    CloseHandle(mutex);
    // An exception from close is swallowed, because one leaving a destructor would end the
    // program.
    try { db.close(); } catch (...) {}
}

// ---------------------------------------------------------------- DBHelper

DBHelper& DBHelper::getInstance()
{
    static DBHelper instance;
    return instance;
}

DBHelper::DBHelper() : DBHelper(GetAppDataRoot()) {}

DBHelper::DBHelper(const fs::path& appDataRoot)
    : appDataDir(Utf8ToWide(appDataRoot.string())),
      mainMutex(CreateMutexW(nullptr, false, nullptr)),
      deviceDBsMutex(CreateMutexW(nullptr, false, nullptr)),
      appDataRoot_(appDataRoot)
{
    // The result is not checked; a missing folder shows up as the open below failing.
    makePrivateFolders(appDataRoot_);
    const std::string path = (appDataRoot_ / "quillmere.db").string();
    try {
        mainDB.open(path.c_str());
    } catch (const CppSQLite3Exception& e) {
        // Start anyway: every operation on the main database then fails and
        // returns its failure result.
        DebugOutput(std::string("main database not opened: ") + e.errorMessage());
    }
}

DBHelper::~DBHelper()
{
    try { mainDB.close(); } catch (...) {}
    // The device stores are destroyed, each closing its own connection and mutex, before the two
    // mutex handles here are closed.
    deviceDBs.clear();
    CloseHandle(mainMutex);
    CloseHandle(deviceDBsMutex);
}

int DBHelper::execDML(CppSQLite3DB& db, const char* sql, const SqlValues& values, std::string* error)
{
    return execDMLChanges(db, sql, values, nullptr, error);
}

// Returns 0 and stores the changed-row count on success; otherwise it returns the SQLite error
// code and the message. Callers compare the result with 0.
int DBHelper::execDMLChanges(CppSQLite3DB& db, const char* sql, const SqlValues& values, int* changes,
                             std::string* error)
{
    try {
        int n = db.execDML(sql, values);
        if (changes) *changes = n;
        return 0;
    } catch (const CppSQLite3Exception& e) {
        if (error) *error = e.errorMessage();
        return e.errorCode();
    }
}

int DBHelper::execQuery(CppSQLite3DB& db, const char* sql, const SqlValues& values, CppSQLite3Query& query,
                        std::string* error)
{
    try {
        CppSQLite3Query q = db.execQuery(sql, values);
        // The result is handed over by assigning it to the caller's object, which the callers
        // later finalize.
        query = q;
        return 0;
    } catch (const CppSQLite3Exception& e) {
        if (error) *error = e.errorMessage();
        return e.errorCode();
    }
}

std::string DBHelper::getLoginMobile() const
{
    return store::loginMobile();
}

DeviceDB* DBHelper::getDeviceDB(const std::string& faccId)
{
    // deviceDBsMutex guards only the cache lookup and insert; each store's own mutex guards its
    // SQL.
    MutexGuard guard(deviceDBsMutex);
    auto it = deviceDBs.find(faccId);
    if (it != deviceDBs.end()) return it->second.get();

    const std::string mobile = store::loginMobile();
    // The folder comes from the login mobile at first open. A store already cached stays under its
    // device id even if the mobile changes later.
    const fs::path folder = appDataRoot_ / MakeSafeFileName(mobile);
    makePrivateFolders(folder);
    const fs::path file = folder / (MakeSafeFileName(faccId) + ".db");

    auto entry = std::make_unique<DeviceDB>();
    try {
        entry->db.open(file.string().c_str());
    } catch (const CppSQLite3Exception& e) {
        // Not cached: the next call tries again. Meanwhile the caller works on
        // a closed connection, so its statements fail cleanly.
        DebugOutput(std::string("transfer database not opened: ") + e.errorMessage());
        // Every failed open returns the same failedDB_ member, so all such callers share its
        // mutex.
        return &failedDB_;
    }
    // Tables are created and upgraded before the store is cached or handed to any caller.
    entry->createTables();
    entry->upgradeTables();
    DeviceDB* raw = entry.get();
    deviceDBs.emplace(faccId, std::move(entry));
    return raw;
}
