// Upgrade check, installer download and installer start.
#include "helper/ProcessHelper/HttpResult.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "helper/ProcessUIHelper/UpgradeOffer.h"
#include "net/P2pTunnel.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/ProgramStart.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"

namespace {

int intOf(const Json::Value& object, const char* name)
{
    const Json::Value& v = object.isObject() ? object[name] : Json::Value();
    return JsonInteger<int>(v).value_or(0);
}

// A number that is no int (too large, a fraction) makes its answer malformed.
bool badNumber(const Json::Value& object, const char* name)
{
    const Json::Value& v = object.isObject() ? object[name] : Json::Value();
    // An absent or non-numeric member is not bad here. Only a number that JsonInteger<int> rejects
    // is.
    return v.isNumeric() && !JsonInteger<int>(v);
}

std::string textOf(const Json::Value& object, const char* name)
{
    const Json::Value& v = object.isObject() ? object[name] : Json::Value();
    return v.isString() ? v.asString() : std::string();
}

void notice(const std::wstring& text)
{
    MessageBoxW(ProcessUIHelper::getInstance().resultWindow(), text.c_str(), L"提示", MB_OK);
}

}  // namespace

// Gives Failed when code is nonzero or not an int. Gives None when data is absent, malformed or
// offers nothing, and Offered otherwise. A current of 0 is always offered. Example: current 120
// with min 100, max 130 and version 125 is Offered; current 135 with the same data fails 135 < 125
// and gives None.
UpgradeOffer decideUpgrade(int current, const Json::Value& answer)
{
    UpgradeOffer offer;
    // An absent code reads 0, so an answer without one is not treated as failed.
    const int code = intOf(answer, "code");
    if (code != 0 || badNumber(answer, "code")) {
        offer.kind = UpgradeOffer::Failed;
        return offer;
    }
    const Json::Value& data = answer.isObject() ? answer["data"] : Json::Value();
    if (!data.isObject()) return offer;
    for (const char* name : {"minVersionCode", "maxVersionCode", "versionCode"})
        if (badNumber(data, name)) return offer;
    const int minVersion = intOf(data, "minVersionCode");
    const int maxVersion = intOf(data, "maxVersionCode");
    const int version = intOf(data, "versionCode");
    if ((current < version && minVersion <= current && current <= maxVersion) || current == 0) {
        offer.kind = UpgradeOffer::Offered;
        offer.url = Utf8ToWide(textOf(data, "dlUrl"));
        offer.notes = Utf8ToWide(textOf(data, "upgradeContent"));
    }
    return offer;
}

void ProcessUIHelper::showUpgradeCheckResult(TaskPayload& payload)
{
    const UpgradeCheckResult* result = payload.as<UpgradeCheckResult>();
    if (!result) return;
    const bool manual = result->manual == 1;
    const UpgradeOffer offer = decideUpgrade(result->versionCode, result->answer);
    const std::wstring failure = offer.kind == UpgradeOffer::Failed ? getCloudErrorText(result->answer) : L"";
    // manual, offer and failure were all copied out above, so nothing below reads the freed
    // record.
    payload.reset();  // the message box below runs a nested loop
    switch (offer.kind) {
    case UpgradeOffer::Failed:
        if (manual) notice(failure);
        break;
    case UpgradeOffer::Offered:
        // The offer is shown by the upgrade window once it is part of the
        // program.
        QM_LOG("NEW VERSION AVAILABLE");
        break;
    case UpgradeOffer::None:
        if (manual) notice(L"当前已是最新版本!");
        break;
    }
}

void ProcessUIHelper::runDownloadedInstaller(TaskPayload& payload)
{
    const InstallerDownloadResult* result = payload.as<InstallerDownloadResult>();
    if (!result) return;
    // The engine sends this only after the installer's signature verified.
    const std::string path = WideToUtf8(result->localPath);
    // The path was copied just above, so freeing the record is done before the installer starts.
    // The tunnel stops and WM_QUIT is queued only after StartProgram returns.
    payload.reset();
    StartProgram(path, {});
    stopP2pTunnel();
    PostQuitMessage(0);
}

void ProcessUIHelper::showInstallerDownloadFailed(TaskPayload&)
{
    // The payload, a reason or none, is not read; the text shown is always the same.
    notice(L"下载安装包失败! [code: 4002]");
}
