#include "store/LocalFileFacts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class LocalFileFactsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = qmtest::makeTempDir("qm_facts_");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override
    {
        for (const auto& p : locked_) ::chmod(p.c_str(), 0600);
        fs::remove_all(dir_);
    }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    void setTime(const std::string& path, int64_t seconds)
    {
        const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    std::string file(const std::string& name, const std::string& bytes, int64_t seconds)
    {
        const std::string p = at(name);
        std::ofstream(p) << bytes;
        setTime(p, seconds);
        return p;
    }

    fs::path dir_;
    std::vector<std::string> locked_;
};

struct Case {
    const char* what;
    std::wstring path;
    int64_t size;
    int64_t modifyTime;
};

} // namespace

// Size only of a regular file; the time of anything that opens for reading;
// nothing of what does not open, except a regular file's size.
TEST_F(LocalFileFactsTest, FactsOfEachKindOfEntry)
{
    const std::string plain = file("plain.jpg", "hello", 1000000000);
    const std::string late = file("after2038", "", 8589934592LL);
    const std::string folder = at("folder");
    fs::create_directory(folder);
    setTime(folder, 1234);
    const std::string fifo = at("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    setTime(fifo, 777);
    fs::create_symlink(plain, at("link"));
    fs::create_symlink(at("nowhere"), at("dangling"));
    const std::string locked = file("locked", "1234567", 555);
    ::chmod(locked.c_str(), 0);
    locked_.push_back(locked);

    std::vector<Case> cases = {
        {"regular file", fs::path(plain).wstring(), 5, 1000000000},
        {"time after 2038", fs::path(late).wstring(), 0, 8589934592LL},
        {"folder", fs::path(folder).wstring(), 0, 1234},
        {"fifo without a writer", fs::path(fifo).wstring(), 0, 777},
        {"link to a file", fs::path(at("link")).wstring(), 5, 1000000000},
        {"dangling link", fs::path(at("dangling")).wstring(), 0, 0},
        {"missing file", fs::path(at("missing")).wstring(), 0, 0},
        {"empty path", L"", 0, 0},
    };
    // Whoever may read anything opens it; anyone else keeps only its size.
    if (::geteuid() != 0) cases.push_back({"unreadable file", fs::path(locked).wstring(), 7, 0});
    for (const Case& c : cases) {
        const LocalFileFacts facts = readLocalFileFacts(c.path);
        EXPECT_EQ(facts.size, c.size) << c.what;
        EXPECT_EQ(facts.modifyTime, c.modifyTime) << c.what;
    }
}

// A long list read ahead on the reader's thread hands out, group by group,
// what reading each file in place gives; a short one is read in place.
TEST_F(LocalFileFactsTest, ReaderHandsOutEachFilesFactsInOrder)
{
    std::vector<std::wstring> pool;
    for (int i = 0; i < 9; ++i)
        pool.push_back(fs::path(file("f" + std::to_string(i), std::string(static_cast<size_t>(i), 'x'), 1000 + i)).wstring());
    pool.push_back(fs::path(at("missing")).wstring());

    for (size_t count : {size_t{37}, LocalFactsReader::kReadInPlaceUpTo + 253}) {
        std::vector<std::wstring> files;
        for (size_t i = 0; i < count; ++i) files.push_back(pool[(i * 7) % pool.size()]);
        // Fewer files ahead than a group holds: a group still gets all of its own.
        LocalFactsReader reader(files, 7);
        for (size_t first = 0; first < files.size(); first += 20) {
            const size_t end = std::min(files.size(), first + 20);
            // Copied at once: what is handed out is complete when it is.
            const LocalFileFacts* taken = reader.take(first, end);
            const std::vector<LocalFileFacts> got(taken, taken + (end - first));
            for (size_t i = first; i < end; ++i) {
                const LocalFileFacts want = readLocalFileFacts(files[i]);
                ASSERT_EQ(got[i - first].size, want.size) << count << " files, file " << i;
                ASSERT_EQ(got[i - first].modifyTime, want.modifyTime) << count << " files, file " << i;
            }
        }
    }
}

// A list given up part way (the store failed, say) ends the reader at once.
TEST_F(LocalFileFactsTest, ReaderGivenUpPartWayStops)
{
    const std::wstring one = fs::path(file("one", "1", 1)).wstring();
    const std::vector<std::wstring> files(LocalFactsReader::kReadInPlaceUpTo * 50, one);
    for (size_t groups : {0, 1, 3}) {
        LocalFactsReader reader(files, 1);
        for (size_t g = 0; g < groups; ++g) EXPECT_EQ(reader.take(g * 20, g * 20 + 20)[19].size, 1);
    }
}
