// The upgrade check's answer against the installed version code.
#include "upgrade/UpgradeOffer.h"

#include <json/reader.h>

#include <gtest/gtest.h>

namespace {

// The parse's success is not checked, because every answer text below is valid JSON.
Json::Value parse(const char* text)
{
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

TEST(UpgradeOfferTest, OfferFollowsTheServersBounds)
{
    // Bounds are 100 to 110 and the latest is 106. An installed 105 lies inside and below 106, so
    // it gets an offer. 106, 99 and 111 do not.
    const char* bounded =
        R"({"code":0,"data":{"minVersionCode":100,"maxVersionCode":110,"versionCode":106,)"
        R"("dlUrl":"https://x/setup","upgradeContent":"修复"}})";
    struct Case {
        int current;
        const char* answer;
        UpgradeOffer::Kind kind;
    };
    // An installed 0 skips the bounds, so versionCode 50 is still offered. Any nonzero code, even
    // 1e10 or 2^32, gives Failed. A code sent as the text "0" gives None.
    const Case cases[] = {
        {105, bounded, UpgradeOffer::Offered},
        {106, bounded, UpgradeOffer::None},  // already current
        {99, bounded, UpgradeOffer::None},   // below the lowest upgradable
        {111, bounded, UpgradeOffer::None},  // above the highest upgradable
        {0, R"({"code":0,"data":{"minVersionCode":100,"maxVersionCode":110,"versionCode":50}})",
         UpgradeOffer::Offered},  // unknown installed version
        {105, R"({"code":0})", UpgradeOffer::None},
        {105, R"({"code":0,"data":"x"})", UpgradeOffer::None},
        {105, R"({"code":1019,"errorMsg":"登录失效"})", UpgradeOffer::Failed},
        {105, R"({"code":"0","data":{"versionCode":"999"}})", UpgradeOffer::None},
        {105, "[]", UpgradeOffer::None},
        // Numbers beyond an int make the answer malformed, whatever the installed version.
        {105, R"({"code":0,"data":{"minVersionCode":100,"maxVersionCode":110,"versionCode":3000000000}})",
         UpgradeOffer::None},
        {0, R"({"code":0,"data":{"versionCode":3000000000}})", UpgradeOffer::None},
        {0, R"({"code":0,"data":{"minVersionCode":-1e300,"versionCode":107}})", UpgradeOffer::None},
        {105, R"({"code":1e10,"data":{"versionCode":107}})", UpgradeOffer::Failed},
        {105, R"({"code":4294967296})", UpgradeOffer::Failed},
    };
    // Only the kind is compared for each case. The installed version and the parsed answer are the
    // only inputs.
    for (const Case& c : cases) EXPECT_EQ(decideUpgrade(c.current, parse(c.answer)).kind, c.kind) << c.answer;
    // dlUrl and upgradeContent come back as wide strings in url and notes.
    UpgradeOffer offer = decideUpgrade(105, parse(bounded));
    EXPECT_EQ(offer.url, L"https://x/setup");
    EXPECT_EQ(offer.notes, L"修复");
}

}  // namespace
