// The upgrade check and the installer download, which is accepted only with
// a valid detached signature of the publisher.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "ProcessSim.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/TextConvert.h"

using namespace simtest;

namespace {

// Message boxes arrive here through UiHooks::messageBox, joined as text|caption so that one string
// compares both.
std::mutex g_boxM;
std::vector<std::wstring> g_boxes;
void recordBox(const std::wstring& text, const std::wstring& caption) {
    std::lock_guard<std::mutex> g(g_boxM);
    g_boxes.push_back(text + L"|" + caption);
}

// Reads the whole file in binary mode; a missing file gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Only presence is checked, through stat; a folder counts too.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class UpgradeTest : public ::testing::Test {
protected:
    // Swaps in recordBox and keeps the other hooks as they were found; the faults are cleared
    // before login so that none left over affects it, and then the records and the recorder are
    // cleared so that each test sees only its own traffic.
    void SetUp() override {
        saved_ = GetUiHooks();
        UiHooks h = saved_;
        h.messageBox = &recordBox;
        SetUiHooks(h);
        {
            std::lock_guard<std::mutex> g(g_boxM);
            g_boxes.clear();
        }
        world().cloud.clearFaults();
        ASSERT_TRUE(login());
        world().cloud.clearRecords();
        recorder().clear();
    }
    void TearDown() override {
        // The engine must go idle before the hooks are put back, so a late message box still
        // reaches recordBox.
        EXPECT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
        SetUiHooks(saved_);
        world().cloud.clearFaults();
    }
    static ProcessHelper& ph() { return ProcessHelper::getInstance(); }
    std::vector<std::wstring> boxes() {
        std::lock_guard<std::mutex> g(g_boxM);
        return g_boxes;
    }
    UiHooks saved_;
};

TEST_F(UpgradeTest, CheckDeliversTheAnswerAndOnlyAManualFailureSpeaks) {
    Json::Value data(Json::objectValue);
    data["versionCode"] = 106;
    data["dlUrl"] = world().cloud.fileUrl("QuillMere-setup.bin");
    world().cloud.setUpgradeData(data);
    // The first member, 105, is sent as versionCode; the second is 0 here and 1 below, and with
    // the request dropped only the job with 1 shows a box.
    ph().postTask(TASK_CHECK_NEW_VERSION, new VersionCheckJob{105, 0});
    Delivery d = recorder().waitForId(TASK_NEW_VERSION_RESULT);
    ASSERT_EQ(d.taskId, TASK_NEW_VERSION_RESULT);
    EXPECT_EQ(JsonInt(JsonMember(d.answer, "data"), "versionCode"), 106) << JsonCompact(d.answer);
    auto records = world().cloud.records("api/nas/fw/getNewVersionV2");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].rawQuery, "platform=PC&versionCode=105");

    // The sim now drops every request to the check address, so both checks below fail.
    world().cloud.setFault("api/nas/fw/getNewVersionV2", {qmsim::FaultKind::Drop});
    recorder().clear();
    ph().postTask(TASK_CHECK_NEW_VERSION, new VersionCheckJob{105, 0});
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_TRUE(boxes().empty());
    ph().postTask(TASK_CHECK_NEW_VERSION, new VersionCheckJob{105, 1});
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(boxes(), std::vector<std::wstring>{L"版本检测失败!|提示"});
    // Neither failed check delivers a result.
    EXPECT_EQ(recorder().count(TASK_NEW_VERSION_RESULT), 0);
}

// Signs `content` with a fresh Ed25519 key; writes the public key as PEM.
std::string signWithNewKey(const std::string& content, const std::string& pemPath) {
    // OpenSSL 3's EVP_PKEY_Q_keygen makes the key; the public half is written as PEM for the
    // publisher-key setting, and this helper checks no return value.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    std::FILE* f = std::fopen(pemPath.c_str(), "wb");
    PEM_write_PUBKEY(f, key);
    std::fclose(f);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    std::size_t len = 0;
    // Ed25519 signs in one shot: the first call with a null buffer gets the length, and the second
    // writes the signature; no digest is named because Ed25519 hashes the message itself.
    EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(content.data()), content.size());
    std::string sig(len, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(content.data()), content.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    // Trims the string to the length the second call actually wrote.
    sig.resize(len);
    return sig;
}

