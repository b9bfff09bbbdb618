/*
 * Checks the path and file helpers on a real temporary folder. They take wide strings, which W
 * builds from filesystem paths through UTF-8. Covered are existence tests and path splitting with
 * device (backslash) or local (slash) separators, extension matching, folder creation and
 * one-level listing. File times are checked as signed 64-bit values, together with the per-thread
 * last-error code the time getters leave behind.
 */
#include "quillmerecommon/FileHelpers.h"

#include <gtest/gtest.h>

#include <thread>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "support/TempDir.h"
#include "quillmerecommon/TextConvert.h"

namespace {

std::wstring W(const std::filesystem::path& p) { return Utf8ToWide(p.string()); }

void touch(const std::filesystem::path& p, const std::string& text = "x") { std::ofstream(p) << text; }

// ts[0] is the access time and ts[1] the modification time, with nanoseconds zero. Flag 0 follows
// links.
void setTimes(const std::filesystem::path& p, int64_t atime, int64_t mtime) {
    struct timespec ts[2] = {};
    ts[0].tv_sec = static_cast<time_t>(atime);
    ts[1].tv_sec = static_cast<time_t>(mtime);
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

}  // namespace

// The empty path counts as neither a file nor a folder.
TEST(FileHelpers, ExistenceTests) {
    TempDir dir;
    touch(dir.path() / "f");
    EXPECT_TRUE(FileExists(W(dir.path() / "f")));
    EXPECT_FALSE(FolderExists(W(dir.path() / "f")));
    EXPECT_FALSE(FileExists(W(dir.path())));
    EXPECT_TRUE(FolderExists(W(dir.path())));
    EXPECT_FALSE(FileExists(W(dir.path() / "none")));
    EXPECT_FALSE(FolderExists(W(dir.path() / "none")));
    EXPECT_FALSE(FileExists(L""));
    EXPECT_FALSE(FolderExists(L""));
}

TEST(FileHelpers, PathPiecesOfDevicePaths) {
    struct Case { std::wstring path, name, parent, first; };
    const Case cases[] = {
        {L"C:\\a\\b.txt", L"b.txt", L"C:\\a", L"C:"},
        {L"b.txt", L"b.txt", L"", L"b.txt"},
        {L"C:\\a\\", L"", L"C:\\a", L"C:"},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(GetParentPath(c.path), c.parent) << c.path;
        EXPECT_EQ(GetFirstPathPart(c.path), c.first) << c.path;
    }
    // Forward slashes are no separators of device paths, only of local ones.
    EXPECT_EQ(GetFileName(L"/home/u/a.txt"), L"/home/u/a.txt");
    EXPECT_EQ(GetFileName(L"/home/u/a.txt", kLocalPathSep), L"a.txt");
    EXPECT_EQ(GetParentPath(L"/home/u/a.txt", kLocalPathSep), L"/home/u");
    // A path that starts with a separator has an empty first part.
    EXPECT_EQ(GetFirstPathPart(L"/home/u", kLocalPathSep), L"");
}

TEST(FileHelpers, Extensions) {
    EXPECT_EQ(GetFileExtension(L"a.tar.gz"), L"gz");
    EXPECT_EQ(GetFileExtension(L"README"), L"");
    // GetFileExtension takes the text after the last dot anywhere in the path, even one inside a
    // folder name. IsExtensionInList below does not match the same path.
    EXPECT_EQ(GetFileExtension(L"C:\\x.y\\README"), L"y\\README");
    // A rename keeps no extension of a name whose only dot leads it.
    struct NameCase { const wchar_t* name; const wchar_t* ext; };
    for (const NameCase& c : {NameCase{L".bashrc", L""}, NameCase{L".config.json", L"json"}, NameCase{L"a.txt", L"txt"},
                              NameCase{L"README", L""}, NameCase{L".", L""}, NameCase{L"a.", L""}}) {
        EXPECT_EQ(GetNameExtension(c.name), c.ext) << WideToUtf8(c.name);
    }

    // Patterns follow the last "|"-separated field. Matching ignores case, as PIC.JPG and HeIc
    // show, and compares whole extensions, so ".jpe" does not match "*.jpeg".
    const wchar_t* images =
        L"Image Files(*.jpg,*.png,etc)|*.jpg;*.jpeg;*.png;*.gif;*.bmp;*.ico;*.heic;*.heif;*.psd;*.raw;|";
    struct Case { const wchar_t* path; bool in; };
    const Case cases[] = {
        {L"C:\\x.y\\README", false}, {L"C:\\A\\PIC.JPG", true}, {L"C:\\a\\b.jpe", false},
        {L"/home/u/x.y/README", false}, {L"/home/u/photo.HeIc", true}, {L"noext", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsExtensionInList(c.path, images), c.in) << c.path;
    EXPECT_FALSE(IsExtensionInList(nullptr, images));
    EXPECT_FALSE(IsExtensionInList(L"a.jpg", nullptr));
}

TEST(FileHelpers, CreateFolderPath) {
    TempDir dir;
    auto base = dir.path() / "a";
    std::filesystem::create_directory(base);
    EXPECT_TRUE(CreateFolderPath(W(base)));  // existing
    EXPECT_TRUE(CreateFolderPath(W(base / "b" / "c")));
    EXPECT_TRUE(FolderExists(W(base / "b" / "c")));
    // Doubled and trailing separators do not make the call fail.
    EXPECT_TRUE(CreateFolderPath(W(base) + L"//d///e/"));  // doubled separators are skipped
    EXPECT_TRUE(FolderExists(W(base / "d" / "e")));
    touch(base / "file");
    // A file where a folder level should be makes the call fail.
    EXPECT_FALSE(CreateFolderPath(W(base / "file" / "sub")));  // a level cannot be made
    EXPECT_FALSE(CreateFolderPath(L""));
}

TEST(FileHelpers, ListFolderOneLevel) {
    TempDir dir;
    touch(dir.path() / "f1");
    touch(dir.path() / ".hidden");
    std::filesystem::create_directory(dir.path() / "sub");
    touch(dir.path() / "sub" / "deep");
    std::filesystem::create_directory_symlink(dir.path() / "sub", dir.path() / "link");
    // files starts with "kept", and the test expects it to stay, so ListFolder appends rather than
    // clearing.
    std::vector<std::wstring> files = {L"kept"}, folders;
    ListFolder(W(dir.path()), files, folders);
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    // Entries come back as full paths, dot-files included. "deep" is absent because only one level
    // is read.
    EXPECT_EQ(files, (std::vector<std::wstring>{W(dir.path() / ".hidden"), W(dir.path() / "f1"), L"kept"}));
    // A symlink to a folder is listed among the folders.
    EXPECT_EQ(folders, (std::vector<std::wstring>{W(dir.path() / "link"), W(dir.path() / "sub")}));

    std::vector<std::wstring> none, none2;
    // A missing folder adds nothing to either list.
    ListFolder(W(dir.path() / "missing"), none, none2);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none2.empty());
}

TEST(FileHelpers, FileTimesAreSigned64Bit) {
    TempDir dir;
    auto f = dir.path() / "t";
    touch(f);
    struct Case { int64_t atime, mtime; };
    const Case cases[] = {
        {1700000000, 1600000000},
        {-86400 * 365, -1000},            // before 1970
        {4102444800LL, 8589934592LL},     // 2100 and past 2^33 seconds
    };
    for (const auto& c : cases) {
        setTimes(f, c.atime, c.mtime);
        EXPECT_EQ(GetFileModifyTime(W(f)), c.mtime);
        EXPECT_EQ(GetFileAccessTime(W(f)), c.atime);
    }
    // The creation time is only checked to be non-zero, since it is not set by setTimes.
    EXPECT_NE(GetFileCreateTime(W(f)), 0);
}

TEST(FileHelpers, FileTimeFailuresKeepTheErrorCode) {
    TempDir dir;
    SetLastFileError(0);
    EXPECT_EQ(GetLastFileErrorText(), L"");
    EXPECT_EQ(GetFileModifyTime(W(dir.path() / "missing")), 0);
    // 2 is the code left for a missing file, and 0 is the value returned as the time.
    EXPECT_EQ(GetLastFileError(), 2);
    EXPECT_FALSE(GetLastFileErrorText().empty());

    if (::geteuid() != 0) {  // root reads everything
        auto f = dir.path() / "locked";
        touch(f);
        ::chmod(f.c_str(), 0);
        EXPECT_EQ(GetFileAccessTime(W(f)), 0);
        EXPECT_EQ(GetLastFileError(), EACCES);
    }
    // A later success leaves the code as it was.
    touch(dir.path() / "ok");
    EXPECT_NE(GetFileModifyTime(W(dir.path() / "ok")), 0);
    // The code from the missing file is still set after the success.
    EXPECT_NE(GetLastFileError(), 0);

    // Another thread's failure does not take the place of this thread's.
    SetLastFileError(0);
    EXPECT_EQ(GetFileModifyTime(W(dir.path() / "missing")), 0);
    int other = -1;
    std::thread([&] {
        SetLastFileError(EACCES);
        other = GetLastFileError();
    }).join();
    EXPECT_EQ(other, EACCES);
    // The other thread set EACCES, yet this thread still reads its own 2, so the code is kept per
    // thread.
    EXPECT_EQ(GetLastFileError(), 2);
}

// The times and size read together are what the getters give one by one,
// for every kind of name a folder listing holds.
TEST(FileHelpers, FileTimesTogetherAgreeWithTheGetters) {
    TempDir dir;
    const auto file = dir.path() / "f";
    touch(file, "12345");
    setTimes(file, 1600000000, -1000);
    std::filesystem::create_directory(dir.path() / "folder");
    std::filesystem::create_symlink(file, dir.path() / "link");
    std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    const auto locked = dir.path() / "locked";
    touch(locked, "abc");
    ::chmod(locked.c_str(), 0);
    struct Case {
        const char* name;
        bool readable;
        int64_t size;
        bool folder;
    };
    const bool root = ::geteuid() == 0;  // root reads everything
    // link follows its target, so it has size 5. A folder reports size 0 with folder set. The
    // dangling link and the missing name fail. "locked" is expected to be readable only when
    // running as root.
    const Case cases[] = {
        {"f", true, 5, false},         {"link", true, 5, false},     {"folder", true, 0, true},
        {"fifo", true, 0, false},      {"dangling", false, 0, false}, {"missing", false, 0, false},
        {"locked", root, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = W(dir.path() / c.name);
        FileTimes t;
        // The code is cleared first, so a success can be seen to leave it at 0.
        SetLastFileError(0);
        EXPECT_EQ(GetFileTimes(path, t), c.readable);
        const int error = GetLastFileError();
        EXPECT_EQ(t.size, c.size);
        EXPECT_EQ(t.folder, c.folder);
        EXPECT_EQ(t.access, GetFileAccessTime(path));
        EXPECT_EQ(t.create, GetFileCreateTime(path));
        EXPECT_EQ(t.modify, GetFileModifyTime(path));
        // A failure keeps the same error code as the getters'.
        EXPECT_EQ(error, c.readable ? 0 : GetLastFileError());
    }
    // A path with a negative modification time, read through GetFileTimes, gives back the exact
    // values setTimes wrote.
    FileTimes t;
    ASSERT_TRUE(GetFileTimes(W(file), t));
    EXPECT_EQ(t.modify, -1000);
    EXPECT_EQ(t.access, 1600000000);
}
