// The upgrade check and the installer download, which is accepted only with
// a valid detached signature of the publisher.

#include <openssl/evp.h>
#include <fcntl.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <thread>
#include <fstream>
#include <iterator>

#include "ProcessSim.h"
#include "engine/InstallerSignature.h"
#include "engine/InstallerStart.h"
#include "engine/UiHooks.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"
#include "support/PollUntil.h"
#include "support/TempDir.h"

using namespace simtest;

namespace {

// Guards g_boxes, which recordBox appends to while SetUp clears it and boxes() copies it; every
// access takes this lock.
std::mutex g_boxM;
// Each entry joins a box's text and caption with "|": text "A" and caption "B" are stored as
// "A|B", so one vector comparison checks both parts and their order.
std::vector<std::wstring> g_boxes;
// Installed as the messageBox hook in SetUp, so each message box requested through the hooks is
// recorded here.
void recordBox(const std::wstring& text, const std::wstring& caption) {
    std::lock_guard<std::mutex> g(g_boxM);
    g_boxes.push_back(text + L"|" + caption);
}

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string, because
// the failed stream makes the iterator range empty.
std::string readUpgradeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// True when stat succeeds. stat follows links, so a link whose target is gone counts as absent.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Each test runs logged in, with message boxes recorded, cloud faults cleared, and request records
// and deliveries emptied.
class UpgradeTest : public ::testing::Test {
protected:
    // Saves the current hooks for TearDown, then installs a copy that differs only in messageBox.
    void SetUp() override {
        saved_ = GetUiHooks();
        UiHooks h = saved_;
        h.messageBox = &recordBox;
        SetUiHooks(h);
        {
            std::lock_guard<std::mutex> g(g_boxM);
            g_boxes.clear();
        }
        // Faults are cleared before login(), so a fault left by an earlier test cannot make the
        // login fail.
        world().cloud.clearFaults();
        ASSERT_TRUE(login());
        // Records and deliveries are cleared after login, so the counts in each test see only that
        // test's own traffic.
        world().cloud.clearRecords();
        recorder().clear();
    }
    void TearDown() override {
        // Waits for the engine to go idle before the hooks are restored, so a late message box
        // still reaches recordBox.
        EXPECT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
        SetUiHooks(saved_);
        world().cloud.clearFaults();
    }
    // Shorthand for the ProcessHelper instance through which every test posts its tasks.
    static ProcessHelper& ph() { return ProcessHelper::getInstance(); }
    // Returns a copy taken under the lock, so callers compare it without holding g_boxM.
    std::vector<std::wstring> boxes() {
        std::lock_guard<std::mutex> g(g_boxM);
        return g_boxes;
    }
    // The hooks in effect before SetUp, put back in TearDown.
    UiHooks saved_;
};

TEST_F(UpgradeTest, CheckDeliversTheAnswerAndOnlyAManualFailureSpeaks) {
    Json::Value data(Json::objectValue);
    // The cloud offers 106, one above the 105 the client reports below.
    data["versionCode"] = 106;
    data["dlUrl"] = world().cloud.fileUrl("QuillMere-setup.bin");
    world().cloud.setUpgradeData(data);
    // The first field is sent as versionCode, as the query check below shows. The second field is
    // 0 here, and the failing checks further down compare 0 with 1.
    ph().postTask(TASK_CHECK_NEW_VERSION, new VersionCheckJob{105, 0});
    Delivery d = recorder().waitForId(TASK_NEW_VERSION_RESULT);
    ASSERT_EQ(d.taskId, TASK_NEW_VERSION_RESULT);
    // The delivered answer carries the cloud's data object through, so its versionCode is the 106
    // set above.
    EXPECT_EQ(JsonInt(JsonMember(d.answer, "data"), "versionCode"), 106) << JsonCompact(d.answer);
    auto records = world().cloud.records("api/nas/fw/getNewVersionV2");
    ASSERT_EQ(records.size(), 1u);
    // Exactly one request was made, and its query puts platform first, then the version the job
    // carried.
    EXPECT_EQ(records[0].rawQuery, "platform=PC&versionCode=105");

    // Drop makes every later check fail on this endpoint.
    world().cloud.setFault("api/nas/fw/getNewVersionV2", {qmsim::FaultKind::Drop});
    recorder().clear();
    ph().postTask(TASK_CHECK_NEW_VERSION, new VersionCheckJob{105, 0});
    // waitIdle is used instead of waitForId because no delivery is expected.
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    // With 0 in the second field, a failed check shows no box.
    EXPECT_TRUE(boxes().empty());
    ph().postTask(TASK_CHECK_NEW_VERSION, new VersionCheckJob{105, 1});
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    // With 1 in the second field, the same failure shows exactly one box with this text and
    // caption.
    EXPECT_EQ(boxes(), std::vector<std::wstring>{L"版本检测失败!|提示"});
    // The recorder was cleared before both failing checks, so zero means neither of them delivered
    // a result.
    EXPECT_EQ(recorder().count(TASK_NEW_VERSION_RESULT), 0);
}

// Signs `content` with a fresh Ed25519 key; writes the public key as PEM.
std::string signWithNewKey(const std::string& content, const std::string& pemPath) {
    // For Ed25519, EVP_DigestSignInit is given no digest and signs the message itself, which is
    // why both sign calls below pass nullptr for the digest.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    std::FILE* f = std::fopen(pemPath.c_str(), "wb");
    PEM_write_PUBKEY(f, key);
    std::fclose(f);
    // Mode 0644 is what the key checks later in this file accept for the user's own key, while
    // group- or world-writable modes are refused.
    chmod(pemPath.c_str(), 0644);  // whatever the umask
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    std::size_t len = 0;
    // The first call, with a null buffer, only reports the signature length. The second call
    // writes the signature into a buffer of that size.
    EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(content.data()), content.size());
    std::string sig(len, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(content.data()), content.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    // Trims to the length the second call actually wrote.
    sig.resize(len);
    return sig;
}

// Six downloads are checked against one publisher key. Only the correctly signed, complete
// installer is delivered and kept with its .sig, and every other case gives exactly one failure
// and leaves neither file.
TEST_F(UpgradeTest, InstallerIsAcceptedOnlyWithThePublishersSignature) {
    // 10 + 100000 = 100010 bytes.
    const std::string content = "installer-" + std::string(100000, 'I');
    const std::string pem = homeDir() + "/publisher.pem";
    const std::string sig = signWithNewKey(content, pem);
    world().cloud.addFile("files/setup-good.bin", content);
    world().cloud.addFile("files/setup-good.bin.sig", sig);
    // The forged file is 100011 bytes but carries the signature of the 100010 originals, so
    // verification must cover every byte.
    world().cloud.addFile("files/setup-forged.bin", content + "x");
    world().cloud.addFile("files/setup-forged.bin.sig", sig);
    // No .sig is published for this one.
    world().cloud.addFile("files/setup-unsigned.bin", content);
    world().cloud.addFile("files/setup-cut.bin", content);
    world().cloud.addFile("files/setup-cut.bin.sig", sig);
    // The signature is valid for the whole content, so the Truncate fault can only be caught by a
    // check over complete bytes.
    world().cloud.setFault("files/setup-cut.bin", {qmsim::FaultKind::Truncate});
    // The setting holds the path of the PEM file, not the key itself.
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, pem);

