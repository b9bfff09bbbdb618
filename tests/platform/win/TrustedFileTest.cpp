// The rule for a file that decides what the program trusts (the publisher
// key): every part of the path as given is checked, links included, and the
// file is judged by what was opened, without waiting. Files and modes the
// test sets itself; the cases that need another user run when the test is
// root (its files handed to other uids, and an unprivileged user reading
// them through setpriv).
#include "platform/win/TrustedFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "support/PollUntil.h"
#include "support/Slurp.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The probe command below starts the reader with the literal 65534, which must stay equal to this
// value.
constexpr uid_t kNobody = 65534;   // the unprivileged user that reads
constexpr uid_t kStranger = 65533;  // another user, who plants things

// Every case that writes a key writes this text. A Trusted read must return exactly it, and any
// other verdict must return no bytes.
const std::string kKey = "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA\n-----END PUBLIC KEY-----\n";

// chmod runs after writing, so the exact mode holds whatever the umask. For example, 0664 keeps
// the group write bit that a umask of 022 would strip.
void writeFile(const fs::path& p, const std::string& text, mode_t mode) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}
// create_directories does nothing for a folder that already exists, but chmod still applies. Cases
// therefore call writeFile first and then loosen the folder it made.
void makeFolder(const fs::path& p, mode_t mode) {
    fs::create_directories(p);
    ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}

struct Case {
    const char* what;
    // Lays out the case under `root` and names the path given.
    std::function<std::string(const fs::path& root)> setUp;
    FileTrust verdict;
    // The part named as at fault (relative to root; "" for the path given).
    std::string where;
};

