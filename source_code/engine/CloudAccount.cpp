// Signing in, the account's device list and the forced logout.

#include "engine/CloudAccount.h"
#include "engine/ResultKinds.h"

#include <cstdio>

#include "engine/ProcessHelper.h"
#include "store/DBHelper.h"
#include "quillmerecommon/TextConvert.h"

void CloudAccount::loginMain(LoginRequest& request) {
    const std::string mobile = WideToUtf8(request.mobile);
    DBHelper::getInstance().recordLoginAttempt(mobile);

    Json::Value body(Json::objectValue);
    body["idc"] = "+86";
    body["lang"] = "zh_CN";
    body["mobile"] = mobile;
    body["password"] = WideToUtf8(request.password);
    Json::Value answer;
    HttpResult result = ph_.cloudPost(TASK_LOGIN, L"api/user/login", body, answer);

    if (ph_.isTaskObsolete(TASK_LOGIN)) return;

    // An answer carrying a "data" object counts as a success, whatever its
    // "code"; "data" of another type is no login data.
    const Json::Value& data = JsonMember(answer, "data");
    if (result != HTTP_RESULT_OK || !data.isObject()) {
        ph_.send(kLoginFailed, new LoginFailure{request.mobile, request.password, answer});
        return;
    }
    ph_.storeLoginData(data);
    ph_.send(kLoggedIn);

    // The avatar the user has stays until a new one arrived whole.
    const std::string avatarPath = WideToUtf8(DBHelper::getInstance().getAvatarPath());
    const std::string icon = JsonText(JsonMember(data, "user"), "icon");
    HttpResult avatar = ph_.downloadUrlToTempFile(TASK_LOGIN_SUCCEEDED, Utf8ToWide(icon), avatarPath + ".tmp");
    if (avatar != HTTP_RESULT_OK || ph_.isTaskObsolete(TASK_LOGIN_SUCCEEDED)) return;
    if (std::rename((avatarPath + ".tmp").c_str(), avatarPath.c_str()) != 0) return;
    ph_.send(kUserInfoRead);
}

namespace {
Json::Value deviceListBody() {
    Json::Value body(Json::objectValue);
    body["refreshTime"] = 0;
    return body;
}
}  // namespace

void CloudAccount::refreshFriendListsMain(int taskId) {
    Json::Value answer;
    HttpResult result = ph_.cloudPost(taskId, L"api/im/refreshFriendLists", deviceListBody(), answer);
    // The session is over: the request itself ended it (cloudPost).
    if (JsonInt(answer, "code", 0) == CLOUD_CODE_SESSION_OVER) {
        std::fputs("logout\n", stdout);
        std::fflush(stdout);
        return;
    }
    if (ph_.isTaskObsolete(taskId) || result != HTTP_RESULT_OK) return;
    const Json::Value& update = JsonMember(JsonMember(answer, "data"), "update");
    // Only a list replaces the list; a member of another type is ignored.
    if (!update.isArray()) return;
    ph_.storeFriendList(update);
    ph_.send(kDeviceListRead);
}

void CloudAccount::pollDeviceListMain() {
    Json::Value answer;
    HttpResult result = ph_.cloudPost(TASK_POLL_DEVICE_LIST, L"api/im/refreshFriendLists", deviceListBody(), answer);
    if (ph_.isTaskObsolete(TASK_POLL_DEVICE_LIST) || result != HTTP_RESULT_OK) return;
    const Json::Value& update = JsonMember(JsonMember(answer, "data"), "update");
    if (!update.isArray()) return;
    ph_.storeFriendList(update);
    ph_.send(kDeviceListPolled);
}