    struct Case {
        const char* what;
        std::string url;
        std::string path;
        bool accepted;
    };
    const std::string dir = homeDir();
    // fileUrl takes the bare file name, without the "files/" prefix that addFile and the request
    // records use.
    const Case cases[] = {
        {"signed by the publisher", world().cloud.fileUrl("setup-good.bin"), dir + "/good.bin", true},
        {"content changed after signing", world().cloud.fileUrl("setup-forged.bin"), dir + "/forged.bin", false},
        {"no signature", world().cloud.fileUrl("setup-unsigned.bin"), dir + "/unsigned.bin", false},
        {"cut off", world().cloud.fileUrl("setup-cut.bin"), dir + "/cut.bin", false},
        {"answered 404", world().cloud.fileUrl("no-such-file.bin"), dir + "/missing.bin", false},
        {"not a web address", "file:///etc/hostname", dir + "/local.bin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder().clear();
        // Both the target path and the URL travel as wide strings.
        ph().postTask(TASK_DOWNLOAD_INSTALLER, new InstallerDownloadJob{Utf8ToWide(c.path), Utf8ToWide(c.url)});
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
        // Exactly one of the two outcome tasks is delivered for each case.
        EXPECT_EQ(recorder().count(TASK_INSTALLER_DOWNLOADED), c.accepted ? 1 : 0);
        EXPECT_EQ(recorder().count(TASK_INSTALLER_DOWNLOAD_FAILED), c.accepted ? 0 : 1);
        // A refused installer does not stay on disk.
        EXPECT_EQ(exists(c.path), c.accepted);
        // The signature is stored beside the installer under the same name plus ".sig", and it
        // stays only when the installer is accepted.
        EXPECT_EQ(exists(c.path + ".sig"), c.accepted);
        if (c.accepted) {
            // The kept file holds exactly the signed bytes.
            EXPECT_EQ(readUpgradeFile(c.path), content);
        }
    }

    // Without a configured publisher key even a good installer is refused.
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, "");
    // The key setting is now empty. Clearing the recorder makes the count below refer only to this
    // download.
    recorder().clear();
    ph().postTask(TASK_DOWNLOAD_INSTALLER,
                  new InstallerDownloadJob{Utf8ToWide(dir + "/good2.bin"),
                                           Utf8ToWide(world().cloud.fileUrl("setup-good.bin"))});
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    // The same file that was accepted above now fails.
    EXPECT_EQ(recorder().count(TASK_INSTALLER_DOWNLOAD_FAILED), 1);
}

