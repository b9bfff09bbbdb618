// Asking the cloud for a newer version, and downloading the installer.

#include "helper/ProcessHelper/Upgrade.h"

#include <cstdio>

#include "helper/ProcessHelper/InstallerSignature.h"
#include "helper/ProcessHelper/InstallerStart.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessHelper/UiHooks.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"

void UpgradeJobs::checkNewVersionMain(VersionCheckJob& job) {
    Json::Value answer;
    HttpResult result = ph_.cloudGet(
        TASK_CHECK_NEW_VERSION, L"api/nas/fw/getNewVersionV2?platform=PC&versionCode=" + std::to_wstring(job.versionCode),
        answer);
    if (ph_.isTaskObsolete(TASK_CHECK_NEW_VERSION)) return;
    if (result == HTTP_RESULT_OK) {
        ph_.sendTaskResult(TASK_NEW_VERSION_RESULT, new UpgradeCheckResult{job.versionCode, job.manual, answer});
    } else if (job.manual == 1) {
        UiMessageBox(L"版本检测失败!", L"提示");
    }
}

void UpgradeJobs::downloadInstallerMain(InstallerDownloadJob& job) {
    const std::string path = WideToUtf8(job.localPath);
    const std::string sigPath = path + ".sig";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        ph_.sendTaskResult(TASK_INSTALLER_DOWNLOAD_FAILED, TaskPayload());
        return;
    }
    HttpResult result = ph_.downloadUrlToFile(TASK_INSTALLER_DOWNLOADED, InstallerFetchUrl(job.url), f);
    std::fclose(f);

    // The installer is accepted only with a detached signature of the
    // publisher, served beside it (the path + ".sig").
    bool verified = false;
    if (result == HTTP_RESULT_OK) {
        std::FILE* s = std::fopen(sigPath.c_str(), "wb");
        if (s) {
            HttpResult sigResult = ph_.downloadUrlToFile(TASK_INSTALLER_DOWNLOADED, InstallerSignatureUrl(job.url), s);
            std::fclose(s);
            verified = sigResult == HTTP_RESULT_OK &&
                       VerifyDetachedSignature(path, sigPath, GetPublisherPublicKeyFile());
        }
    }
    // The signature stays beside an accepted installer: it is checked again,
    // on a private copy, right before the installer is started.
    if (!verified) {
        if (result == HTTP_RESULT_OK) QM_LOG("installer refused: its signature does not verify");
        std::remove(sigPath.c_str());
        std::remove(path.c_str());
        ph_.sendTaskResult(TASK_INSTALLER_DOWNLOAD_FAILED, TaskPayload());
        return;
    }
    ph_.sendTaskResult(TASK_INSTALLER_DOWNLOADED, new InstallerDownloadResult{job.localPath, job.url, Json::Value()});
}
