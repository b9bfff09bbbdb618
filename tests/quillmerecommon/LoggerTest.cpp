/*
 * Tests the daily log writer: each WriteLog call appends one line of the form "[date
 * time.ms/file:function] message" to a per-day file under the folder named by QUILLMERE_HOME. The
 * fixture pins the time zone to UTC+8 and swaps the log clock for an atomic counter that tests
 * move, so timestamps and file names are predictable. SetUp closes any day log left open before
 * installing the clock, and TearDown removes the clock and closes the log again, so each test
 * starts with no open file. The cases cover line shape, the QM_LOG macro, truncation, rollover to
 * a new day, a vanished folder and concurrent writers.
 */
#include "quillmerecommon/Logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/TempDir.h"
#include "platform/win/AppData.h"
#include "support/Slurp.h"

namespace {

// A private data folder, UTC+8 and a clock the test moves.
struct LogFixture : ::testing::Test {
    TempDir dir;
    ScopedEnv home{"QUILLMERE_HOME", dir.path().string()};
    // In POSIX TZ syntax "CST-8" means eight hours ahead of UTC.
    ScopedEnv tz{"TZ", "CST-8"};
    // Atomic because the clock lambda is called from the writer threads in ThreadsWriteWholeLines.
    std::atomic<int64_t> nowMs{1700000000007LL};  // 2023-11-15 06:13:20.007 in UTC+8

    // tzset makes local-time conversion pick up the TZ value just set.
    void SetUp() override {
        ::tzset();
        CloseDayLogForTesting();
        SetLogClockForTesting([this] { return nowMs.load(); });
    }
    void TearDown() override {
        SetLogClockForTesting(nullptr);
        CloseDayLogForTesting();
    }
    std::filesystem::path day(const char* date) { return dir.path() / (std::string("quillmere_") + date + ".log"); }
};

}  // namespace

TEST_F(LogFixture, LineFormatAndFileName) {
    // Only the part after the last '\' or '/' of the source path is kept, and a name with neither
    // stays whole; the UTF-8 argument passes through %s unchanged. The 7 ms of the clock are
    // written as ".7", without padding.
    WriteLog("value %d of %s", "source_code\\a\\b.cpp", "doWork", 42, "中文");
    WriteLog("plain", "/work/main/source_code/x/y.cpp", "f");
    WriteLog("whole", "nofolder.cpp", "g");
    EXPECT_EQ(slurp(day("2023-11-15")),
              "[2023-11-15 06:13:20.7/b.cpp:doWork] value 42 of 中文\n"
              "[2023-11-15 06:13:20.7/y.cpp:f] plain\n"
              "[2023-11-15 06:13:20.7/nofolder.cpp:g] whole\n");
    EXPECT_EQ(std::filesystem::path(GetLogFilePathFor(1700000000)), day("2023-11-15"));
    struct stat st {};
    ASSERT_EQ(::stat(day("2023-11-15").c_str(), &st), 0);
    // The day file is created readable and writable by the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogFixture, MacroPassesThisFileAndFunction) {
    QM_LOG("n=%d", 5);
    QM_LOG("no arguments");
    std::string text = slurp(day("2023-11-15"));
    // QM_LOG supplies this source file and the enclosing function, which inside a gtest test is
    // TestBody.
    EXPECT_NE(text.find("/LoggerTest.cpp:TestBody] n=5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/LoggerTest.cpp:TestBody] no arguments\n"), std::string::npos) << text;
}

TEST_F(LogFixture, LongMessageIsCutAt10239Bytes) {
    std::string big(20000, 'm');
    WriteLog("%s", "a.cpp", "f", big.c_str());
    std::string text = slurp(day("2023-11-15"));
    // 20000 bytes go in; 10239 are kept, followed by the newline.
    EXPECT_EQ(text, "[2023-11-15 06:13:20.7/a.cpp:f] " + std::string(10239, 'm') + "\n");
}

TEST_F(LogFixture, NewDayGoesToANewFile) {
    // The last second of the local day in UTC+8; the next write falls 1001 ms later, into the next
    // day.
    nowMs = 1700063999000LL;  // 23:59:59 of 2023-11-15 in UTC+8
    WriteLog("before", "a.cpp", "f");
    nowMs = 1700064000001LL;  // 00:00:00.1 of the next day
    WriteLog("after", "a.cpp", "f");
    EXPECT_EQ(slurp(day("2023-11-15")), "[2023-11-15 23:59:59.0/a.cpp:f] before\n");
    EXPECT_EQ(slurp(day("2023-11-16")), "[2023-11-16 00:00:00.1/a.cpp:f] after\n");
}

TEST_F(LogFixture, LinesAreDroppedWhileTheFolderIsMissing) {
    WriteLog("one", "a.cpp", "f");
    // With the folder gone the writer drops lines and does not recreate the folder; after
    // EnsureAppDataRoot rebuilds it, a fresh day file holds only "two", since "one" went with the
    // old folder.
    std::filesystem::remove_all(dir.path());
    WriteLog("dropped", "a.cpp", "f");  // no crash, nothing written anywhere
    EXPECT_FALSE(std::filesystem::exists(dir.path()));
    ASSERT_TRUE(EnsureAppDataRoot());
    WriteLog("two", "a.cpp", "f");
    EXPECT_EQ(slurp(day("2023-11-15")), "[2023-11-15 06:13:20.7/a.cpp:f] two\n");
}

TEST_F(LogFixture, ThreadsWriteWholeLines) {
    std::vector<std::thread> threads;
    // 6 threads times 50 lines of a 3000-byte payload gives 300 lines, each of which must match
    // the whole pattern, so no two lines interleave.
    const std::string payload(3000, 'p');
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) WriteLog("%d %s", "a.cpp", "f", t, payload.c_str());
        });
    for (auto& t : threads) t.join();
    std::istringstream in(slurp(day("2023-11-15")));
    std::string line;
    int count = 0;
    const std::regex shape("\\[2023-11-15 06:13:20\\.7/a\\.cpp:f\\] [0-5] p{3000}");
    while (std::getline(in, line)) {
        EXPECT_TRUE(std::regex_match(line, shape));
        ++count;
    }
    EXPECT_EQ(count, 300);
}
