#pragma once
// Shared steps of the device file services: the device's address and token,
// the PC-hosted request envelope, request texts bounded by their buffers,
// device text with escapes, and the error toast.

#include <cstdint>
#include <functional>
#include <string>

#include <json/value.h>

#include "engine/HttpResult.h"

class ProcessHelper;

namespace fileservice {

// Address and token of a device, ready for a request.
struct DeviceAccess {
    std::string host;
    int port = 0;
    std::string token;       // access token
    std::string sessionKey;  // PC-hosted devices only
    std::uint64_t generation = 0;  // of the token (ProcessHelper::getTokenGeneration)
};

// 0, or HTTP_RESULT_NO_CHANNEL / HTTP_RESULT_NO_TOKEN. For a PC-hosted device
// the session key is derived too (none: HTTP_RESULT_NO_TOKEN).
HttpResult getAccess(ProcessHelper& ph, const std::string& deviceId, DeviceAccess& out);

// Runs `send`, a request built from `access`. When the device refuses the
// token (or a PC-hosted device cannot open the request), the token is
// renewed, `access` read again and `send` run once more; the result of the
// last run is returned (a second refusal is reported as it came). A device
// that did not answer at all has its connection tried at once
// (ProcessHelper::checkDeviceConnection).
HttpResult sendRenewing(ProcessHelper& ph, const std::string& deviceId, DeviceAccess& access,
                        const std::function<HttpResult()>& send);

// The Base64 envelope of a parameter object (compact JSON and a line feed,
// encrypted under the session key), for a GET "...?data=".
std::string envelopeParam(const DeviceAccess& access, const Json::Value& params);
// POSTs the envelope object of a parameter object as the JSON body.
HttpResult postEnvelope(ProcessHelper& ph, int queueId, const DeviceAccess& access, const std::wstring& endpoint,
                        const Json::Value& params, Json::Value& answer);

// The request text when it fits its buffer (`limit` bytes or characters,
// terminator included), else "" (such a request is not sent).
bool fitsBuffer(const std::string& text, std::size_t limit);
bool fitsBuffer(const std::wstring& text, std::size_t limit);

// Query value: access tokens and ids (percent-escapes every byte that could
// end the value or start another parameter).
std::string q(const std::string& value);
std::string q(const std::wstring& value);

// Decimal text of a JSON id (integer, or decimal text).
std::string idText(const Json::Value& v);

// The error toast on the main window with the text of a result code.
void showErrorToast(ProcessHelper& ph, int code);

// Nonzero "code" of an answer while the queue is current: 4.
HttpResult checkAnswerCode(ProcessHelper& ph, int queueId, HttpResult result, const Json::Value& answer);

// The parent of a PC-hosted path as the breadcrumb and trees use it: text
// before the last backslash, with a backslash added when that leaves a drive
// ("C:"). `requireLonger`: only when the path has more than 3 characters.
std::wstring pcParentPath(const std::wstring& path);

// Largest number of parent steps a label walk takes.
constexpr int kMaxLabelDepth = 64;

}  // namespace fileservice
