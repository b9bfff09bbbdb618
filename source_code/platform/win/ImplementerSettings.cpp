/*
 * Resolves each deployment setting by its conf name, in priority order: a process override, then
 * the environment variable listed in kDefs, then quillmere.conf, then the default from kDefs. A
 * name not in kDefs skips the environment and falls back to "". The file is read lazily, once,
 * under g_lock, and ReloadImplementerSettings makes the next lookup read it again.
 * IsCloudUrlAllowed is a separate, self-contained parse of a URL's scheme and host.
 */
#include "platform/win/ImplementerSettings.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/win/AppData.h"

namespace {

// Ties a conf name to its environment variable and its default.
struct SettingDef {
    const char* name;
    const char* env;
    const char* fallback;
};

const SettingDef kDefs[] = {
    {qm_settings::kCloudBaseUrlKey, "QUILLMERE_CLOUD_URL", qm_settings::kDefaultCloudBaseUrl},
    {qm_settings::kAppIdKey, "QUILLMERE_APP_ID", qm_settings::kDefaultAppId},
    {qm_settings::kAppSecretKey, "QUILLMERE_APP_SECRET", qm_settings::kDefaultAppSecret},
    {qm_settings::kDeviceClientIdKey, "QUILLMERE_DEVICE_CLIENT_ID", qm_settings::kDefaultDeviceClientId},
    {qm_settings::kDeviceClientPasswordKey, "QUILLMERE_DEVICE_CLIENT_PASSWORD",
     qm_settings::kDefaultDeviceClientPassword},
    {qm_settings::kDeviceDesKeyKey, "QUILLMERE_DEVICE_DES_KEY", qm_settings::kDefaultDeviceDesKey},
    {qm_settings::kRememberedPasswordKeyKey, "QUILLMERE_REMEMBERED_PASSWORD_KEY",
     qm_settings::kDefaultRememberedPasswordKey},
    {qm_settings::kPublisherPublicKeyKey, "QUILLMERE_PUBLISHER_KEY_FILE",
     qm_settings::kDefaultPublisherPublicKeyFile},
    {qm_settings::kRemoteDesktopProgramKey, "QUILLMERE_REMOTE_DESKTOP",
     qm_settings::kDefaultRemoteDesktopProgram},
    {qm_settings::kBaiduFileMetasUrlKey, "QUILLMERE_BAIDU_FILEMETAS_URL", qm_settings::kDefaultBaiduFileMetasUrl},
    {qm_settings::kGraphDriveItemsUrlKey, "QUILLMERE_GRAPH_ITEMS_URL", qm_settings::kDefaultGraphDriveItemsUrl},
    {qm_settings::kAppDownloadUrlKey, "QUILLMERE_APP_DOWNLOAD_URL", qm_settings::kDefaultAppDownloadUrl},
};

// Guards g_loaded, g_file and g_overrides; lookup also calls getenv while holding it.
std::mutex g_lock;
bool g_loaded = false;
std::map<std::string, std::string> g_file;       // from quillmere.conf
std::map<std::string, std::string> g_overrides;  // set by the process

std::string trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    size_t a = s.find_first_not_of(blanks);
    // A line of blanks only yields "", which the callers skip.
    if (a == std::string::npos) return std::string();
    size_t b = s.find_last_not_of(blanks);
    return s.substr(a, b - a + 1);
}

