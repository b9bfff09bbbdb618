/*
 * Builds the paths of per-account and per-device files under appDataDir: thumbnails, cached files,
 * the avatar, dumps and logs. Methods that name a folder create it first with
 * CreatePrivateFolders. Those returning bool set outPath either way and report through FileExists
 * whether the file is already there.
 */
#include "store/DBHelper.h"

#include "platform/win/AppData.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/DeviceKind.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"
#include "quillmerecommon/TimeFormat.h"

namespace {

std::wstring joinLocal(const std::wstring& folder, const std::wstring& name)
{
    return folder + L"/" + name;
}

} // namespace

std::wstring DBHelper::getExeDir() const
{
    return Utf8ToWide(GetExecutablePath().parent_path().string());
}

bool DBHelper::getFileThumbnailPath(const std::string& faccId, const std::wstring& fileKey, std::wstring& outPath)
{
    // The account folder is named after the login mobile passed through MakeSafeFileName.
    const std::wstring accountDir = joinLocal(appDataDir, MakeSafeFileName(Utf8ToWide(getLoginMobile())));
    const std::wstring folder = joinLocal(accountDir, L"file_thumbnails");
    CreatePrivateFolders(WideToUtf8(folder));
    std::wstring key = fileKey;
    // For PC-hosted devices the key is a Windows path, so backslashes and colons become '-';
    // C:\a\b.txt gives C--a-b.txt.
    if (IsPcHostedDevice(faccId)) {
        ReplaceAll(key, L"\\", L"-");
        ReplaceAll(key, L":", L"-");
    }
    outPath = joinLocal(folder, MakeSafeFileName(Utf8ToWide(faccId) + L"_" + key + L".png"));
    return FileExists(outPath);
}

bool DBHelper::getDeviceThumbnailPath(const std::string& faccId, std::wstring& outPath)
{
    const std::wstring folder = joinLocal(appDataDir, L"device_thumbnails");
    CreatePrivateFolders(WideToUtf8(folder));
    const std::string url = getDeviceThumbUrl(faccId);
    std::string picture;
    const size_t slash = url.rfind('/');
    // The picture is what follows the last '/'; a/b/x.jpg gives faccId_x.jpg.png. With no slash,
    // or only a leading one, it stays empty and the name becomes faccId_.png.
    if (slash != std::string::npos && slash != 0) picture = url.substr(slash + 1);
    outPath = joinLocal(folder, MakeSafeFileName(Utf8ToWide(faccId + "_" + picture) + L".png"));
    return FileExists(outPath);
}

bool DBHelper::getFileCachePath(const std::wstring& fileName, std::wstring& outPath)
{
    const std::wstring accountDir = joinLocal(appDataDir, MakeSafeFileName(Utf8ToWide(getLoginMobile())));
    const std::wstring folder = joinLocal(accountDir, L"file_cache");
    CreatePrivateFolders(WideToUtf8(folder));
    // An empty name names the folder itself, which is never a cached file.
    outPath = fileName.empty() ? folder + L"/" : joinLocal(folder, MakeSafeFileName(fileName));
    return FileExists(outPath);
}

bool DBHelper::isFileCached(const std::wstring& fileName, const std::string& md5, std::wstring& outPath)
{
    if (!getFileCachePath(fileName, outPath)) return false;
    // A cached file counts only when it is present and its MD5 equals md5; outPath is set in both
    // cases.
    return GetFileMd5(WideToUtf8(outPath)) == md5;
}

std::wstring DBHelper::getAvatarPath()
{
    const std::wstring mobile = MakeSafeFileName(Utf8ToWide(getLoginMobile()));
    const std::wstring folder = joinLocal(appDataDir, mobile);
    CreatePrivateFolders(WideToUtf8(folder));
    return joinLocal(folder, mobile + L".png");
}

std::wstring DBHelper::getDumpFilePath() const
{
    return joinLocal(appDataDir, FormatDate(CurrentUnixTime()) + L".dmp");
}

std::wstring DBHelper::getLogFilePath() const
{
    return joinLocal(appDataDir, L"quillmere_" + FormatDate(CurrentUnixTime()) + L".log");
}
