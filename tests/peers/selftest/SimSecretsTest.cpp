// The simulator keeps its own copy of the ids and secrets; a fresh client
// build must talk to it out of the box, so the copies must agree.
#include <gtest/gtest.h>

#include <string>

#include "peers/SimSecrets.h"
#include "platform/win/ImplementerSettings.h"

TEST(SimSecrets, EqualTheClientDefaults) {
    EXPECT_STREQ(qmsim::kAppId, qm_settings::kDefaultAppId);
    EXPECT_STREQ(qmsim::kAppSecret, qm_settings::kDefaultAppSecret);
    EXPECT_STREQ(qmsim::kDeviceClientId, qm_settings::kDefaultDeviceClientId);
    EXPECT_STREQ(qmsim::kDeviceClientPwd, qm_settings::kDefaultDeviceClientPassword);
    EXPECT_STREQ(qmsim::kDeviceApiKey, qm_settings::kDefaultDeviceDesKey);
    std::string url = qm_settings::kDefaultCloudBaseUrl;
    while (!url.empty() && url.back() == '/') url.pop_back();
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(qmsim::kDefaultCloudPort));
}