// When the target folder does not exist, the download fails, and no request for the file reaches
// the cloud.
TEST_F(UpgradeTest, InstallerPathInAMissingFolderFailsWithoutTraffic) {
    ph().postTask(TASK_DOWNLOAD_INSTALLER,
                  new InstallerDownloadJob{Utf8ToWide(homeDir() + "/no/such/dir/setup.bin"),
                                           Utf8ToWide(world().cloud.fileUrl("QuillMere-setup.bin"))});
    // taskId is compared, so a delivery with any other id fails the check.
    EXPECT_EQ(recorder().waitForId(TASK_INSTALLER_DOWNLOAD_FAILED).taskId, TASK_INSTALLER_DOWNLOAD_FAILED);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    // An empty record list for the file's path shows that no traffic happened.
    EXPECT_TRUE(world().cloud.records("files/QuillMere-setup.bin").empty());
}

TEST(InstallerNameTest, OnlyPlainNamesFromSecureOrLoopbackAddresses) {
    struct Case {
        const wchar_t* url;
        const char* name;  // nullptr: refused
    };
    const Case cases[] = {
        {L"https://dl.example.com/pc/QuillMere-setup-1.2.bin", "QuillMere-setup-1.2.bin"},
        {L"https://dl.example.com/setup.bin?sig=a/b.sh&x=1#frag/c", "setup.bin"},
        {L"http://127.0.0.1:8080/files/setup_2.bin", "setup_2.bin"},
        {L"http://[::1]:8080/setup.bin", "setup.bin"},
        {L"http://localhost/setup.bin", "setup.bin"},
        {L"http://dl.example.com/setup.bin", nullptr},          // plain http elsewhere
        {L"http://127.0.0.1.evil.example/setup.bin", nullptr},
        {L"http://127.0.0.1@evil.example/setup.bin", nullptr},
        {L"ftp://dl.example.com/setup.bin", nullptr},
        {L"file:///tmp/setup.bin", nullptr},
        {L"https://dl.example.com/", nullptr},                  // no name
        {L"https://dl.example.com", nullptr},
        {L"https://dl.example.com/..", nullptr},
        {L"https://dl.example.com/.profile", nullptr},
        {L"https://dl.example.com/..\\..\\evil.bin", nullptr},
        {L"https://dl.example.com/a:b.bin", nullptr},
        {L"https://dl.example.com/a%2F..%2Fb.bin", nullptr},
        {L"https://dl.example.com/set up.bin", nullptr},
        {L"https://dl.example.com/安装.bin", nullptr},
        {L"setup.bin", nullptr},
    };
    for (const Case& c : cases) {
        // The sentinel shows that a refused URL leaves the output untouched.
        std::string name = "unchanged";
        // The return value must match whether a name is expected for this URL.
        EXPECT_EQ(InstallerFileName(c.url, name), c.name != nullptr) << WideToUtf8(c.url);
        EXPECT_EQ(name, c.name ? c.name : "unchanged") << WideToUtf8(c.url);
    }
    // The fragment is never sent; the signature sits beside the path.
    EXPECT_EQ(InstallerFetchUrl(L"https://a.example/b.bin?x=1#f/g"), L"https://a.example/b.bin?x=1");
    // ".sig" is added to the end of the path, before the query, and the fragment is dropped.
    EXPECT_EQ(InstallerSignatureUrl(L"https://a.example/b.bin?x=1#f"), L"https://a.example/b.bin.sig?x=1");
    EXPECT_EQ(InstallerSignatureUrl(L"https://a.example/b.bin"), L"https://a.example/b.bin.sig");
}

