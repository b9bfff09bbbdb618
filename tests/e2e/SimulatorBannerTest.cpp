// quillmere-sim as scripts/run starts it: with --port 0 it takes any free
// port without saying a preferred one was taken, names where its request log
// goes, and offers an upgrade whose installer is a harmless script signed
// with the publisher key it prints (the signature verifies with that key).
#include "e2e/E2eSession.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

namespace {

using namespace e2e;

// The value after "  <key>:" in the banner, up to the line's end.
std::string bannerValue(const std::string& banner, const std::string& key)
{
    const std::string marker = "  " + key + ":";
    const std::size_t at = banner.find(marker);
    if (at == std::string::npos) return std::string();
    std::size_t from = banner.find_first_not_of(' ', at + marker.size());
    return banner.substr(from, banner.find('\n', from) - from);
}

bool verifies(const fs::path& pem, const std::string& content, const std::string& signature)
{
    std::FILE* f = std::fopen(pem.c_str(), "rb");
    if (!f) return false;
    EVP_PKEY* key = PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!key) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                     reinterpret_cast<const unsigned char*>(content.data()), content.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

TEST(SimulatorBanner, AnyPortItsLogAndASignedHarmlessUpgrade)
{
    std::string made = (fs::temp_directory_path() / "qm-sim-banner-XXXXXX").string();
    ASSERT_NE(::mkdtemp(made.data()), nullptr);
    const fs::path dir = made;
    const fs::path log = dir / "sim.log";
    {
        Child sim;
        ASSERT_TRUE(sim.start({SIM_PATH, "--port", "0", "--tunnel-dir", dir.string()}, {}, log, dir));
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
        EXPECT_EQ(script.rfind("#!/bin/sh\n", 0), 0u) << script;
        EXPECT_NE(script.find("installs nothing"), std::string::npos) << script;
        EXPECT_TRUE(verifies(pem, script, ReadText(dir / "QuillMere-setup.sh.sig")));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
