// Upgrade check, installer download and installer start.
#include "upgrade/UpgradeResults.h"

#include "engine/HttpResult.h"
#include "engine/Upgrade.h"
#include "dispatch/ProcessUIHelper.h"
#include "results/TaskIds.h"
#include "upgrade/UpgradeOffer.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/CommonMessageBox.h"
#include "upgrade/UpgradeWindow.h"

namespace {

// Reads a member as an int. It returns 0 when `object` is not an object, the member is missing, or
// the value does not fit an int.
int intOf(const Json::Value& object, const char* name)
{
    const Json::Value& v = object.isObject() ? object[name] : Json::Value();
    return JsonInteger<int>(v).value_or(0);
}

// A number that is no int (too large, a fraction) makes its answer malformed.
bool badNumber(const Json::Value& object, const char* name)
{
    // For example, 2.5 or 3000000000 count as bad. Text such as "5" is not numeric, so it is not
    // bad, and intOf reads it as 0.
    const Json::Value& v = object.isObject() ? object[name] : Json::Value();
    return v.isNumeric() && !JsonInteger<int>(v);
}

// Returns an empty string for a missing member or one that is not text.
std::string textOf(const Json::Value& object, const char* name)
{
    const Json::Value& v = object.isObject() ? object[name] : Json::Value();
    return v.isString() ? v.asString() : std::string();
}

// The answer of a check the user asked for (设置 → 检查更新), over the
// window the user is in.
void notice(const std::wstring& text)
{
    // The box is titled 提示 and owned by whatever window ProcessUIHelper::messageOwner returns.
    CommonMessageBox::show(ProcessUIHelper::messageOwner(), text, L"提示");
}

}  // namespace

// Decides the outcome in order. A nonzero or malformed "code" means Failed; a missing code reads 0
// and counts as success. A "data" that is not an object, or any malformed version field, gives
// None.
UpgradeOffer decideUpgrade(int current, const Json::Value& answer)
{
    UpgradeOffer offer;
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
    // For example, current 5 with min 3, max 10 and version 7 is offered. Current 2 is below min,
    // so it gets None. Missing fields read 0, so version 0 offers nothing, except when the
    // installed code is 0.
    if ((current < version && minVersion <= current && current <= maxVersion) || current == 0) {
        offer.kind = UpgradeOffer::Offered;
        offer.url = Utf8ToWide(textOf(data, "dlUrl"));
        offer.notes = Utf8ToWide(textOf(data, "upgradeContent"));
    }
    return offer;
}

void UpgradeResultHandlers::routeResults(ResultRoutes& routes)
{
    routes.route<&UpgradeResultHandlers::showUpgradeCheckResult>(kUpgradeChecked, *this);
    routes.route<&UpgradeResultHandlers::runDownloadedInstaller>(kInstallerDownloaded, *this);
    routes.route<&UpgradeResultHandlers::showInstallerDownloadFailed>(kInstallerDownloadFailed, *this);
}

void UpgradeResultHandlers::showUpgradeCheckResult(UpgradeCheckResult& result)
{
    // Only a value of exactly 1 counts as manual. Automatic checks show nothing on failure or when
    // already up to date; only an offer is shown.
    const bool manual = result.manual == 1;
    const UpgradeOffer offer = decideUpgrade(result.versionCode, result.answer);
    // The cloud's error text is looked up only when the check failed.
    const std::wstring failure = offer.kind == UpgradeOffer::Failed ? getCloudErrorText(result.answer) : L"";
    switch (offer.kind) {
    case UpgradeOffer::Failed:
        if (manual) notice(failure);
        break;
    case UpgradeOffer::Offered:
        UpgradeWindow::getInstance()->showUpgrade(offer.url, offer.notes);
        break;
    case UpgradeOffer::None:
        if (manual) notice(L"当前已是最新版本!");
        break;
    }
}

// The engine checked the installer again on a private copy and started it:
// the program quits.
void UpgradeResultHandlers::runDownloadedInstaller(InstallerDownloadResult&)
{
    UpgradeWindow::getInstance()->installerStarted();
}

// Prefixes the path with the refusal reason for the four listed verdicts. Any other verdict gives
// the path alone.
std::wstring PublisherKeyRefusalText(FileTrust verdict, const std::string& where)
{
    const std::wstring place = Utf8ToWide(where);
    switch (verdict) {
    case FileTrust::OthersMayWrite: return L"其他用户可以修改：" + place;
    case FileTrust::OtherOwner: return L"属于其他用户：" + place;
    case FileTrust::NotRegular: return L"不是普通文件：" + place;
    case FileTrust::TooManyLinks: return L"链接过多：" + place;
    default: return place;
    }
}

// A failed installer download: the window says so.
void UpgradeResultHandlers::showInstallerDownloadFailed(InstallerDownloadFailure& failure)
{
    // A key verdict takes precedence: when it is set, the refused flag is not checked. Otherwise a
    // refused installer and a plain download failure get different window states.
    if (failure.key.verdict != FileTrust::Unset)
        return UpgradeWindow::getInstance()->keyRefused(PublisherKeyRefusalText(failure.key.verdict, failure.key.where));
    if (failure.refused)
        UpgradeWindow::getInstance()->installerRefused();
    else
        UpgradeWindow::getInstance()->downloadFailed();
}