// Polls until cond() holds or limitMs passed; returns cond().
bool waitUntil(const std::function<bool()>& cond, int limitMs) {
    // Checks every 20 ms. With limitMs of 60000, that is at most about 3000 polls.
    return qmtest::pollUntil(cond, std::chrono::milliseconds(limitMs), std::chrono::milliseconds(20));
}

// A stand-in installer: a script that records that it ran.
std::string standInScript(const std::string& marker) {
    // When run, the script writes "ran\n" into marker, which the tests detect with
    // readUpgradeFile(marker) == "ran\n".
    return "#!/bin/sh\necho ran > '" + marker + "'\n";
}

// The installer is written under a temporary name and takes its own name
// only once it is whole and verified: a download cut short (the client
// killed meanwhile) never leaves a file that a later update would take for
// the installer.
TEST_F(UpgradeTest, TheInstallerTakesItsNameOnlyWhenWholeAndVerified) {
    // A folder of its own, so the listing at the end sees only this download's files.
    const std::string dir = homeDir() + "/QuillMere-whole";
    ASSERT_TRUE(PrepareInstallerFolder(dir));
    const std::string content = "installer-" + std::string(200000, 'W');
    const std::string pem = homeDir() + "/publisher-whole.pem";
    world().cloud.addFile("files/setup-whole.bin", content);
    world().cloud.addFile("files/setup-whole.bin.sig", signWithNewKey(content, pem));
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, pem);
    // Slows the installer's answer, so it is still arriving while the existence checks below run.
    world().cloud.setFault("files/setup-whole.bin", {qmsim::FaultKind::Slow, 0, 3000, 1});
    const std::string path = dir + "/setup-whole.bin";
    ph().postTask(TASK_DOWNLOAD_INSTALLER,
                  new InstallerDownloadJob{Utf8ToWide(path), Utf8ToWide(world().cloud.fileUrl("setup-whole.bin"))});
    // While the answer is on its way, nothing bears the installer's name.
    ASSERT_TRUE(waitUntil([] { return !world().cloud.records("files/setup-whole.bin").empty(); }, 60000));
    // Mid-transfer, neither the installer nor its signature exists under its final name.
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(path + ".sig"));
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(recorder().count(TASK_INSTALLER_DOWNLOADED), 1);
    // After the engine is idle, the final name holds the full 200010 bytes.
    EXPECT_EQ(readUpgradeFile(path), content);
    EXPECT_TRUE(exists(path + ".sig"));
    // Nothing else is left in the folder.
    std::vector<std::string> names;
    // Collects every entry, temporaries included, so any file left behind shows up in the
    // comparison below.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // The listing holds exactly the installer and its signature.
    EXPECT_EQ(names, (std::vector<std::string>{"setup-whole.bin", "setup-whole.bin.sig"}));
    // Clears the key so later tests start without this setting.
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, "");
}

