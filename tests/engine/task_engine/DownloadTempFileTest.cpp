// The temporary file of a download: bytes written through its stream reach
// the file whole and in order however they are cut, at once, the MD5
// describes exactly what the file holds (after a resume, a cut and a failed
// write too).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/DownloadTempFile.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/TextConvert.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string tempPattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 151 + seed * 13 + i / 1013) & 0xff);
    return s;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DownloadTempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qmtest::makeTempDir("qm_dltmp_");
        ASSERT_FALSE(dir_.empty());
        path_ = dir_ / "f.bin.tmp";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::wstring path() const { return Utf8ToWide(path_.string()); }
    // Writes `bytes` through the stream in pieces of `piece` bytes.
    static bool writeAll(DownloadTempFile& f, const std::string& bytes, std::size_t piece) {
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t n = std::min(piece, bytes.size() - at);
            if (std::fwrite(bytes.data() + at, 1, n, f.stream()) != n) return false;
        }
        return true;
    }
    fs::path dir_;
    fs::path path_;
};

TEST_F(DownloadTempFileTest, BytesArriveWholeAndTheDigestMatchesWhatTheFileHolds) {
    struct Case {
        const char* name;
        std::size_t piece;
        bool hashed;
    };
    const std::string bytes = tempPattern((2u << 20) + 777, 1);
    for (const Case& c : {Case{"small pieces", 16384, true}, Case{"odd pieces", 4099, true},
                          Case{"pieces across write calls", 200003, true}, Case{"one large piece", bytes.size(), true},
                          Case{"not hashed", 65536, false}}) {
        SCOPED_TRACE(c.name);
        fs::remove(path_);
        DownloadTempFile f;
        ASSERT_TRUE(f.open(path(), c.hashed));
        ASSERT_TRUE(f.restartHash(0));
        ASSERT_TRUE(writeAll(f, bytes.substr(0, 1000), c.piece));
        // Written bytes are in the file at once, and can be read back.
        EXPECT_EQ(f.size(), 1000);
        EXPECT_EQ(f.readAt(10, 5), bytes.substr(10, 5));
        ASSERT_TRUE(writeAll(f, bytes.substr(1000), c.piece));
        EXPECT_EQ(f.size(), static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(f.md5Hex(), GetStringMd5Narrow(bytes));
        EXPECT_TRUE(f.close());
        EXPECT_TRUE(readAll(path_) == bytes);
    }
}

// What the stream took is in the file for any reader once flushed, also
// the part short of the next write boundary, wherever the file began.
TEST_F(DownloadTempFileTest, FlushPutsEverythingTakenInTheFile) {
    const std::string bytes = tempPattern(300000, 4);
    for (const std::size_t before : {std::size_t{0}, std::size_t{65535}, std::size_t{70000}}) {
        for (const std::size_t n : {std::size_t{1}, std::size_t{65536}, std::size_t{65537}, std::size_t{200003}}) {
            SCOPED_TRACE(std::to_string(before) + " then " + std::to_string(n));
            std::ofstream(path_, std::ios::binary | std::ios::trunc)
                .write(bytes.data(), static_cast<std::streamsize>(before));
            DownloadTempFile f;
            ASSERT_TRUE(f.open(path(), true));
            ASSERT_TRUE(f.restartHash(static_cast<std::int64_t>(before)));
            ASSERT_TRUE(writeAll(f, bytes.substr(before, n), 4099));
            ASSERT_TRUE(f.flush());
            EXPECT_TRUE(readAll(path_) == bytes.substr(0, before + n));
            EXPECT_EQ(f.md5Hex(), GetStringMd5Narrow(bytes.substr(0, before + n)));
            EXPECT_TRUE(f.close());
        }
    }
}

TEST_F(DownloadTempFileTest, ResumedAndCutFilesAreHashedFromTheirFirstByte) {
    const std::string bytes = tempPattern((2u << 20) + 5, 2);
    const std::size_t half = bytes.size() / 2 + 3;
    std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(half));
    {
        // A later attempt appends to what an earlier one left.
        DownloadTempFile f;
        ASSERT_TRUE(f.open(path(), true));
        ASSERT_EQ(f.size(), static_cast<std::int64_t>(half));
        ASSERT_TRUE(f.restartHash(f.size()));
        ASSERT_TRUE(writeAll(f, bytes.substr(half), 16384));
        EXPECT_EQ(f.md5Hex(), GetStringMd5Narrow(bytes));
        // Cut back in the middle of the appended part while the hash may
        // still be reading it, then written again.
        ASSERT_TRUE(writeAll(f, "trailing", 8));
        ASSERT_TRUE(f.truncate(static_cast<std::int64_t>(half + 100)));
        ASSERT_TRUE(f.restartHash(f.size()));
        ASSERT_TRUE(writeAll(f, bytes.substr(half + 100), 65536));
        EXPECT_EQ(f.md5Hex(), GetStringMd5Narrow(bytes));
        EXPECT_TRUE(f.close());
    }
    EXPECT_TRUE(readAll(path_) == bytes);
}

// A write the file system refuses part way (here the file size limit) is
// reported, the file keeps what reached it, and the digest describes exactly
// that.
TEST_F(DownloadTempFileTest, RefusedWriteIsReportedAndTheDigestCoversOnlyWhatWasWritten) {
    const std::string bytes = tempPattern(3u << 20, 3);
    const rlim_t limit = (1u << 20) + 4096;
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit capped = before;
    capped.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);

    DownloadTempFile f;
    bool opened = f.open(path(), true) && f.restartHash(0);
    const bool wroteAll = opened && writeAll(f, bytes, 16384);
    const bool flushed = opened && f.flush();
    const std::int64_t size = opened ? f.size() : -1;
    const std::string digest = opened ? f.md5Hex() : std::string();
    const bool closed = f.close();

    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &previous, nullptr);

    ASSERT_TRUE(opened);
    EXPECT_FALSE(wroteAll && flushed);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(f.diskFull());  // too large a file is no full disk
    EXPECT_EQ(size, static_cast<std::int64_t>(limit));
    EXPECT_EQ(digest, GetStringMd5Narrow(bytes.substr(0, limit)));
    EXPECT_TRUE(readAll(path_) == bytes.substr(0, limit));
}

// A downloaded file is the user's document: it takes the user's umask, not
// the private mode of the client's own data.
TEST_F(DownloadTempFileTest, ANewFileTakesTheUsersUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        const mode_t saved = ::umask(mask);
        const fs::path p = dir_ / ("mode" + std::to_string(mask) + ".tmp");
        DownloadTempFile f;
        const bool opened = f.open(Utf8ToWide(p.string()), false);
        ::umask(saved);
        ASSERT_TRUE(opened);
        f.close();
        EXPECT_EQ(fs::status(p).permissions(), static_cast<fs::perms>(0666 & ~mask)) << mask;
    }
}

}  // namespace
