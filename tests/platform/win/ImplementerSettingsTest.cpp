/*
 * Checks where implementer settings come from and which cloud URLs are allowed. SettingsHome
 * points QUILLMERE_HOME at a fresh temporary folder and reloads the settings at three points: when
 * it is built, after each quillmere.conf it writes, and when it is destroyed. Each test therefore
 * reads only its own folder. Tests also empty QUILLMERE_CLOUD_URL so the caller's environment
 * cannot change the expected URL.
 */
#include "platform/win/ImplementerSettings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"

namespace {

struct SettingsHome {
    TempDir dir;
    ScopedEnv home{"QUILLMERE_HOME", dir.path().string()};
    SettingsHome() { ReloadImplementerSettings(); }
    ~SettingsHome() { ReloadImplementerSettings(); }
    void writeConf(const std::string& text) {
        std::ofstream(dir.path() / "quillmere.conf") << text;
        ReloadImplementerSettings();
    }
};

}  // namespace

TEST(ImplementerSettings, DefaultsWithoutFileOrEnvironment) {
    SettingsHome h;
    ScopedEnv url("QUILLMERE_CLOUD_URL", "");
    // With no file and an empty environment value, the URL is the loopback default; the other
    // defaults are fixed here only by their lengths.
    EXPECT_EQ(GetCloudBaseUrl(), "http://127.0.0.1:18080");
    EXPECT_EQ(GetAppId().size(), 16u);
    EXPECT_EQ(GetAppSecret().size(), 32u);
    EXPECT_EQ(GetDeviceClientId().size(), 16u);
    EXPECT_EQ(GetDeviceClientPassword().size(), 16u);
    EXPECT_GE(GetDeviceDesKey().size(), 8u);
    EXPECT_EQ(GetRememberedPasswordKey().size(), 13u);
    EXPECT_EQ(GetPublisherPublicKeyFile(), "");
    EXPECT_EQ(GetRemoteDesktopProgram(), "xfreerdp");
}

TEST(ImplementerSettings, FileThenEnvironmentThenProcessOverride) {
    SettingsHome h;
    ScopedEnv clean("QUILLMERE_CLOUD_URL", "");
    // The comment line and the line without '=' are skipped. Spaces around '=' and quotes around a
    // value are dropped, and so is the URL's trailing slash.
    h.writeConf("# deployment\ncloud_base_url = https://cloud.example/api/\napp_id=\"fromfile00000001\"\n"
                "not a setting line\n");
    EXPECT_EQ(GetCloudBaseUrl(), "https://cloud.example/api");  // no trailing slash
    EXPECT_EQ(GetAppId(), "fromfile00000001");
    {
        ScopedEnv env("QUILLMERE_APP_ID", "fromenv000000001");
        EXPECT_EQ(GetAppId(), "fromenv000000001");
        // Traced order: the environment value beats the file, and a value set from code beats
        // both. Setting the empty string removes that value, so the environment wins again.
        SetImplementerSetting("app_id", "fromcode00000001");
        EXPECT_EQ(GetAppId(), "fromcode00000001");
        SetImplementerSetting("app_id", "");
        EXPECT_EQ(GetAppId(), "fromenv000000001");
    }
    SetCloudBaseUrl("http://127.0.0.1:5555/");
    EXPECT_EQ(GetCloudBaseUrl(), "http://127.0.0.1:5555");
    SetCloudBaseUrl("");
    EXPECT_EQ(GetCloudBaseUrl(), "https://cloud.example/api");
}

namespace {

TEST(ImplementerSettings, OnlyHttpsOrThisMachineMayBeTheCloud) {
    struct Case {
        const char* url;
        bool allowed;
    };
    // Plain http passes only for loopback hosts matched whole. A suffix, user-info before '@',
    // text after ']' or an octet over 255 each fails.
    const Case cases[] = {
        {"https://cloud.example.com", true},
        {"HTTPS://cloud.example.com:8443/base", true},
        {"http://127.0.0.1:18080", true},
        {"http://127.1.2.3", true},
        {"http://localhost:80/x", true},
        {"HTTP://LOCALHOST", true},
        {"http://[::1]:8080", true},
        {"http://cloud.example.com", false},
        {"http://10.0.0.1:18080", false},
        {"http://0.0.0.0:18080", false},
        {"http://127.0.0.1.evil.example", false},
        {"http://127.0.0.256", false},
        {"http://127.0.0", false},
        {"http://localhost.evil.example", false},
        {"http://localhost@evil.example", false},
        {"http://127.0.0.1:80@evil.example/", false},
        {"http://[::1]x", false},
        {"http://[::2]", false},
        {"ftp://127.0.0.1", false},
        {"https://", false},
        {"", false},
        {"127.0.0.1:18080", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsCloudUrlAllowed(c.url), c.allowed) << c.url;
}

}  // namespace
