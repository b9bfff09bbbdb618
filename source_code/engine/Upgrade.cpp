// Asking the cloud for a newer version, and downloading the installer.

#include "engine/Upgrade.h"
#include "engine/ResultKinds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/InstallerSignature.h"
#include "engine/InstallerStart.h"
#include "engine/ProcessHelper.h"
#include "engine/QueueClient.h"
#include "engine/UiHooks.h"
#include "net/NetText.h"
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
        ph_.send(kUpgradeChecked, new UpgradeCheckResult{job.versionCode, job.manual, answer});
    } else if (job.manual == 1) {
        UiMessageBox(L"版本检测失败!", L"提示");
    }
}

namespace {

bool writeInstallerBytes(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        size -= static_cast<std::size_t>(w);
    }
    return true;
}

bool fileStatus(long status) { return status == 200 || status == 206; }

// One answer streamed to `write`: its status (known before its first
// byte) and the length it declared (-1: none). An answer that declares more
// than `maxBytes` is refused before any of its bytes is taken.
struct Fetched {
    bool ok = false;
    long status = 0;
    long long declared = -1;
    bool overLong = false;
};

long long declaredLength(const std::string& headers) {
    const std::optional<std::string> length = qm_net::headerField(headers, "content-length");
    if (!length) return -1;
    const long long value = std::strtoll(length->c_str(), nullptr, 10);
    return value >= 0 ? value : -1;
}

template <class Write>
Fetched fetch(ProcessHelper& ph, const std::wstring& url, long long maxBytes, Write& write) {
    Fetched f;
    if (url.rfind(L"http://", 0) != 0 && url.rfind(L"https://", 0) != 0) return f;
    struct Sink {
        Write* write;
        long long maxBytes;
        bool* overLong;
        long status = 0;
        std::string headers;
        bool first = true;
        static bool take(void* user, const char* data, std::size_t size) {
            auto* s = static_cast<Sink*>(user);
            if (!fileStatus(s->status)) return false;
            if (s->first) {
                s->first = false;
                if (declaredLength(s->headers) > s->maxBytes) {
                    *s->overLong = true;
                    return false;
                }
            }
            return (*s->write)(data, size);
        }
    };
    Sink sink{&write, maxBytes, &f.overLong, 0, std::string(), true};
    std::wstring status;
    UseQueueClient(ph.engine(), TASK_INSTALLER_DOWNLOADED, url, [&](WinHttpClient& client) {
        client.setUserAgent(L"Quillmere PC Client");
        client.setExtraHeaders(L"Range: bytes=0-\r\n");
        HttpStreamRequest stream;
        stream.writer = &Sink::take;
        stream.writerUser = &sink;
        stream.bodyStatus = &sink.status;
        stream.bodyHeaders = &sink.headers;
        f.ok = client.sendStreamRequest(L"GET", stream);
        status = client.getResponseStatusCode();
        f.declared = client.getContentLength64();
    });
    f.status = sink.status ? sink.status : std::wcstol(status.c_str(), nullptr, 10);
    return f;
}

}  // namespace