TEST(TrustedFile, EveryPartOfThePathIsChecked) {
    const std::vector<Case> cases = {
        {"a key of the user's in a private folder",
         [](const fs::path& r) {
             // The baseline: a file of the test user, readable by others but writable only by its
             // owner, inside a folder made with default modes.
             writeFile(r / "keys" / "key.pem", kKey, 0644);
             return (r / "keys" / "key.pem").string();
         },
         FileTrust::Trusted, "keys/key.pem"},
        {"a link in a folder anyone may write, to the user's key",
         [](const fs::path& r) {
             writeFile(r / "keys" / "key.pem", kKey, 0644);
             makeFolder(r / "shared", 0777);
             fs::create_symlink(r / "keys" / "key.pem", r / "shared" / "key.pem");
             return (r / "shared" / "key.pem").string();
         },
         FileTrust::OthersMayWrite, "shared"},
        {"that link re-pointed to a key whose private half another holds",
         [](const fs::path& r) {
             writeFile(r / "keys" / "key.pem", kKey, 0644);
             writeFile(r / "planted" / "evil.pem", kKey, 0644);
             makeFolder(r / "shared", 0777);
             fs::create_symlink(r / "planted" / "evil.pem", r / "shared" / "key.pem");
             return (r / "shared" / "key.pem").string();
         },
         FileTrust::OthersMayWrite, "shared"},
        {"a link in a private folder to a key in a folder its group may write",
         [](const fs::path& r) {
             writeFile(r / "open" / "key.pem", kKey, 0644);
             // The folder is loosened to 0775 after the file is written. The verdict names this
             // target folder even though the link sits in a private one, so links are followed and
             // their targets' parts checked too.
             makeFolder(r / "open", 0775);
             fs::create_directories(r / "keys");
             fs::create_symlink(r / "open" / "key.pem", r / "keys" / "key.pem");
             return (r / "keys" / "key.pem").string();
         },
         FileTrust::OthersMayWrite, "open"},
        {"a folder on the way that others may write",
         [](const fs::path& r) {
             writeFile(r / "a" / "b" / "key.pem", kKey, 0644);
             // Only the outer folder has the others-write bit, and the verdict names that outer
             // folder.
             makeFolder(r / "a", 0757);
             return (r / "a" / "b" / "key.pem").string();
         },
         FileTrust::OthersMayWrite, "a"},
        {"a key its group may write",
         [](const fs::path& r) {
             writeFile(r / "keys" / "key.pem", kKey, 0664);
             return (r / "keys" / "key.pem").string();
         },
         FileTrust::OthersMayWrite, "keys/key.pem"},
        {"a key anyone may write",
         [](const fs::path& r) {
             // With 0606 the group has no rights, but the write bit for others alone is refused.
             writeFile(r / "keys" / "key.pem", kKey, 0606);
             return (r / "keys" / "key.pem").string();
         },
         FileTrust::OthersMayWrite, "keys/key.pem"},
        {"a key in a shared folder with the sticky bit",
         [](const fs::path& r) {
             writeFile(r / "tmp" / "key.pem", kKey, 0644);
             // Unlike the two sticky-folder cases after it, a plain file lying directly in the
             // sticky shared folder is refused at the folder.
             makeFolder(r / "tmp", 01777);
             return (r / "tmp" / "key.pem").string();
         },
         FileTrust::OthersMayWrite, "tmp"},
        {"a private folder of the user's inside a shared sticky one (as in /tmp)",
         [](const fs::path& r) {
             writeFile(r / "tmp" / "mine" / "key.pem", kKey, 0644);
             makeFolder(r / "tmp" / "mine", 0700);
             makeFolder(r / "tmp", 01777);
             return (r / "tmp" / "mine" / "key.pem").string();
         },
         FileTrust::Trusted, "tmp/mine/key.pem"},
        {"the user's own link in a shared sticky folder",
         [](const fs::path& r) {
             writeFile(r / "keys" / "key.pem", kKey, 0644);
             makeFolder(r / "tmp", 01777);
             fs::create_symlink(r / "keys" / "key.pem", r / "tmp" / "key.pem");
             return (r / "tmp" / "key.pem").string();
         },
         FileTrust::Trusted, "keys/key.pem"},
        {"a FIFO as the key file",
         [](const fs::path& r) {
             fs::create_directories(r / "keys");
             ::mkfifo((r / "keys" / "key.pem").c_str(), 0600);
             return (r / "keys" / "key.pem").string();
         },
         FileTrust::NotRegular, "keys/key.pem"},
        {"a folder as the key file",
         [](const fs::path& r) {
             fs::create_directories(r / "keys" / "key.pem");
             return (r / "keys" / "key.pem").string();
         },
         FileTrust::NotRegular, "keys/key.pem"},
        {"links that go round",
         [](const fs::path& r) {
             fs::create_directories(r / "keys");
             // Relative link targets resolve from the link's own folder, so a.pem and b.pem point
             // at each other.
             fs::create_symlink("b.pem", r / "keys" / "a.pem");
             fs::create_symlink("a.pem", r / "keys" / "b.pem");
             return (r / "keys" / "a.pem").string();
         },
         FileTrust::TooManyLinks, ""},
        {"a relative link and dot-dot on the way",
         [](const fs::path& r) {
             writeFile(r / "keys" / "key.pem", kKey, 0644);
             fs::create_directories(r / "links");
             fs::create_symlink("../keys/./key.pem", r / "links" / "key.pem");
             // The given path holds ".." and the link holds "." and "..". where is expected as the
             // plain target path.
             return (r / "links" / ".." / "links" / "key.pem").string();
         },
         FileTrust::Trusted, "keys/key.pem"},
        {"no such file",
         [](const fs::path& r) {
             fs::create_directories(r / "keys");
             return (r / "keys" / "none.pem").string();
         },
         FileTrust::Missing, "keys/none.pem"},
        {"larger than a key may be",
         [](const fs::path& r) {
             // 70 KiB is 71680 bytes, more than the 65536 the loop passes as the limit.
             writeFile(r / "keys" / "key.pem", std::string(70 * 1024, 'k'), 0644);
             return (r / "keys" / "key.pem").string();
         },
         FileTrust::TooLarge, "keys/key.pem"},
        {"no path", [](const fs::path&) { return std::string(); }, FileTrust::Unset, ""},
    };
    // The table is copied so that cases needing root can be appended.
    std::vector<Case> all = cases;
    // Giving files to other uids needs root.
    if (::geteuid() == 0) {
        // Run as root: files handed to another user.
        all.push_back({"a key file of another user",
                       [](const fs::path& r) {
                           writeFile(r / "keys" / "key.pem", kKey, 0644);
                           EXPECT_EQ(::chown((r / "keys" / "key.pem").c_str(), kStranger, kStranger), 0);
                           return (r / "keys" / "key.pem").string();
                       },
                       FileTrust::OtherOwner, "keys/key.pem"});
        all.push_back({"a folder on the way of another user",
                       [](const fs::path& r) {
                           writeFile(r / "theirs" / "keys" / "key.pem", kKey, 0644);
                           // Only the outer folder is handed over. The keys folder and the file
                           // stay the test user's, and the verdict stops at "theirs".
                           EXPECT_EQ(::chown((r / "theirs").c_str(), kStranger, kStranger), 0);
                           return (r / "theirs" / "keys" / "key.pem").string();
                       },
                       FileTrust::OtherOwner, "theirs"});
        all.push_back({"another user's link in a shared sticky folder",
                       [](const fs::path& r) {
                           writeFile(r / "keys" / "key.pem", kKey, 0644);
                           makeFolder(r / "tmp", 01777);
                           fs::create_symlink(r / "keys" / "key.pem", r / "tmp" / "key.pem");
                           // lchown changes the link's own owner, not the key it points to.
                           // Otherwise this case is laid out exactly like the Trusted case of the
                           // user's own link.
                           EXPECT_EQ(::lchown((r / "tmp" / "key.pem").c_str(), kStranger, kStranger), 0);
                           return (r / "tmp" / "key.pem").string();
                       },
                       FileTrust::OtherOwner, "tmp/key.pem"});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh temporary folder, so no case sees another's files.
        TempDir dir;
        const fs::path root = dir.path() / "root";
        fs::create_directories(root);
        const std::string path = c.setUp(root);
        // A FIFO must not hold the reader: should it wait, a writer comes and
        // goes to free it, and the case fails.
        std::atomic<bool> done{false};
        TrustedRead read;
        // The read runs on its own thread, so a blocking open shows up as a timeout rather than
        // hanging the test.
        std::thread reader([&] {
            read = ReadTrustedFile(path, 64 * 1024);
            done = true;
        });
        // Polls every 5 ms, for up to 30 seconds.
        const bool prompt = qmtest::pollUntil([&] { return done.load(); }, std::chrono::seconds(30),
                                              std::chrono::milliseconds(5));
        // A non-blocking open for writing gives the FIFO a writer, which frees a reader stuck
        // opening it. The close that follows lets the reader finish, so the join below returns.
        if (!prompt) ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
        reader.join();
        EXPECT_TRUE(prompt) << "the read waited";
        EXPECT_EQ(read.verdict, c.verdict) << DescribeTrust(read);
        // An empty expected where stands for the path as given. Otherwise it is joined to root.
        EXPECT_EQ(read.where, c.where.empty() ? path : (root / c.where).string());
        EXPECT_EQ(read.bytes, c.verdict == FileTrust::Trusted ? kKey : std::string());
        // Relative to the working folder, the same.
        if (!path.empty() && c.verdict == FileTrust::Trusted) {
            // The working folder is process-wide, so it is restored right after the read and
            // before any check.
            const fs::path before = fs::current_path();
            fs::current_path(root);
            // fs::relative resolves links through weakly_canonical. For a link case, the relative
            // path names its target, for example keys/key.pem.
            const TrustedRead relative = ReadTrustedFile(fs::relative(path, root).string(), 64 * 1024);
            fs::current_path(before);
            EXPECT_EQ(relative.verdict, FileTrust::Trusted);
            EXPECT_EQ(relative.bytes, kKey);
        }
    }
}

