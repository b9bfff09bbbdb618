// Checking and starting a downloaded upgrade installer.

#include "engine/InstallerStart.h"

#include "engine/InstallerSignature.h"
#include "platform/win/ImplementerSettings.h"
#include "platform/win/ProgramStart.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// Matches exact text only, so the caller strips any port first; ::1 is matched with its brackets,
// as InstallerFileName keeps them.
bool loopbackHost(const std::string& host)
{
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// A leading '.' refuses ".", ".." and hidden names, and since '/' and '\' are not among the
// allowed characters, the name cannot leave the installer folder.
bool plainName(const std::string& name)
{
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

constexpr long long kInstallerSizeLimit = 1LL << 30;
// A value of 0 or below means the built-in bound; only SetInstallerSizeLimitForTesting sets it.
std::atomic<long long> g_sizeLimit{0};

// Loops over short writes. EINTR retries, and a write of 0 bytes counts as failure so the loop
// cannot spin.
bool writeCopyBytes(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        size -= static_cast<size_t>(w);
    }
    return true;
}

// Copies the installer (a regular file, never through a link) to a new
// file `to`, feeding every byte copied to `check`, and verifies the copy.
// Refused when anything of it fails.
bool copyVerified(const std::string& from, const std::string& to, SignatureCheck& check)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    // The size is checked before copying; the loop checks again because the file may grow while it
    // is read.
    bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= InstallerSizeLimit();
    // O_EXCL with O_NOFOLLOW means the copy must be a new file, never an existing one or a link
    // under that name. It is opened for reading too, as finish() reads the copy back through this
    // descriptor.
    const int out = ok ? ::open(to.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    ok = ok && out >= 0;
    std::vector<char> buffer(1 << 16);
    long long copied = 0;
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        copied += n;
        // The running total is checked for each piece, so a file that grows past the bound while
        // copied fails at the piece that crosses it.
        ok = copied <= InstallerSizeLimit() && writeCopyBytes(out, buffer.data(), static_cast<size_t>(n));
        // Only bytes already written to the copy are fed, so the verdict covers exactly the copy's
        // contents.
        if (ok) check.update(buffer.data(), static_cast<size_t>(n));
    }
    // finish runs only when every piece was copied and fed, and it reads the copy, not the source.
    ok = ok && check.finish(out);
    // A failed close of the copy refuses it, since its bytes may not all have reached the file.
    if (out >= 0 && ::close(out) != 0) ok = false;
    ::close(in);
    return ok;
}

}  // namespace

bool InstallerFileName(const std::wstring& url, std::string& name)
{
    const std::string text = WideToUtf8(url);
    std::string rest;
    if (text.rfind("https://", 0) == 0)
        rest = text.substr(8);
    else if (text.rfind("http://", 0) == 0)
        rest = text.substr(7);
    else
        return false;
    const bool secure = text[4] == 's';
    // The path ends at the query or the fragment.
    const std::size_t end = rest.find_first_of("?#");
    if (end != std::string::npos) rest.resize(end);
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0) return false;
    std::string host = rest.substr(0, slash);
    if (host.find('@') != std::string::npos) return false;  // no user part
    // Bracketed IPv6 is kept through ']', e.g. "[::1]:8080" becomes "[::1]", while
    // "localhost:8443" becomes "localhost" below.
    if (host[0] == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string::npos) return false;
        host.resize(close + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
        host.resize(colon);
    }
    if (!secure && !loopbackHost(host)) return false;
    const std::string last = rest.substr(rest.rfind('/') + 1);
    if (!plainName(last)) return false;
    name = last;
    return true;
}

std::wstring InstallerFetchUrl(const std::wstring& url) { return url.substr(0, url.find(L'#')); }

std::wstring InstallerSignatureUrl(const std::wstring& url)
{
    const std::wstring fetched = InstallerFetchUrl(url);
    const std::size_t query = fetched.find(L'?');
    if (query == std::wstring::npos) return fetched + L".sig";
    return fetched.substr(0, query) + L".sig" + fetched.substr(query);
}

std::string InstallerFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/QuillMere";
}

bool PrepareInstallerFolder(const std::string& folder)
{
    // An existing entry is accepted here and judged below through a descriptor opened without
    // following links, so a link or another user's folder is refused.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    // Wrong mode bits on this user's own folder are repaired rather than refused; the 07777 mask
    // also catches setuid, setgid and sticky bits.
    if (ok && (st.st_mode & 07777) != 0700) ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!ok) QM_LOG("installer folder refused: not this user's private folder");
    return ok;
}

InstallerStart StartVerifiedInstaller(const std::string& path, int* error, TrustedRead* key)
{
    if (error) *error = 0;
    if (key) *key = TrustedRead();
    // folder keeps its trailing '/', e.g. "/tmp/QuillMere/setup.bin" gives "/tmp/QuillMere/" and
    // "setup.bin".
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const std::string name = path.substr(folder.size());
    std::string run = folder + "run-XXXXXX";
    if (name.empty() || !::mkdtemp(run.data())) return InstallerStart::NotStarted;  // mkdtemp makes it 0700
    const std::string copy = run + "/" + name;
    std::string signature;
    SignatureCheck check;
    const bool hasSignature = ReadSmallFile(path + ".sig", SignatureCheck::kMaxSignatureBytes, signature);
    // begin runs even without a signature, so keyFile() reports the key file on every call.
    const bool keyed = check.begin(GetPublisherPublicKeyFile(), signature);
    if (key) *key = check.keyFile();
    const bool verified = hasSignature && keyed && copyVerified(path, copy, check);
    InstallerStart result = InstallerStart::Started;
    int startError = 0;
    // A key refused for its place wins over every other verdict, even when the signature is also
    // missing.
    if (IsUnsafePlace(check.keyFile().verdict)) {
        result = InstallerStart::KeyRefused;
    } else if (!verified) {
        QM_LOG("installer refused: its signature does not verify");
        result = InstallerStart::Refused;
    } else if (::chmod(copy.c_str(), 0700) != 0 || !StartProgram(copy, {}, &startError)) {
        QM_LOG("installer could not be started");
        if (error) *error = startError;
        result = InstallerStart::NotStarted;
    }
    // A started copy and its run folder stay for the running installer; any other result removes
    // both.
    if (result != InstallerStart::Started) {
        ::unlink(copy.c_str());
        ::rmdir(run.c_str());
    }
    return result;
}

long long InstallerSizeLimit()
{
    const long long set = g_sizeLimit.load();
    // For example, after SetInstallerSizeLimitForTesting(4096) the bound is 4096 bytes, while 0 or
    // a negative value gives 1 GiB.
    return set > 0 ? set : kInstallerSizeLimit;
}

void SetInstallerSizeLimitForTesting(long long bytes) { g_sizeLimit = bytes; }
