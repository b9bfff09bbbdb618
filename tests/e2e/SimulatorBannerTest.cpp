// quillmere-sim as scripts/run starts it: with --port 0 it takes any free
// port without saying a preferred one was taken, names where its request log
// goes, and offers an upgrade whose installer is a harmless script signed
// with the publisher key it prints (the signature verifies with that key).
// --help lists every switch, command and environment variable it reads;
// driven through its input (--control) it says the same banner and logs
// every request on its standard error, its output holding only answers.
#include "e2e/E2eSession.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

namespace {

using namespace e2e;

// The value after "  <key>:" in the banner, up to the line's end.
std::string bannerValue(const std::string& banner, const std::string& key)
{
    // The marker keeps its two leading spaces, so a key matches only at the banner's indented line
    // start. For example, in "  request log:   /tmp/d/sim.log\n" the key "request log" gives
    // "/tmp/d/sim.log", with the spaces after the colon skipped.
    const std::string marker = "  " + key + ":";
    const std::size_t at = banner.find(marker);
    if (at == std::string::npos) return std::string();
    std::size_t from = banner.find_first_not_of(' ', at + marker.size());
    // When the value's line is the banner's last and has no newline, find returns npos and substr
    // takes the rest of the text.
    return banner.substr(from, banner.find('\n', from) - from);
}

// Reads a PEM public key and checks `signature` over `content` in one EVP_DigestVerify call; no
// digest is named, leaving that to the key type. Gives false when the file or key cannot be read
// or the check does not return exactly 1.
bool verifies(const fs::path& pem, const std::string& content, const std::string& signature)
{
    std::FILE* f = std::fopen(pem.c_str(), "rb");
    if (!f) return false;
    EVP_PKEY* key = PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!key) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The && means the check runs only after a successful init; the context and key are freed
    // either way.
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                     reinterpret_cast<const unsigned char*>(content.data()), content.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

TEST(SimulatorBanner, AnyPortItsLogAndASignedHarmlessUpgrade)
{
    // mkdtemp fills in the XXXXXX of `made` in place, so the string then names the folder it
    // created.
    std::string made = (fs::temp_directory_path() / "qm-sim-banner-XXXXXX").string();
    ASSERT_NE(::mkdtemp(made.data()), nullptr);
    const fs::path dir = made;
    const fs::path log = dir / "sim.log";
    {
        Child sim;
        ASSERT_TRUE(sim.start({SIM_PATH, "--port", "0", "--tunnel-dir", dir.string()}, {}, log, dir));
        // "Ctrl+C stops" is the line waited for, and it is taken as the banner's last, so the read
        // below holds the whole banner.
        ASSERT_TRUE(WaitUntil([&] { return ReadText(log).find("Ctrl+C stops") != std::string::npos; }, 30000))
            << ReadText(log);
        const std::string banner = ReadText(log);
        EXPECT_EQ(banner.find("preferred port was taken"), std::string::npos) << banner;
        EXPECT_EQ(bannerValue(banner, "request log"), log.string()) << banner;
        const fs::path pem = bannerValue(banner, "publisher key");
        ASSERT_TRUE(fs::exists(pem)) << banner;
        EXPECT_NE(banner.find("export QUILLMERE_PUBLISHER_KEY_FILE=" + pem.string()), std::string::npos) << banner;
        // The installer it offers: a shell script that installs nothing,
        // signed with that key.
        const std::string script = ReadText(dir / "QuillMere-setup.sh");
        // rfind at position 0 equal to 0 is a starts-with check.
        EXPECT_EQ(script.rfind("#!/bin/sh\n", 0), 0u) << script;
        EXPECT_NE(script.find("installs nothing"), std::string::npos) << script;
        EXPECT_TRUE(verifies(pem, script, ReadText(dir / "QuillMere-setup.sh.sig")));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(SimulatorBanner, HelpListsEverySwitchCommandAndVariable)
{
    const fs::path dir = qmtest::makeTempDir("qm-sim-help-");
    const fs::path out = dir / "help.txt";
    ASSERT_TRUE(RunToEnd({SIM_PATH, "--help"}, {}, out));
    const std::string help = ReadText(out);
    for (const char* named :
         {"--port", "--tunnel-dir", "--offer-installer", "--pc-raw-utf8", "--ignore-page-size", "--state-file",
          "--control", "--help", "cloud-url", "hardware-url", "hardware-token", "find-file", "remove-file",
          "data-requests", "add-label-files", "ignore-page-size on|off", "listed-entries", "announce-hardware",
          "SIGUSR1", "SIGUSR2", "QM_SIM_HARDWARE_FILES", "QM_SIM_NO_UPGRADE", "TMPDIR"})
        EXPECT_NE(help.find(named), std::string::npos) << named << "\n" << help;
    // A switch it does not know: the same text, and status 2.
    Child wrong;
    // The unknown switch should get the same help text on its output, written to wrong.txt.
    ASSERT_TRUE(wrong.start({SIM_PATH, "--colour"}, {}, dir / "wrong.txt"));
    const std::optional<int> status = wrong.waitExit(30000);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << *status;
    EXPECT_NE(ReadText(dir / "wrong.txt").find("unknown switch or missing value: --colour"), std::string::npos);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// One GET of `path` on 127.0.0.1:`port`; whether an answer came.
bool getOnce(int port, const std::string& path)
{
    // SOCK_CLOEXEC keeps the socket out of processes spawned later. Once the socket exists, every
    // path closes it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        char first[64];
        // True only if the whole request went out in one send and at least one byte came back.
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
        answered = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
                   ::recv(fd, first, sizeof first, 0) > 0;
    }
    ::close(fd);
    return answered;
}

TEST(SimulatorBanner, DrivenThroughItsInputItStillSaysItsBannerAndLogsEveryRequest)
{
    const fs::path dir = qmtest::makeTempDir("qm-sim-control-");
    const fs::path out = dir / "answers.txt";
    const fs::path err = dir / "log.txt";
    int input[2];
    // O_CLOEXEC keeps both pipe ends out of the child. adddup2 gives it a plain copy of the read
    // end as its standard input.
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = SIM_PATH, control = "--control", portSwitch = "--port", anyPort = "0";
    // posix_spawn needs mutable char*, hence the named strings.
    char* argv[] = {program.data(), control.data(), portSwitch.data(), anyPort.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ASSERT_EQ(rc, 0);
    // Closing the write end stops the simulator. Success means it exited with status 0. ended() is
    // called before any ASSERT, so the child is reaped even when a later check fails.
    auto ended = [&] {
        ::close(input[1]);  // the end of its input stops it
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    const bool bannerOut = WaitUntil([&] { return ReadText(err).find("end of its standard input") != std::string::npos; },
                                     30000);
    const std::string banner = ReadText(err);
    const std::string cloud = bannerValue(banner, "cloud");
    const std::string prefix = "http://127.0.0.1:";
    const int port = cloud.rfind(prefix, 0) == 0 ? std::atoi(cloud.c_str() + prefix.size()) : 0;
    const std::string command = "cloud-url\n";
    const bool asked = ::write(input[1], command.data(), command.size()) == static_cast<ssize_t>(command.size());
    // The search for a newline starts at index 6, just past "ready\n", so it succeeds once the
    // cloud-url answer's line is complete.
    const bool answered = WaitUntil([&] { return ReadText(out).find('\n', 6) != std::string::npos; }, 30000);
    const bool got = port > 0 && getOnce(port, "/probe-of-the-log");
    const bool logged =
        WaitUntil([&] { return ReadText(err).find("cloud GET /probe-of-the-log") != std::string::npos; }, 30000);
    EXPECT_TRUE(ended()) << "the end of its input did not stop it cleanly";
    ASSERT_TRUE(bannerOut) << banner;
    EXPECT_EQ(bannerValue(banner, "request log"), err.string()) << banner;
    EXPECT_NE(banner.find("account:"), std::string::npos) << banner;
    EXPECT_TRUE(asked && answered);
    // Its output: the answers alone.
    EXPECT_EQ(ReadText(out), "ready\n" + cloud + "\n");
    EXPECT_TRUE(got);
    EXPECT_TRUE(logged) << ReadText(err);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