TEST_F(UpgradeTest, InstallerIsAcceptedOnlyWithThePublishersSignature) {
    // The forged file adds one byte but reuses the good signature, and the unsigned file has no
    // .sig beside it.
    const std::string content = "installer-" + std::string(100000, 'I');
    const std::string pem = homeDir() + "/publisher.pem";
    const std::string sig = signWithNewKey(content, pem);
    world().cloud.addFile("files/setup-good.bin", content);
    world().cloud.addFile("files/setup-good.bin.sig", sig);
    world().cloud.addFile("files/setup-forged.bin", content + "x");
    world().cloud.addFile("files/setup-forged.bin.sig", sig);
    world().cloud.addFile("files/setup-unsigned.bin", content);
    // The client reads the publisher key from the PEM file this setting names.
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, pem);

    struct Case {
        const char* what;
        std::string url;
        std::string path;
        bool accepted;
    };
    const std::string dir = homeDir();
    const Case cases[] = {
        {"signed by the publisher", world().cloud.fileUrl("setup-good.bin"), dir + "/good.bin", true},
        {"content changed after signing", world().cloud.fileUrl("setup-forged.bin"), dir + "/forged.bin", false},
        {"no signature", world().cloud.fileUrl("setup-unsigned.bin"), dir + "/unsigned.bin", false},
        {"answered 404", world().cloud.fileUrl("no-such-file.bin"), dir + "/missing.bin", false},
        {"not a web address", "file:///etc/hostname", dir + "/local.bin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder().clear();
        // Each case downloads to its own path, and exactly one of downloaded or failed must be
        // delivered.
        ph().postTask(TASK_DOWNLOAD_INSTALLER, new InstallerDownloadJob{Utf8ToWide(c.path), Utf8ToWide(c.url)});
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
        EXPECT_EQ(recorder().count(TASK_INSTALLER_DOWNLOADED), c.accepted ? 1 : 0);
        EXPECT_EQ(recorder().count(TASK_INSTALLER_DOWNLOAD_FAILED), c.accepted ? 0 : 1);
        // A refused installer does not stay on disk.
        EXPECT_EQ(exists(c.path), c.accepted);
        // No .sig file stays beside the target, whether the installer was accepted or not.
        EXPECT_FALSE(exists(c.path + ".sig"));
        if (c.accepted) {
            EXPECT_EQ(readFile(c.path), content);
        }
    }

    // Without a configured publisher key even a good installer is refused.
    SetImplementerSetting(qm_settings::kPublisherPublicKeyKey, "");
    recorder().clear();
    ph().postTask(TASK_DOWNLOAD_INSTALLER,
                  new InstallerDownloadJob{Utf8ToWide(dir + "/good2.bin"),
                                           Utf8ToWide(world().cloud.fileUrl("setup-good.bin"))});
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(recorder().count(TASK_INSTALLER_DOWNLOAD_FAILED), 1);
}

// The target folder does not exist, so the job fails before sending any request, and the sim
// records no request for the file.
TEST_F(UpgradeTest, InstallerPathInAMissingFolderFailsWithoutTraffic) {
    ph().postTask(TASK_DOWNLOAD_INSTALLER,
                  new InstallerDownloadJob{Utf8ToWide(homeDir() + "/no/such/dir/setup.bin"),
                                           Utf8ToWide(world().cloud.fileUrl("QuillMere-setup.bin"))});
    EXPECT_EQ(recorder().waitForId(TASK_INSTALLER_DOWNLOAD_FAILED).taskId, TASK_INSTALLER_DOWNLOAD_FAILED);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_TRUE(world().cloud.records("files/QuillMere-setup.bin").empty());
}

}  // namespace
