// Shared steps of the device file services.

#include "engine/FileServiceCommon.h"
#include "engine/FileServiceRecords.h"

#include "engine/DeviceConnection.h"
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "quillmerecommon/CryptoHelpers.h"
#include "quillmerecommon/DataEnvelope.h"
#include "quillmerecommon/JsonRead.h"
#include "quillmerecommon/TextConvert.h"

namespace fileservice {

HttpResult getAccess(ProcessHelper& ph, const std::string& deviceId, DeviceAccess& out) {
    if (!ph.getDeviceAddress(deviceId, out.host, out.port)) return HTTP_RESULT_NO_CHANNEL;
    // Read before the token: a renewal in between only makes it look older.
    out.generation = ph.getTokenGeneration(deviceId);
    std::string key;
    if (!ph.getDeviceToken(deviceId, out.token, key) || out.token.empty()) return HTTP_RESULT_NO_TOKEN;
    if (IsPcHostedDevice(deviceId)) {
        // The key that came with this token, not a newer one's.
        out.sessionKey = SessionKeyOf(key);
        if (out.sessionKey.empty()) return HTTP_RESULT_NO_TOKEN;
    }
    return HTTP_RESULT_OK;
}

std::string envelopeParam(const DeviceAccess& access, const Json::Value& params) {
    return MakeDataEnvelope(DesEncryptToBase64(JsonCompact(params) + "\n", access.sessionKey));
}

HttpResult sendRenewing(ProcessHelper& ph, const std::string& deviceId, DeviceAccess& access,
                        const std::function<HttpResult()>& send) {
    HttpResult r = send();
    if (IsTokenRefusal(r, Json::Value()) && ph.renewDeviceToken(deviceId, access.generation) &&
        getAccess(ph, deviceId, access) == HTTP_RESULT_OK)
        r = send();
    // The device did not answer at all: it may have gone. Its connection is
    // tried now rather than at the next heartbeat, so the windows learn of
    // an offline device at once (its card goes grey, and a destination
    // chosen on it is let go).
    if (r == HTTP_RESULT_NETWORK_ERROR) ph.checkDeviceConnection(deviceId);
    return r;
}

HttpResult postEnvelope(ProcessHelper& ph, int queueId, const DeviceAccess& access, const std::wstring& endpoint,
                        const Json::Value& params, Json::Value& answer) {
    Json::Value envelope;
    if (!ParseJsonObject(MakeDataEnvelopeJson(DesEncryptToBase64(JsonCompact(params) + "\n", access.sessionKey)),
                         envelope))
        return HTTP_RESULT_EMPTY;
    return ph.nasPostJson(queueId, access.host, access.port, endpoint, envelope, answer);
}

bool fitsBuffer(const std::string& text, std::size_t limit) { return text.size() < limit; }
bool fitsBuffer(const std::wstring& text, std::size_t limit) { return Utf16Length(text) < limit; }

std::string q(const std::string& value) { return QueryValueEscape(value); }
std::string q(const std::wstring& value) { return QueryValueEscape(WideToUtf8(value)); }

std::string idText(const Json::Value& v) {
    if (v.isNumeric()) return std::to_string(JsonInteger<std::int64_t>(v).value_or(0));
    if (v.isString()) return v.asString();
    return std::string();
}

void showErrorToast(ProcessHelper& ph, int code) {
    std::wstring text;
    ph.getNasErrorText(text, code, Json::Value());
    ph.raiseToast(text, true);
}

HttpResult checkAnswerCode(ProcessHelper& ph, int queueId, HttpResult result, const Json::Value& answer) {
    if (result == HTTP_RESULT_OK && !ph.isTaskObsolete(queueId) && JsonInt(answer, "code", 0) != 0)
        return HTTP_RESULT_DEVICE_ERROR;
    return result;
}

std::wstring pcParentPath(const std::wstring& path) {
    std::size_t pos = path.rfind(L'\\');
    if (pos == std::wstring::npos) return std::wstring();
    std::wstring parent = path.substr(0, pos);
    if (parent.size() == 2) parent += L'\\';
    return parent;
}

}  // namespace fileservice

bool isSystemLabelType(int type, bool narrow) {
    bool system = (type >= 2 && type <= 19) || (type >= 31 && type <= 39);
    if (!system) return false;
    if (!narrow) return true;
    return (type >= 2 && type <= 8) || (type >= 31 && type <= 34);
}
