// The signed-in account's state and its locked accessors.

#include "engine/ProcessHelper.h"
#include "quillmerecommon/TextConvert.h"

// Each getter copies under its lock, so the caller gets a snapshot and holds no lock afterwards.
Json::Value ProcessHelper::getLoginData() {
    std::lock_guard<std::mutex> g(loginLock_);
    return loginData_;
}

std::wstring ProcessHelper::getToken() {
    std::lock_guard<std::mutex> g(loginLock_);
    return token_;
}

std::int64_t ProcessHelper::getAccountId() {
    std::lock_guard<std::mutex> g(loginLock_);
    // 0 also stands for no stored login: data that is not an object answers 0 before user is
    // looked at.
    if (!loginData_.isObject()) return 0;
    const Json::Value& user = loginData_["user"];
    return JsonInt(user, "accountId", 0);
}

std::wstring ProcessHelper::getNickname() {
    std::lock_guard<std::mutex> g(loginLock_);
    if (!loginData_.isObject()) return std::wstring();
    return Utf8ToWide(JsonText(loginData_["user"], "nickname"));
}

std::string ProcessHelper::getLoginMobile() {
    std::lock_guard<std::mutex> g(loginLock_);
    if (!loginData_.isObject()) return std::string();
    return JsonText(loginData_["user"], "mobile");
}

Json::Value ProcessHelper::getFriendList() {
    std::lock_guard<std::mutex> g(friendListLock_);
    return friendList_;
}

void ProcessHelper::getFriendByFaccId(Json::Value& entry, const std::string& deviceId) {
    // Reset first, so entry is null when the list is no array or no entry's faccid string equals
    // deviceId; the first match is taken.
    entry = Json::Value();
    std::lock_guard<std::mutex> g(friendListLock_);
    if (!friendList_.isArray()) return;
    for (const Json::Value& e : friendList_) {
        if (e.isObject() && e["faccid"].isString() && e["faccid"].asString() == deviceId) {
            entry = e;
            return;
        }
    }
}

std::vector<std::string> ProcessHelper::getUnboundDevices() {
    // Guarded by friendListLock_, the friend list's own lock, not loginLock_.
    std::lock_guard<std::mutex> g(friendListLock_);
    return unboundDevices_;
}

void ProcessHelper::storeLoginData(const Json::Value& data) {
    std::lock_guard<std::mutex> g(loginLock_);
    loginData_ = data;
    // Set under the same lock as loginData_, so getToken never pairs one login's data with
    // another's token.
    token_ = AnsiToWide(JsonText(data, "token"));
}

void ProcessHelper::storeFriendList(const Json::Value& list) {
    std::lock_guard<std::mutex> g(friendListLock_);
    friendList_ = list;
}

void ProcessHelper::addUnboundDevice(const std::string& deviceId) {
    std::lock_guard<std::mutex> g(friendListLock_);
    // Appended as given: a device added twice appears twice.
    unboundDevices_.push_back(deviceId);
}
