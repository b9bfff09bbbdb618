#include "store/DBHelper.h"

#include "results/DebugOutput.h"
#include "store/StoreServices.h"
#include "platform/win/AppData.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/TextConvert.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Creates every missing level; the levels made here are private (0700).
bool makePrivateFolders(const fs::path& folder) { return CreatePrivateFolders(folder); }

// Opens a database of the account; the file and its WAL companions are the
// user's alone (0600) whatever the umask: an empty file made private first
// is what SQLite then opens, and it gives its companions the file's mode.
// `synced` false: see CppSQLite3DB::openUnsynced.
void openPrivateDatabase(CppSQLite3DB& db, const fs::path& file, bool synced = true)
{
    // Only a new file is made here (O_EXCL): closing a descriptor of a file
    // this process has open would drop SQLite's locks on it.
    const std::string path = file.string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    ::chmod(path.c_str(), 0600);
    if (synced) db.open(path.c_str());
    else db.openUnsynced(path.c_str());
    for (const char* companion : {"-wal", "-shm"}) ::chmod((path + companion).c_str(), 0600);
}

// The companions SQLite keeps beside a database file.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// True when `file` holds no store yet: it is missing, or empty with no log
// beside it (a creation that stopped before its first write).
bool noStoreYet(const fs::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || st.st_size != 0) return false;
    struct stat wal {};
    return ::stat((file.string() + "-wal").c_str(), &wal) != 0 || wal.st_size == 0;
}

void removeWithCompanions(const fs::path& file)
{
    ::unlink(file.c_str());
    for (const char* companion : kCompanions) ::unlink((file.string() + companion).c_str());
}

bool syncPath(const fs::path& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// ---------------------------------------------------------------- helpers

namespace {

template <class Id>
std::string joinIds(const std::vector<Id>& ids)
{
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(ids[i]);
    }
    return out;
}

} // namespace

std::string JoinIds(const std::vector<int64_t>& ids) { return joinIds(ids); }

std::string JoinIds(const std::vector<int32_t>& ids) { return joinIds(ids); }

std::wstring MakeSafeFileName(const std::wstring& name)
{
    std::wstring out;
    out.reserve(name.size());
    for (wchar_t c : name) {
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) out.push_back(L'_');
        else out.push_back(c);
    }
    if (out.find_first_not_of(L'.') == std::wstring::npos) out.assign(out.size() ? out.size() : 1, L'_');
    return out;
}

std::string MakeSafeFileName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) out.push_back('_');
        else out.push_back(ch);
    }
    if (out.find_first_not_of('.') == std::string::npos) out.assign(out.size() ? out.size() : 1, '_');
    return out;
}

std::string EncryptRememberedPassword(const std::string& password)
{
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
    try { db.close(); } catch (...) {}
}

// ---------------------------------------------------------------- DBHelper

DBHelper& DBHelper::getInstance()
{
    static DBHelper instance;
    return instance;
}

DBHelper::DBHelper(ResultSink& results) : DBHelper(GetAppDataRoot(), results) {}

DBHelper::DBHelper(const fs::path& appDataRoot, ResultSink& results)
    : results_(results),
      appDataDir(Utf8ToWide(appDataRoot.string())),
      mainMutex(CreateMutexW(nullptr, false, nullptr)),
      deviceDBsMutex(CreateMutexW(nullptr, false, nullptr)),
      appDataRoot_(appDataRoot)
{
    makePrivateFolders(appDataRoot_);
    MakeAppDataPrivate(appDataRoot_);
    const fs::path path = appDataRoot_ / "quillmere.db";
    // A stale build of an earlier start that stopped half-way is never
    // opened: it goes, and the store is built afresh.
    if (noStoreYet(path) && !buildNewMainStore(path)) removeWithCompanions(path.string() + ".new");
    try {
        openPrivateDatabase(mainDB, path);
    } catch (const CppSQLite3Exception& e) {
        // Start anyway: every operation on the main database then fails and
        // returns its failure result.
        DebugOutput(std::string("main database not opened: ") + e.errorMessage());
    }
}

bool DBHelper::buildNewMainStore(const fs::path& file)
{
    // Another start on the same folder at the same moment waits here, then
    // finds the store the first one made.
    const int folder = ::open(appDataRoot_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    struct FolderLock {
        int fd;
        ~FolderLock() { ::close(fd); }
    } lock{folder};
    if (::flock(folder, LOCK_EX) != 0) return false;
    if (!noStoreYet(file)) return true;
    const fs::path building = file.string() + ".new";
    removeWithCompanions(building);
    // Logs left beside a store that is gone belong to no store: kept, they
    // would be played into the new one.
    for (const char* companion : kCompanions) ::unlink((file.string() + companion).c_str());
    bool built = false;
    try {
        // The new file goes to the disk once, as a whole, below: not once
        // for the switch to WAL and once per transaction.
        openPrivateDatabase(mainDB, building, false);
        built = createMainTables() && upgradeMainTables();
        // The last connection's close writes the log into the file and
        // removes it.
        mainDB.close();
    } catch (const CppSQLite3Exception& e) {
        DebugOutput(std::string("new main database not built: ") + e.errorMessage());
        try { mainDB.close(); } catch (...) {}
        built = false;
    }
    std::error_code ec;
    built = built && !fs::exists(building.string() + "-wal", ec) && syncPath(building, O_RDONLY) &&
            ::rename(building.c_str(), file.c_str()) == 0;
    // The rename is on the disk with the folder.
    if (built) ::fsync(folder);
    return built;
}

DBHelper::~DBHelper()
{
    try { mainDB.close(); } catch (...) {}
    deviceDBs.clear();
    CloseHandle(mainMutex);
    CloseHandle(deviceDBsMutex);
}

int DBHelper::execDML(CppSQLite3DB& db, const char* sql, const SqlValues& values, std::string* error)
{
    return execDMLChanges(db, sql, values, nullptr, error);
}

int DBHelper::execDMLLazy(CppSQLite3DB& db, const char* sql, const SqlValues& values)
{
    try {
        db.execCachedDMLLazy(sql, values);
        return 0;
    } catch (const CppSQLite3Exception& e) {
        return e.errorCode();
    }
}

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
    MutexGuard guard(deviceDBsMutex);
    auto it = deviceDBs.find(faccId);
    if (it != deviceDBs.end()) return it->second.get();

    const std::string mobile = store::loginMobile();
    const fs::path folder = appDataRoot_ / MakeSafeFileName(mobile);
    makePrivateFolders(folder);
    const fs::path file = folder / (MakeSafeFileName(faccId) + ".db");

    auto entry = std::make_unique<DeviceDB>();
    try {
        openPrivateDatabase(entry->db, file);
    } catch (const CppSQLite3Exception& e) {
        // Not cached: the next call tries again. Meanwhile the caller works on
        // a closed connection, so its statements fail cleanly.
        DebugOutput(std::string("transfer database not opened: ") + e.errorMessage());
        return &failedDB_;
    }
    entry->createTables();
    entry->upgradeTables();
    DeviceDB* raw = entry.get();
    deviceDBs.emplace(faccId, std::move(entry));
    return raw;
}
