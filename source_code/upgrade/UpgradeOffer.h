#pragma once

#include <json/value.h>

#include <string>

// What the answer of an upgrade check means for the installed version code
// (0: unknown, always offered).
struct UpgradeOffer {
    enum Kind { None, Offered, Failed } kind = None;
    std::wstring url;
    std::wstring notes;
};
UpgradeOffer decideUpgrade(int current, const Json::Value& answer);
