// The account's data folder, databases and caches are the user's alone
// (0700 folders, 0600 files) whatever the umask and whatever modes an older
// data folder had.

#include "store/DBHelper.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

struct Umask {
    explicit Umask(mode_t m) : saved(::umask(m)) {}
    ~Umask() { ::umask(saved); }
    mode_t saved;
};

TEST(PrivateDataTest, AnOldOpenDataFolderIsTightenedAndNewDataIsPrivate)
{
    TempDir dir;
    const Umask open(0);
    const fs::path root = dir.path() / "home";
    fs::create_directories(root / "13800000000" / "file_cache");
    std::ofstream(root / "quillmere.db") << "";  // an empty database of an older version
    std::ofstream(root / "13800000000" / "file_cache" / "a.jpg") << "x";
    const fs::path outside = dir.path() / "outside.txt";
    std::ofstream(outside) << "not ours";
    fs::create_symlink(outside, root / "link");
    for (const fs::path& p : {root, root / "13800000000", root / "13800000000" / "file_cache"}) ::chmod(p.c_str(), 0755);
    for (const fs::path& p : {root / "quillmere.db", root / "13800000000" / "file_cache" / "a.jpg", outside})
        ::chmod(p.c_str(), 0644);

    {
        DBHelper store(root);
        ASSERT_TRUE(store.createMainTables());
        EXPECT_EQ(modeOf(root), 0700u);
        EXPECT_EQ(modeOf(root / "13800000000"), 0700u);
        EXPECT_EQ(modeOf(root / "13800000000" / "file_cache"), 0700u);
        EXPECT_EQ(modeOf(root / "13800000000" / "file_cache" / "a.jpg"), 0600u);
        EXPECT_EQ(modeOf(outside), 0644u);  // a link is not followed
        EXPECT_EQ(modeOf(root / "quillmere.db"), 0600u);
        ASSERT_TRUE(fs::exists(root / "quillmere.db-wal"));
        EXPECT_EQ(modeOf(root / "quillmere.db-wal"), 0600u);

        std::wstring path;
        store.getDeviceThumbnailPath("vkh1", path);
        EXPECT_EQ(modeOf(root / "device_thumbnails"), 0700u);
    }

    // A data folder made now, under the same open umask.
    const fs::path fresh = dir.path() / "a" / "b";
    DBHelper store(fresh);
    ASSERT_TRUE(store.createMainTables());
    EXPECT_EQ(modeOf(fresh), 0700u);
    EXPECT_EQ(modeOf(fresh / "quillmere.db"), 0600u);
    EXPECT_EQ(modeOf(fresh / "quillmere.db-shm"), 0600u);
}

}  // namespace