// An installer larger than it may be is refused while it streams: beyond
// the client's bound, or beyond the length its answer declared.
TEST_F(UpgradeTest, AnInstallerBeyondItsBoundIsRefused) {
    // A folder of its own, so is_empty below shows that nothing from the refused download remains.
    const std::string dir = homeDir() + "/QuillMere-bound";
    ASSERT_TRUE(PrepareInstallerFolder(dir));
    // 300010 bytes, three times the bound set below.
    const std::string content = "installer-" + std::string(300000, 'B');
    const std::string pem = homeDir() + "/publisher-bound.pem";
    world().cloud.addFile("files/setup-big.bin", content);
    world().cloud.addFile("files/setup-big.bin.sig", signWithNewKey(content, pem));
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, pem);
    const std::string path = dir + "/setup-big.bin";
    const std::wstring url = Utf8ToWide(world().cloud.fileUrl("setup-big.bin"));

    // Sets a 100000-byte limit, which the 300010-byte file exceeds.
    SetInstallerSizeLimitForTesting(100000);
    ph().postTask(TASK_DOWNLOAD_INSTALLER, new InstallerDownloadJob{Utf8ToWide(path), url});
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(recorder().count(TASK_INSTALLER_DOWNLOAD_FAILED), 1);
    EXPECT_EQ(recorder().count(TASK_INSTALLER_DOWNLOADED), 0);
    // The refused download leaves no partial file or signature behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    // Within the bound it is taken.
    SetInstallerSizeLimitForTesting(0);
    recorder().clear();
    ph().postTask(TASK_DOWNLOAD_INSTALLER, new InstallerDownloadJob{Utf8ToWide(path), url});
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(recorder().count(TASK_INSTALLER_DOWNLOADED), 1);
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, "");
}

