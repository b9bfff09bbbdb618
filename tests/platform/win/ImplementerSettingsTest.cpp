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
    h.writeConf("# deployment\ncloud_base_url = https://cloud.example/api/\napp_id=\"fromfile00000001\"\n"
                "not a setting line\n");
    EXPECT_EQ(GetCloudBaseUrl(), "https://cloud.example/api");  // no trailing slash
    EXPECT_EQ(GetAppId(), "fromfile00000001");
    {
        ScopedEnv env("QUILLMERE_APP_ID", "fromenv000000001");
        EXPECT_EQ(GetAppId(), "fromenv000000001");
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