// The installer is fetched after its signature, verified as it streams into
// a file of a temporary name beside its own, and takes its own name only
// when it is whole and verified: a download cut short (the client killed,
// say) never leaves a file under the installer's name. Asked to start it,
// the job then checks it again, on a private copy, and starts that.
void UpgradeJobs::downloadInstallerMain(InstallerDownloadJob& job) {
    const std::string path = WideToUtf8(job.localPath);
    auto refuseKey = [&](const TrustedRead& key) {
        ph_.send(kInstallerDownloadFailed, new InstallerDownloadFailure{false, {key.verdict, key.where}});
    };
    // Started from a private copy; says whether the download goes on.
    auto start = [&](bool downloaded) {
        TrustedRead key;
        switch (StartVerifiedInstaller(path, nullptr, &key)) {
        case InstallerStart::Started:
            ph_.send(kInstallerDownloaded, new InstallerDownloadResult{job.localPath, job.url, Json::Value()});
            return false;
        case InstallerStart::KeyRefused:
            refuseKey(key);
            return false;
        case InstallerStart::NotStarted:
            ph_.send(kInstallerDownloadFailed, new InstallerDownloadFailure{});
            return false;
        case InstallerStart::Refused:
            // Cut short, or not the publisher's: fetched again (a fresh
            // download that does not verify is refused).
            ::unlink(path.c_str());
            ::unlink((path + ".sig").c_str());
            if (downloaded) ph_.send(kInstallerDownloadFailed, new InstallerDownloadFailure{true, {}});
            return !downloaded;
        }
        return false;
    };
    struct stat existing {};
    if (job.start && !path.empty() && ::lstat(path.c_str(), &existing) == 0 && !start(false)) return;
    if (ph_.isTaskObsolete(TASK_INSTALLER_DOWNLOADED)) return;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    // Plain installer names never start with a dot.
    const std::string partial = folder + "." + name + ".part";
    const std::string partialSig = folder + "." + name + ".sig.part";
    auto fail = [&](bool refused) {
        ph_.send(kInstallerDownloadFailed, new InstallerDownloadFailure{refused, {}});
    };

    ::unlink(partial.c_str());
    const int fd = ::open(partial.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (name.empty() || fd < 0) {
        if (fd >= 0) ::close(fd);
        fail(false);
        return;
    }
    auto dropPartial = [&] {
        ::close(fd);
        ::unlink(partial.c_str());
    };

    // The signature first: the installer is checked as it arrives.
    std::string signature;
    auto keepSignature = [&](const char* data, std::size_t size) {
        if (signature.size() + size > SignatureCheck::kMaxSignatureBytes) return false;
        signature.append(data, size);
        return true;
    };
    const Fetched sig = fetch(ph_, InstallerSignatureUrl(job.url), SignatureCheck::kMaxSignatureBytes, keepSignature);
    if (ph_.isTaskObsolete(TASK_INSTALLER_DOWNLOADED)) return dropPartial();
    if (sig.status == 0) {  // no answer at all
        dropPartial();
        return fail(false);
    }
    SignatureCheck check;
    const bool keyed = check.begin(GetPublisherPublicKeyFile(), signature);
    if (IsUnsafePlace(check.keyFile().verdict)) {
        dropPartial();
        return refuseKey(check.keyFile());
    }
    if (!sig.ok || !fileStatus(sig.status) || !keyed) {
        QM_LOG("installer refused: no publisher key, or no usable signature beside it");
        dropPartial();
        return fail(true);
    }

    const long long limit = InstallerSizeLimit();
    long long written = 0;
    bool tooLarge = false, writeFailed = false;
    auto keepInstaller = [&](const char* data, std::size_t size) {
        if (written + static_cast<long long>(size) > limit) {
            tooLarge = true;
            return false;
        }
        if (!writeInstallerBytes(fd, data, size)) {
            writeFailed = true;
            return false;
        }
        check.update(data, size);
        written += static_cast<long long>(size);
        return true;
    };
    const Fetched installer = fetch(ph_, InstallerFetchUrl(job.url), limit, keepInstaller);
    if (ph_.isTaskObsolete(TASK_INSTALLER_DOWNLOADED)) return dropPartial();
    // Larger than an installer may be, or than its answer said.
    if (tooLarge || installer.overLong) {
        QM_LOG("installer refused: larger than %lld bytes", limit);
        dropPartial();
        return fail(true);
    }
    if (!installer.ok || writeFailed || !fileStatus(installer.status) ||
        (installer.declared >= 0 && written != installer.declared)) {
        dropPartial();
        return fail(false);
    }
    if (!check.finish(fd)) {
        QM_LOG("installer refused: its signature does not verify");
        dropPartial();
        return fail(true);
    }
    // The signature stays beside the installer: both are checked again, on
    // a private copy, right before the installer is started.
    bool kept = ::fsync(fd) == 0;
    kept = ::close(fd) == 0 && kept;
    const int sfd = ::open(partialSig.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    kept = kept && sfd >= 0 && writeInstallerBytes(sfd, signature.data(), signature.size());
    if (sfd >= 0 && ::close(sfd) != 0) kept = false;
    kept = kept && std::rename(partialSig.c_str(), (path + ".sig").c_str()) == 0 &&
           std::rename(partial.c_str(), path.c_str()) == 0;
    if (!kept) {
        ::unlink(partial.c_str());
        ::unlink(partialSig.c_str());
        return fail(false);
    }
    if (job.start)
        start(true);
    else
        ph_.send(kInstallerDownloaded, new InstallerDownloadResult{job.localPath, job.url, Json::Value()});
}