// An unprivileged user reads through setpriv (the test must be root to
// start it so): its own key and the system's are taken; a file, a folder or
// a link another user put on the way is not, also in a shared sticky folder.
TEST(TrustedFile, AnUnprivilegedUserTakesOnlyWhatNoOtherUserCouldPlace) {
    // Handing the reader another uid through setpriv needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a reader as another user (setpriv)";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    // mkdtemp replaces the XXXXXX in place, so it is given the string's writable buffer.
    std::string base = (fs::temp_directory_path() / "qm-keyuser-XXXXXX").string();
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    const fs::path b = base;
    // The files belong to other uids. The destructor removes the tree on every exit, including a
    // failed ASSERT.
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{b};
    // mkdtemp creates the folder with mode 0700. 0755 lets the unprivileged reader pass through
    // it.
    ASSERT_EQ(::chmod(b.c_str(), 0755), 0);
    auto own = [](const fs::path& p, uid_t uid, bool link = false) {
        EXPECT_EQ((link ? ::lchown : ::chown)(p.c_str(), uid, uid), 0) << p;
    };
    makeFolder(b / "own", 0700);
    writeFile(b / "own" / "key.pem", kKey, 0644);
    own(b / "own" / "key.pem", kNobody);
    own(b / "own", kNobody);
    // system.pem stays owned by root, and is expected Trusted for the other user too.
    writeFile(b / "system.pem", kKey, 0644);
    makeFolder(b / "other", 0755);
    writeFile(b / "other" / "key.pem", kKey, 0644);
    own(b / "other" / "key.pem", kStranger);
    // The folder and its file both belong to the stranger. The verdict names the folder, the first
    // part on the way.
    own(b / "other", kStranger);
    writeFile(b / "stranger.pem", kKey, 0644);
    own(b / "stranger.pem", kStranger);
    makeFolder(b / "shared", 01777);
    fs::create_symlink(b / "own" / "key.pem", b / "shared" / "planted.pem");
    // Two links in the sticky folder point at the same key. Only their owners differ, stranger
    // here and the reader below, and that decides OtherOwner or Trusted.
    own(b / "shared" / "planted.pem", kStranger, true);
    fs::create_symlink(b / "own" / "key.pem", b / "shared" / "mine.pem");
    own(b / "shared" / "mine.pem", kNobody, true);
    makeFolder(b / "open", 0777);
    // The reader owns this folder, yet its mode of 0777 is still refused as OthersMayWrite.
    own(b / "open", kNobody);
    fs::create_symlink(b / "own" / "key.pem", b / "open" / "key.pem");
    own(b / "open" / "key.pem", kNobody, true);
    ::mkfifo((b / "own" / "fifo.pem").c_str(), 0600);
    own(b / "own" / "fifo.pem", kNobody);

    struct Expect {
        fs::path path;
        FileTrust verdict;
        fs::path where;
    };
    // The order must match the command's arguments, because the probe prints one line per path in
    // turn.
    const Expect expected[] = {
        {b / "own" / "key.pem", FileTrust::Trusted, b / "own" / "key.pem"},
        {b / "system.pem", FileTrust::Trusted, b / "system.pem"},
        {b / "other" / "key.pem", FileTrust::OtherOwner, b / "other"},
        {b / "stranger.pem", FileTrust::OtherOwner, b / "stranger.pem"},
        {b / "shared" / "planted.pem", FileTrust::OtherOwner, b / "shared" / "planted.pem"},
        {b / "shared" / "mine.pem", FileTrust::Trusted, b / "own" / "key.pem"},
        {b / "open" / "key.pem", FileTrust::OthersMayWrite, b / "open"},
        {b / "own" / "fifo.pem", FileTrust::NotRegular, b / "own" / "fifo.pem"},
    };
    // Paths are wrapped in single quotes for the shell.
    std::string command = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                          std::string(QM_TRUSTED_FILE_PROBE) + "'";
    for (const Expect& e : expected) command += " '" + e.path.string() + "'";
    const fs::path out = b / "out.txt";
    const fs::path err = b / "err.txt";
    // std::system returns a wait status, read with WIFEXITED and WEXITSTATUS.
    const int status = std::system((command + " > '" + out.string() + "' 2> '" + err.string() + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(out) << slurp(err);
    std::istringstream lines(slurp(out));
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.path.string());
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << slurp(out);
        // Each line is the verdict as a number, a tab, then where. The number is compared with the
        // enum cast to int.
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        EXPECT_EQ(std::stoi(line.substr(0, tab)), static_cast<int>(e.verdict)) << line;
        EXPECT_EQ(line.substr(tab + 1), e.where.string());
    }
}

}  // namespace
