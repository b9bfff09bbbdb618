// Files written without a close wait until they settle; what ends or moves
// their wait.

#include <gtest/gtest.h>

#include "engine/Backup.h"

using backup_detail::SettlingFiles;
using A = FolderChangeAction;

namespace {

// Builds one change record; folder marks a record that names a folder, as the removal and
// folder-rename cases need for "d".
FolderChange rec(A action, const std::string& path, bool folder = false) {
    FolderChange c;
    c.action = action;
    c.path = path;
    c.isFolder = folder;
    return c;
}

// Renders each change as its action's integer value, a space and its path, so the case tables
// below can compare whole batches as plain strings.
std::vector<std::string> paths(const std::vector<FolderChange>& changes) {
    std::vector<std::string> out;
    for (const FolderChange& c : changes) out.push_back(std::to_string(static_cast<int>(c.action)) + " " + c.path);
    return out;
}

TEST(BackupSettle, WrittenFilesAreHandedOnOnceQuiet) {
    // Every call gets its time from t0 plus an offset, so the test never waits on the real clock.
    const auto t0 = SettlingFiles::Clock::now();
    const auto quiet = std::chrono::seconds(2);
    const struct {
        const char* name;
        std::vector<FolderChange> batch;
        std::vector<std::string> passedOn;  // what the handler gets at once
        std::vector<std::string> settled;   // what it gets after the quiet time
    } cases[] = {
        {"kept open", {rec(A::Written, "a.log")}, {}, {"3 a.log"}},
        {"closed after writing", {rec(A::Written, "a.log"), rec(A::Modified, "a.log")}, {"3 a.log"}, {}},
        {"removed", {rec(A::Written, "d/a.log"), rec(A::Removed, "d", true)}, {"2 d"}, {}},
        {"renamed file",
         {rec(A::Written, "a.log"), rec(A::RenamedOldName, "a.log"), rec(A::RenamedNewName, "b.log")},
         {"4 a.log", "5 b.log"},
         {}},
        {"in a renamed folder",
         {rec(A::Written, "d/a.log"), rec(A::RenamedOldName, "d", true), rec(A::RenamedNewName, "e", true)},
         {"4 d", "5 e"},
         {"3 e/a.log"}},
        {"added then written", {rec(A::Added, "n.log"), rec(A::Written, "n.log")}, {"1 n.log"}, {"3 n.log"}},
    };
    // A fresh SettlingFiles per case keeps files waiting from one case out of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettlingFiles s(quiet);
        std::vector<FolderChange> batch = c.batch;
        // take edits the batch in place: what remains in it is what the handler gets at once, and
        // held files start their quiet time at t0.
        s.take(batch, t0);
        EXPECT_EQ(paths(batch), c.passedOn);
        std::vector<FolderChange> early;
        // At 1999 ms, one millisecond short of the quiet time, nothing may be released yet.
        s.takeSettled(early, t0 + std::chrono::milliseconds(1999));
        EXPECT_TRUE(early.empty());
        // -1 means nothing waits; otherwise the wait for the first file is the full 2000 ms
        // counted from t0.
        EXPECT_EQ(s.msUntilNext(t0), c.settled.empty() ? -1 : 2000);
        std::vector<FolderChange> late;
        s.takeSettled(late, t0 + quiet);
        EXPECT_EQ(paths(late), c.settled);
        EXPECT_EQ(s.waiting(), 0u);
    }
}

// The second write at 1500 ms restarts the wait, so the file settles at 3500 ms, not 2000; at 2500
// ms there are 1000 ms left.
TEST(BackupSettle, EveryWriteStartsTheQuietTimeAgain) {
    const auto t0 = SettlingFiles::Clock::now();
    SettlingFiles s(std::chrono::seconds(2));
    std::vector<FolderChange> batch{rec(A::Written, "a.log")};
    s.take(batch, t0);
    batch = {rec(A::Written, "a.log")};
    s.take(batch, t0 + std::chrono::milliseconds(1500));
    std::vector<FolderChange> out;
    s.takeSettled(out, t0 + std::chrono::milliseconds(2500));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(s.msUntilNext(t0 + std::chrono::milliseconds(2500)), 1000);
    s.takeSettled(out, t0 + std::chrono::milliseconds(3500));
    EXPECT_EQ(paths(out), std::vector<std::string>{"3 a.log"});
}

}  // namespace