// Every kind of publisher key is checked over the bytes as they stream:
// RSA and ECDSA over their SHA-256, Ed25519 over the bytes themselves.
TEST(InstallerSignatureTest, EveryKeyKindVerifiesTheWholeFileAndOnlyIt) {
    TempDir dir;
    const std::string file = (dir.path() / "setup.bin").string();
    // 3 MiB plus 17 bytes, so a reader working in power-of-two chunks ends on a partial one.
    std::string content(3 * 1024 * 1024 + 17, '\0');
    // Bytes vary with position. For example, i = 1 gives 7, and i = 4099 gives 28693 + 1 = 28694,
    // whose low byte is 22. A dropped or repeated chunk therefore changes the content.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 4099);
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // verification.
    std::ofstream(file, std::ios::binary) << content;
    struct Case {
        const char* what;
        EVP_PKEY* key;
        const EVP_MD* md;
    };
    // Ed25519 takes no digest. RSA (2048 bits) and ECDSA (P-256) sign the SHA-256 of the content.
    const Case cases[] = {
        {"Ed25519", EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), nullptr},
        {"RSA", EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)), EVP_sha256()},
        {"ECDSA", EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_sha256()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // EVP_PKEY_Q_keygen returns null on failure, which is caught here before the key is used.
        ASSERT_NE(c.key, nullptr);
        const std::string pem = (dir.path() / (std::string(c.what) + ".pem")).string();
        std::FILE* f = std::fopen(pem.c_str(), "wb");
        PEM_write_PUBKEY(f, c.key);
        std::fclose(f);
        chmod(pem.c_str(), 0644);
        // Uses the same two-call pattern as signWithNewKey, with this case's digest.
        auto sign = [&](const std::string& bytes) {
            EVP_MD_CTX* ctx = EVP_MD_CTX_new();
            EVP_DigestSignInit(ctx, nullptr, c.md, nullptr, c.key);
            std::size_t len = 0;
            EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            std::string sig(len, '\0');
            EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                           reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            EVP_MD_CTX_free(ctx);
            sig.resize(len);
            return sig;
        };
        const std::string sigPath = file + ".sig";
        // trunc makes each signature replace the previous one in the same file.
        std::ofstream(sigPath, std::ios::binary | std::ios::trunc) << sign(content);
        EXPECT_TRUE(VerifyDetachedSignature(file, sigPath, pem));
        // A signature over one byte fewer must fail, so the last partial chunk is covered by the
        // check.
        std::ofstream(sigPath, std::ios::binary | std::ios::trunc) << sign(content.substr(0, content.size() - 1));
        EXPECT_FALSE(VerifyDetachedSignature(file, sigPath, pem));
        // An empty signature file must also be refused.
        std::ofstream(sigPath, std::ios::binary | std::ios::trunc) << "";
        EXPECT_FALSE(VerifyDetachedSignature(file, sigPath, pem));
        EVP_PKEY_free(c.key);
    }
}

TEST_F(UpgradeTest, OnlyTheVerifiedBytesAreStarted) {
    const std::string dir = homeDir() + "/QuillMere";
    ASSERT_TRUE(PrepareInstallerFolder(dir));
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // Masks in the setuid, setgid and sticky bits as well, so none of them may be set.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const std::string pem = homeDir() + "/publisher-start.pem";
    const std::string marker = homeDir() + "/installer-ran";
    const std::string script = standInScript(marker);
    const std::string sig = signWithNewKey(script, pem);
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, pem);

    auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::string signature;  // "" : no signature file
        bool started;
    };
    const Case cases[] = {
        {"signed stand-in", script, sig, true},
        {"no signature", script, "", false},
        {"bytes changed after signing", script + "echo more\n", sig, false},
        {"signature of other bytes", "#!/bin/sh\nexit 0\n", sig, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the marker and the previous signature keeps a leftover from an earlier case
        // from deciding this one.
        std::remove(marker.c_str());
        const std::string path = dir + "/setup.bin";
        std::remove((path + ".sig").c_str());
        write(path, c.bytes);  // saved without the execute bit, as downloaded
        if (!c.signature.empty()) write(path + ".sig", c.signature);
        // Preset to -1, so the 0 expected below proves the call wrote error for both Started and
        // Refused.
        int error = -1;
        // Started for the signed case and Refused for each of the other three.
        EXPECT_EQ(StartVerifiedInstaller(path, &error), c.started ? InstallerStart::Started : InstallerStart::Refused);
        EXPECT_EQ(error, 0);
        if (c.started) {
            // The script runs on its own, so the marker is polled for.
            EXPECT_TRUE(waitUntil([&] { return readUpgradeFile(marker) == "ran\n"; }, 60000));
        } else {
            EXPECT_FALSE(exists(marker));
        }
    }

    // Signed bytes that cannot run: a failed start, nothing more.
    const std::string pem2 = homeDir() + "/publisher-start2.pem";
    // Signed but not runnable: the call returns NotStarted, which differs from Refused.
    const std::string notRunnable = "neither a script nor a program";
    write(dir + "/setup.bin", notRunnable);
    write(dir + "/setup.bin.sig", signWithNewKey(notRunnable, pem2));
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, pem2);
    // Preset to 0, so the nonzero value expected below shows that the call set it.
    int error = 0;
    EXPECT_EQ(StartVerifiedInstaller(dir + "/setup.bin", &error), InstallerStart::NotStarted);
    EXPECT_NE(error, 0);
    // Goes back to the first key, which signed the script used in the link case.
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, pem);

    // A link in the installer's place is not followed.
    const std::string link = dir + "/linked.bin";
    // The link's target holds the signed script, and a valid .sig sits beside the link, so only
    // the link itself can cause the refusal.
    write(homeDir() + "/elsewhere.bin", script);
    write(link + ".sig", sig);
    ASSERT_EQ(symlink((homeDir() + "/elsewhere.bin").c_str(), link.c_str()), 0);
    std::remove(marker.c_str());
    EXPECT_EQ(StartVerifiedInstaller(link), InstallerStart::Refused);
    EXPECT_FALSE(exists(marker));

    // Without a publisher key nothing starts.
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, "");
    write(dir + "/setup.bin", script);
    write(dir + "/setup.bin.sig", sig);
    // With no key configured, even correctly signed bytes return Refused, and the marker stays
    // absent.
    EXPECT_EQ(StartVerifiedInstaller(dir + "/setup.bin"), InstallerStart::Refused);
    EXPECT_FALSE(exists(marker));
}

