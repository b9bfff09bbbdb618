// Direct links of files whose content a hardware device keeps in the user's
// cloud drive: ask the device where it lives, get the drive's access token
// from the account service, and resolve the link with the drive's service.

#include <cctype>

#include "engine/FileServiceCommon.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRecords.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/TextConvert.h"

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string schemeOf(const std::string& url) {
    const std::size_t p = url.find("://");
    return p == std::string::npos ? std::string() : lower(url.substr(0, p));
}

std::string hostOf(const std::string& url) {
    std::size_t p = url.find("://");
    if (p == std::string::npos) return std::string();
    p += 3;
    std::size_t end = url.find_first_of("/?#", p);
    std::string authority = url.substr(p, end == std::string::npos ? std::string::npos : end - p);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos) authority = authority.substr(0, colon);
    return lower(authority);
}

// The last two labels of a host name ("d.pcs.example.com" -> "example.com");
// a numeric address is its own site.
std::string siteOf(const std::string& host) {
    bool numeric = !host.empty();
    for (char c : host)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) numeric = false;
    if (numeric) return host;
    std::size_t last = host.rfind('.');
    if (last == std::string::npos || last == 0) return host;
    std::size_t prev = host.rfind('.', last - 1);
    return prev == std::string::npos ? host : host.substr(prev + 1);
}

// A link may carry the drive's token only to the drive service's own site,
// and never over a weaker scheme than the service itself uses.
bool mayCarryToken(const std::string& link, const std::string& serviceUrl) {
    const std::string scheme = schemeOf(link);
    if (scheme != "http" && scheme != "https") return false;
    if (schemeOf(serviceUrl) == "https" && scheme != "https") return false;
    const std::string host = hostOf(link);
    return !host.empty() && siteOf(host) == siteOf(hostOf(serviceUrl));
}

// A drive token goes into a query value or a request header: it must be
// there and be one visible word (no blank or line break that could end the
// header and start another).
bool usableToken(const std::string& token) {
    if (token.empty()) return false;
    for (unsigned char c : token)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

// A drive item id stays one segment of the item path.
bool usableItemId(const std::string& id) {
    return !id.empty() && id != "." && id != ".." && id.find_first_of("/?#&%\\") == std::string::npos;
}

// The link a drive answers with is used only as an absolute web address
// (http or https, with a host, one visible word): a player or download must
// never be pointed at a local file, a device or another protocol.
std::string webLinkOnly(const std::string& link) {
    const std::string scheme = schemeOf(link);
    if ((scheme != "http" && scheme != "https") || hostOf(link).empty()) return std::string();
    for (unsigned char c : link)
        if (c <= 0x20 || c >= 0x7F) return std::string();
    return link;
}

std::string headerValue(const std::wstring& raw, const char* name) {
    const std::map<std::string, std::string> headers = ParseHttpHeaders(WideToUtf8(raw));
    const std::string wanted = lower(name);
    for (const auto& [k, v] : headers)
        if (lower(k) == wanted) return v;
    return std::string();
}

}  // namespace

std::string ProcessHelper::getThirdPartyDownloadUrl(int queueId, const std::string& deviceId,
                                                    DownloadFileInfo& row) {
    fileservice::DeviceAccess access;
    if (fileservice::getAccess(*this, deviceId, access) != HTTP_RESULT_OK) return std::string();

    Json::Value details;
    const HttpResult r = fileservice::sendRenewing(*this, deviceId, access, [&] {
        const std::string query = "getFileDetails?access_token=" + access.token + "&file_id=" + row.nasFileId;
        return nasGet(queueId, access.host, access.port, AnsiToWide(query), details);
    });
    if (r != HTTP_RESULT_OK) return std::string();
    if (JsonInt(details, "code", -1) != 0) return std::string();
    const Json::Value& locations = JsonMember(JsonMember(details, "file"), "storage_location");
    if (!locations.isArray() || locations.empty()) return std::string();
    const Json::Value& where = locations[0];
    const std::int64_t type = JsonInt(where, "type", 0);
    const std::string openId = JsonText(where, "open_id");
    // The drive's access token for the file's owner, as the cloud hands it
    // out (empty when it would not).
    const auto driveToken = [&](const std::string& drive) {
        Json::Value oauth;
        if (cloudGet(queueId, Utf8ToWide("api/im/" + drive + "/oauth?openid=" + QueryValueEscape(openId)), oauth) !=
                HTTP_RESULT_OK ||
            JsonInt(oauth, "code", -1) != 0)
            return std::string();
        return JsonText(JsonMember(oauth, "data"), "accessToken");
    };

    if (type == 1) {
        const std::string service = GetBaiduFileMetasUrl();
        const std::string accessToken = driveToken("baidu-pan");
        if (!usableToken(accessToken)) return std::string();
        const std::string metaUrl = service + "&fsids=[" + std::to_string(JsonInt(where, "fs_id", 0)) +
                                    "]&dlink=1&access_token=" + QueryValueEscape(accessToken);
        Json::Value meta;
        if (httpGetJson(queueId, Utf8ToWide(metaUrl), meta) != HTTP_RESULT_OK) return std::string();
        if (JsonInt(meta, "errorno", -1) != 0) return std::string();
        const Json::Value& list = JsonMember(meta, "list");
        if (!list.isArray() || list.empty()) return std::string();
        const std::string dlink = JsonText(list[0], "dlink");
        // The link request repeats the metadata request, token included: it
        // goes only to the drive service's own site.
        if (dlink.empty() || !mayCarryToken(dlink, service)) return std::string();
        std::string body;
        std::wstring headers;
        if (httpGetWithHeaders(queueId, Utf8ToWide(dlink + "&file=" + metaUrl), {}, body, &headers) !=
            HTTP_RESULT_OK)
            return std::string();
        return webLinkOnly(headerValue(headers, "Location"));
    }
    if (type == 2) {
        const std::string service = GetGraphDriveItemsUrl();
        const std::string accessToken = driveToken("one-drive");
        const std::string itemId = JsonText(where, "item_id");
        if (!usableToken(accessToken) || !usableItemId(itemId)) return std::string();
        std::string body;
        std::wstring headers;
        if (httpGetWithHeaders(queueId, Utf8ToWide(service + itemId + "/content"),
                               {{"Authorization", "Bearer " + accessToken}}, body, &headers) != HTTP_RESULT_OK)
            return std::string();
        return webLinkOnly(headerValue(headers, "Content-Location"));
    }
    return std::string();
}