// The caller must hold g_lock. g_loaded is set before reading, so a missing or unreadable file is
// not retried until ReloadImplementerSettings. A later duplicate name overwrites an earlier one.
// One pair of surrounding double quotes is stripped: `a = "x y"` gives "x y", while a lone `"` is
// kept.
void loadFileLocked() {
    if (g_loaded) return;
    g_loaded = true;
    g_file.clear();
    std::ifstream in(GetAppDataRoot() / "quillmere.conf");
    std::string line;
    while (in && std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        size_t eq = t.find('=');
        // Lines without '=' are ignored rather than treated as errors.
        if (eq == std::string::npos) continue;
        std::string name = trim(t.substr(0, eq));
        std::string value = trim(t.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        g_file[name] = value;
    }
}

// Searches kDefs without a lock, since the table is constant. def stays null for unknown names, so
// those names never consult the environment.
std::string lookup(const char* name) {
    const SettingDef* def = nullptr;
    for (const auto& d : kDefs)
        if (std::string(d.name) == name) def = &d;
    std::lock_guard<std::mutex> lk(g_lock);
    auto o = g_overrides.find(name);
    if (o != g_overrides.end()) return o->second;
    if (def != nullptr) {
        const char* env = std::getenv(def->env);
        // An environment variable that is set but empty counts as unset and falls through to the
        // file.
        if (env != nullptr && *env != '\0') return env;
    }
    loadFileLocked();
    auto f = g_file.find(name);
    if (f != g_file.end()) return f->second;
    // The default is returned when neither an override, the environment nor the file supplies the
    // name.
    return def != nullptr ? def->fallback : "";
}

// Removes every trailing slash, the last one too: "/" and "///" both become "".
std::string withoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

std::string GetCloudBaseUrl() { return withoutTrailingSlash(lookup(qm_settings::kCloudBaseUrlKey)); }
std::string GetAppId() { return lookup(qm_settings::kAppIdKey); }
std::string GetAppSecret() { return lookup(qm_settings::kAppSecretKey); }
std::string GetDeviceClientId() { return lookup(qm_settings::kDeviceClientIdKey); }
std::string GetDeviceClientPassword() { return lookup(qm_settings::kDeviceClientPasswordKey); }
std::string GetDeviceDesKey() { return lookup(qm_settings::kDeviceDesKeyKey); }
std::string GetRememberedPasswordKey() { return lookup(qm_settings::kRememberedPasswordKeyKey); }
std::string GetPublisherPublicKeyFile() { return lookup(qm_settings::kPublisherPublicKeyKey); }
std::string GetRemoteDesktopProgram() { return lookup(qm_settings::kRemoteDesktopProgramKey); }
std::string GetBaiduFileMetasUrl() { return lookup(qm_settings::kBaiduFileMetasUrlKey); }
std::string GetGraphDriveItemsUrl() { return lookup(qm_settings::kGraphDriveItemsUrlKey); }
std::string GetAppDownloadUrl() { return lookup(qm_settings::kAppDownloadUrlKey); }

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "127.a.b.c" with four decimal parts of at most 255.
bool isLoopbackIpv4(const std::string& host) {
    int parts = 0;
    std::size_t i = 0;
    while (i <= host.size()) {
        std::size_t end = host.find('.', i);
        if (end == std::string::npos) end = host.size();
        const std::string part = host.substr(i, end - i);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255)
            return false;
        if (parts == 0 && part != "127") return false;
        ++parts;
        i = end + 1;
    }
    return parts == 4;
}

}  // namespace

bool IsCloudUrlAllowed(const std::string& url) {
    const std::string text = lowerAscii(url);
    // Any https address with at least one character after the scheme is accepted without looking
    // at its host.
    if (text.rfind("https://", 0) == 0) return text.size() > 8;
    if (text.rfind("http://", 0) != 0) return false;
    const std::string authority = text.substr(7, text.find_first_of("/?#", 7) - 7);
    // Refusing '@' stops a host like "localhost" from standing as user information before a
    // different real host.
    if (authority.find('@') != std::string::npos) return false;
    std::string host;
    // A bracketed IPv6 host keeps its brackets, and only ':' (a port) may follow ']'. Of these
    // hosts only "[::1]" is accepted.
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size() && authority[close + 1] != ':') return false;
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    return host == "localhost" || host == "[::1]" || isLoopbackIpv4(host);
}

void SetCloudBaseUrl(const std::string& url) {
    SetImplementerSetting(qm_settings::kCloudBaseUrlKey, withoutTrailingSlash(url));
}

void SetImplementerSetting(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lk(g_lock);
    // Erasing the override lets lookup fall through to the environment, the file or the default
    // again.
    if (value.empty()) g_overrides.erase(name);
    else g_overrides[name] = value;
}

void ReloadImplementerSettings() {
    // Overrides survive a reload; only the cached file contents are forgotten.
    std::lock_guard<std::mutex> lk(g_lock);
    g_loaded = false;
    g_file.clear();
}