// A publisher key that others may change or put there proves nothing:
// every part of the key's path is checked (TrustedFile.h), a link on it
// too, and the file is opened without waiting; the refusal names the part
// at fault (and the log says why).
TEST_F(UpgradeTest, APublisherKeyOthersMayChangeOrPlaceIsRefused) {
    const std::string dir = homeDir() + "/QuillMere-keyed";
    ASSERT_TRUE(PrepareInstallerFolder(dir));
    const std::string keys = homeDir() + "/keys";
    // Created with mode 0700. Each case below then sets the folder's own mode.
    ASSERT_EQ(mkdir(keys.c_str(), 0700), 0);
    const std::string pem = keys + "/publisher.pem";
    const std::string marker = homeDir() + "/installer-ran-keyed";
    const std::string script = standInScript(marker);
    const std::string sig = signWithNewKey(script, pem);
    // Another user's key, whose private half signs their installer, and a
    // folder anyone may write where the key setting points through a link.
    const std::string planted = homeDir() + "/planted";
    ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
    // The other user's PEM goes into planted, and the private half of that key signs evilSig.
    const std::string evilSig = signWithNewKey(script, planted + "/evil.pem");
    const std::string shared = homeDir() + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, so chmod sets 0777 for certain.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    const std::string fifo = keys + "/fifo.pem";
    // Opening a FIFO for reading blocks until a writer appears, unless it is opened without
    // waiting.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string key;  // the setting
        mode_t keyMode, folderMode;
        std::string link;  // the link's target ("" none)
        bool evil;         // the installer is signed with the other user's key
        FileTrust verdict;
        std::string where;
    };
    const Case cases[] = {
        {"the user's own key", pem, 0644, 0755, "", false, FileTrust::Trusted, pem},
        {"a key anyone may write", pem, 0666, 0755, "", false, FileTrust::OthersMayWrite, pem},
        {"a key its group may write", pem, 0620, 0700, "", false, FileTrust::OthersMayWrite, pem},
        {"a folder anyone may write", pem, 0644, 0777, "", false, FileTrust::OthersMayWrite, keys},
        {"a folder its group may write", pem, 0400, 0770, "", false, FileTrust::OthersMayWrite, keys},
        {"a shared folder with the sticky bit", pem, 0644, 01777, "", false, FileTrust::OthersMayWrite, keys},
        {"a link in a folder anyone may write", shared + "/publisher.pem", 0644, 0755, pem, false,
         FileTrust::OthersMayWrite, shared},
        {"that link re-pointed to the other user's key", shared + "/publisher.pem", 0644, 0755, planted + "/evil.pem",
         true, FileTrust::OthersMayWrite, shared},
        {"a FIFO as the key file", fifo, 0644, 0700, "", false, FileTrust::NotRegular, fifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(marker.c_str());
        // Modes are reset in every case. The pem mode also applies when the setting reaches pem
        // through the link.
        ASSERT_EQ(chmod(pem.c_str(), c.keyMode), 0);
        ASSERT_EQ(chmod(keys.c_str(), c.folderMode), 0);
        // Removes the previous case's link, so symlink below cannot fail on an existing name.
        std::remove((shared + "/publisher.pem").c_str());
        if (!c.link.empty()) {
            ASSERT_EQ(symlink(c.link.c_str(), (shared + "/publisher.pem").c_str()), 0);
        }
        SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, c.key);
        const std::string path = dir + "/setup.bin";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << script;
        std::ofstream(path + ".sig", std::ios::binary | std::ios::trunc) << (c.evil ? evilSig : sig);
        // The log as it was before this case, so only lines this case adds are searched.
        const std::string logBefore = readUpgradeFile(WideToUtf8(GetLogFilePath()));
        // The check never waits on the key file: should it, a writer comes
        // and goes to free it and the case fails.
        std::atomic<bool> done{false};
        InstallerStart result = InstallerStart::NotStarted;
        TrustedRead key;
        // Runs on a thread, so a check that blocked on the FIFO can be noticed and released.
        std::thread starter([&] {
            result = StartVerifiedInstaller(path, nullptr, &key);
            done = true;
        });
        const bool prompt = waitUntil([&] { return done.load(); }, 30000);
        // Opens and closes the FIFO for writing without waiting, which lets a reader blocked in
        // open go on. join then cannot hang, and prompt stays false, so the case fails.
        if (!prompt) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        starter.join();
        EXPECT_TRUE(prompt) << "the key file held the check";
        const bool trusted = c.verdict == FileTrust::Trusted;
        // Every refused key returns KeyRefused, which differs from Refused for bad bytes.
        EXPECT_EQ(result, trusted ? InstallerStart::Started : InstallerStart::KeyRefused);
        EXPECT_EQ(key.verdict, c.verdict);
        // where names the path part that was refused. The link cases report shared, even when the
        // link points at the user's own key.
        EXPECT_EQ(key.where, c.where);
        if (trusted) {
            EXPECT_TRUE(waitUntil([&] { return readUpgradeFile(marker) == "ran\n"; }, 60000));
        } else {
            EXPECT_FALSE(exists(marker));
            // Takes only the text appended since logBefore.
            const std::string logged = readUpgradeFile(WideToUtf8(GetLogFilePath())).substr(logBefore.size());
            // The log line carries the same description of the verdict that DescribeTrust gives
            // for key.
            EXPECT_NE(logged.find("publisher key refused: " + DescribeTrust(key)), std::string::npos) << logged;
        }
    }
    // Puts keys back to 0700, whichever case ran last.
    ASSERT_EQ(chmod(keys.c_str(), 0700), 0);
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, "");
}

// A folder of someone else, or a link, is never used for the download.
TEST_F(UpgradeTest, TheInstallerFolderIsThisUsersAlone) {
    const std::string dir = homeDir() + "/QuillMere-open";
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    // Succeeds on the user's own folder even though its mode is 0777.
    ASSERT_TRUE(PrepareInstallerFolder(dir));
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);  // tightened
    const std::string link = homeDir() + "/QuillMere-link";
    ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
    // The link points at a folder that was just accepted, so the link itself is what fails.
    EXPECT_FALSE(PrepareInstallerFolder(link));
    // Someone else's folder (only a superuser can make one to try).
    if (geteuid() == 0) {
        const std::string other = homeDir() + "/QuillMere-other";
        ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
        // Gives the folder a uid and gid other than root's.
        ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(PrepareInstallerFolder(other));
        ASSERT_EQ(stat(other.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);  // left as it was
    }
}

}  // namespace
