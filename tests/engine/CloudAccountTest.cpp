// Signing in, the device list and the forced logout against the simulated
// cloud; the signed header block.

#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "ProcessSim.h"
#include "engine/CloudRequests.h"
#include "store/DBHelper.h"
#include "peers/SimSecrets.h"
#include "quillmerecommon/Settings.h"
#include "quillmerecommon/TextConvert.h"

using namespace simtest;

namespace {

// Tests the account side of the engine against the simulated cloud. It covers the header block
// each cloud request carries, login storing the token and account and fetching the avatar, failed
// and overtaken logins, and how the cloud's code 1019 ends the session. parseHeaders splits a
// block of "Name: value" lines, each ending in CRLF, into a map. The fixture clears cloud faults
// and the recorder before each test and waits for the engine to go idle after it. The tests share
// the process-wide ProcessHelper and its login, so a test that ends the session logs in again
// before it finishes.
std::map<std::wstring, std::wstring> parseHeaders(const std::wstring& block) {
    std::map<std::wstring, std::wstring> out;
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t end = block.find(L"\r\n", pos);
        std::wstring line = block.substr(pos, end - pos);
        std::size_t colon = line.find(L": ");
        out[line.substr(0, colon)] = line.substr(colon + 2);
        pos = end + 2;
    }
    return out;
}

TEST(CloudHeadersTest, RequestIdsCountWithinASecondAndSignatureCoversTheToken) {
    ProcessHelper& ph = ProcessHelper::getInstance();
    std::map<std::wstring, std::wstring> a, b;
    // Two blocks in the same second (retry if the second turned in between).
    for (int i = 0; i < 5; ++i) {
        // Both blocks are taken back to back. If a second turns between them, the timestamps
        // differ and the pair is taken again, up to five times, after which the assert below
        // fails.
        a = parseHeaders(ph.getCloudHeaders());
        b = parseHeaders(ph.getCloudHeaders());
        if (a[L"timestamp"] == b[L"timestamp"]) break;
    }
    ASSERT_EQ(a[L"timestamp"], b[L"timestamp"]);
    const std::wstring ts = a[L"timestamp"];
    // requestId is the timestamp text followed by a counter. With timestamp "12345" and requestIds
    // "123457" and "123458", the suffixes 7 and 8 show the counter rose by one within that second.
    ASSERT_EQ(a[L"requestId"].substr(0, ts.size()), ts);
    long first = std::stol(a[L"requestId"].substr(ts.size()));
    EXPECT_EQ(std::stol(b[L"requestId"].substr(ts.size())), first + 1);
    // The block holds exactly 13 headers, each carrying the app id and protocol version checked
    // below.
    EXPECT_EQ(a.size(), 13u);
    EXPECT_EQ(a[L"appid"], Utf8ToWide(qmsim::kAppId));
    EXPECT_EQ(a[L"protocolVersion"], L"2.1");
    // The signature the cloud expects for this token (empty before login).
    EXPECT_EQ(WideToUtf8(a[L"sign"]),
              qmsim::SimCloud::expectedSign(qmsim::kAppId, WideToUtf8(ts), WideToUtf8(a[L"token"])));
    // An empty input gives an empty string rather than a digest. Otherwise the result is lowercase
    // hex.
    EXPECT_EQ(cryptMd5Hex(L""), L"");
    EXPECT_EQ(cryptMd5Hex(L"abc"), L"900150983cd24fb0d6963f7d28e17f72");
}

class CloudAccountTest : public ::testing::Test {
protected:
    // Faults and deliveries left over from an earlier test would otherwise change what this test
    // sees.
    void SetUp() override {
        world().cloud.clearFaults();
        recorder().clear();
    }
    void TearDown() override {
        world().cloud.clearFaults();
        // Waiting for idle keeps background work from this test from delivering into the next
        // test's recorder.
        EXPECT_TRUE(ProcessHelper::getInstance().engine().waitIdle(std::chrono::seconds(60)));
    }
};

TEST_F(CloudAccountTest, LoginStoresTokenDownloadsAvatarAndListsDevices) {
    ASSERT_TRUE(login());
    ProcessHelper& ph = ProcessHelper::getInstance();
    // After login, user info is announced as a notification without a payload.
    Delivery info = recorder().waitForId(TASK_USER_INFO);
    EXPECT_EQ(info.taskId, TASK_USER_INFO);
    EXPECT_FALSE(info.hadPayload);
    EXPECT_EQ(WideToUtf8(ph.getToken()), world().cloud.issuedToken());
    EXPECT_EQ(ph.getLoginMobile(), qmsim::kMobile);
    EXPECT_EQ(ph.getAccountId(), qmsim::kAccountId);
    // The avatar file holds the cloud's picture.
    std::string avatarPath = WideToUtf8(DBHelper::getInstance().getAvatarPath());
    // The simulated cloud's picture contains the marker "-avatar-", so finding it shows the
    // downloaded bytes were written to the avatar path.
    std::ifstream in(avatarPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("-avatar-"), std::string::npos) << avatarPath;

    ASSERT_TRUE(refreshDeviceList());
    Json::Value entry;
    // Fills entry for a known device id. For an unknown id, entry comes back null.
    ph.getFriendByFaccId(entry, qmsim::kHardwareDeviceId);
    EXPECT_EQ(entry["accountType"].asInt(), ACCOUNT_TYPE_DEVICE);
    ph.getFriendByFaccId(entry, "vkh-not-there");
    EXPECT_TRUE(entry.isNull());
    EXPECT_EQ(ph.getDeviceDisplayName(qmsim::kHardwareDeviceId), L"QuillMere Box");
    // A device the list does not know is shown with a fixed text followed by its id in brackets.
    EXPECT_EQ(ph.getDeviceDisplayName("vkh-not-there"), L"未设置名称[vkh-not-there]");
}

// A later login whose avatar download fails keeps the avatar the user had.
TEST_F(CloudAccountTest, FailedAvatarDownloadKeepsThePreviousAvatar) {
    ASSERT_TRUE(login());
    ASSERT_EQ(recorder().waitForId(TASK_USER_INFO).taskId, TASK_USER_INFO);
    // The first login's avatar must be fully written before its bytes are taken as the baseline.
    ASSERT_TRUE(ProcessHelper::getInstance().engine().waitIdle(std::chrono::seconds(60)));
    const std::string avatarPath = WideToUtf8(DBHelper::getInstance().getAvatarPath());
    auto read = [&] {
        std::ifstream in(avatarPath, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = read();
    ASSERT_NE(before.find("-avatar-"), std::string::npos);
    // An error page with status 500, a cloud error code, and a cut-off body, each hitting the
    // avatar download once.
    const qmsim::FaultSwitch faults[] = {{qmsim::FaultKind::ErrorPage, 500, 0, 1},
                                         {qmsim::FaultKind::ErrorCode, 1001, 0, 1},
                                         {qmsim::FaultKind::Truncate, 0, 0, 1}};
    for (const qmsim::FaultSwitch& fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault.kind));
        recorder().clear();
        world().cloud.setFault("files/avatar.png", fault);
        ASSERT_TRUE(login());
        ASSERT_TRUE(ProcessHelper::getInstance().engine().waitIdle(std::chrono::seconds(60)));
        // A failed avatar download sends no user-info notification, keeps the old file byte for
        // byte and leaves no .tmp file behind, so the download is written beside the avatar and
        // only then takes its place.
        EXPECT_EQ(recorder().count(TASK_USER_INFO), 0);
        EXPECT_EQ(read(), before);
        EXPECT_FALSE(std::ifstream(avatarPath + ".tmp").good());
    }
}

TEST_F(CloudAccountTest, FailedLoginsCarryTheAnswerOrNothing) {
    ProcessHelper& ph = ProcessHelper::getInstance();
    // Wrong password: the cloud's answer travels with the failure.
    ph.postTask(TASK_LOGIN, new LoginRequest{Utf8ToWide(qmsim::kMobile), L"wrong"});
    Delivery d = recorder().waitForId(TASK_LOGIN_FAILED);
    ASSERT_EQ(d.taskId, TASK_LOGIN_FAILED);
    EXPECT_NE(JsonInt(d.answer, "code", 0), 0);
    recorder().clear();
    // An answer that is not JSON: failure without an answer.
    world().cloud.setFault("api/user/login", {qmsim::FaultKind::NotJson});
    ph.postTask(TASK_LOGIN, new LoginRequest{Utf8ToWide(qmsim::kMobile), Utf8ToWide(qmsim::kPassword)});
    d = recorder().waitForId(TASK_LOGIN_FAILED);
    ASSERT_EQ(d.taskId, TASK_LOGIN_FAILED);
    EXPECT_TRUE(d.answer.isNull());
    EXPECT_EQ(recorder().count(TASK_LOGIN_SUCCEEDED), 0);
}

TEST_F(CloudAccountTest, NewerLoginMakesTheOlderOneSilent) {
    ProcessHelper& ph = ProcessHelper::getInstance();
    const int logins = world().cloud.requestCount("api/user/login");
    // The cloud holds the first login's answer for 2000 ms, so the second login overtakes it.
    world().cloud.setFault("api/user/login", {qmsim::FaultKind::Slow, 0, 2000, 1});
    ph.postTask(TASK_LOGIN, new LoginRequest{Utf8ToWide(qmsim::kMobile), L"first-and-wrong"});
    // The newer login is posted while the cloud holds the first one.
    ASSERT_TRUE(pollUntil([&] { return world().cloud.requestCount("api/user/login") > logins; }));
    ph.postTask(TASK_LOGIN, new LoginRequest{Utf8ToWide(qmsim::kMobile), Utf8ToWide(qmsim::kPassword)});
    ASSERT_EQ(recorder().waitForId(TASK_LOGIN_SUCCEEDED).taskId, TASK_LOGIN_SUCCEEDED);
    ASSERT_TRUE(ph.engine().waitIdle(std::chrono::seconds(60)));
    // The first login, with its wrong password, ends after the newer one. Its failure is not
    // delivered, so only one success arrives.
    EXPECT_EQ(recorder().count(TASK_LOGIN_FAILED), 0);
    EXPECT_EQ(recorder().count(TASK_LOGIN_SUCCEEDED), 1);
}

TEST_F(CloudAccountTest, CloudCode1019ForcesLogoutAndKeepsTheList) {
    ASSERT_TRUE(login());
    ASSERT_TRUE(refreshDeviceList());
    ProcessHelper& ph = ProcessHelper::getInstance();
    Json::Value before = ph.getFriendList();
    ASSERT_TRUE(before.isArray());
    recorder().clear();
    // After this the cloud answers the current token with 1019.
    world().cloud.revokeToken();
    ph.postTask(TASK_REFRESH_DEVICE_LIST, TaskPayload(), LINK_GROUP_MAIN_VIEW);
    Delivery d = recorder().waitForId(TASK_LOGOUT);
    EXPECT_EQ(d.taskId, TASK_LOGOUT);
    // The logout notification has no payload. The refresh's own notification never comes, and the
    // stored device list stays as it was.
    EXPECT_FALSE(d.hadPayload);
    ASSERT_TRUE(ph.engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(recorder().count(TASK_REFRESH_DEVICE_LIST), 0);
    EXPECT_EQ(ph.getFriendList(), before);
    // Logging in again here matters because the following tests expect a valid token.
    ASSERT_TRUE(login());  // later tests need a valid token
}

// The cloud's 1019 (the session is over) to any request the user made ends
// the session at once, as the device-list request does: one logout each.
TEST_F(CloudAccountTest, CloudCode1019ToAnyUserRequestLogsOutAtOnce) {
    ASSERT_TRUE(login());
    ProcessHelper& ph = ProcessHelper::getInstance();
    struct Case {
        const char* what;
        const char* endpoint;
        int taskId;
        std::function<TaskPayload()> job;
    };
    // Three user requests on different endpoints, each answered once with 1019.
    const Case cases[] = {
        {"device details", "api/nas/nasInfo", TASK_GET_DEVICE_INFO,
         [] { return TaskPayload(new DeviceJob{qmsim::kHardwareDeviceId, 0}); }},
        {"remote desktop address", "api/nas/getNasAddressOnlineInfo", TASK_GET_REMOTE_DESKTOP_ADDRESS,
         [] { return TaskPayload(new DeviceJob{qmsim::kPcDeviceId, 0}); }},
        {"update check", "api/nas/fw/getNewVersionV2", TASK_CHECK_NEW_VERSION,
         [] { return TaskPayload(new VersionCheckJob{GetVersionCode(), 1}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder().clear();
        world().cloud.setFault(c.endpoint, {qmsim::FaultKind::ErrorCode, 1019, 0, 1});
        ph.postTaskFifo(c.taskId, c.job());
        Delivery d = recorder().waitForId(TASK_LOGOUT);
        EXPECT_EQ(d.taskId, TASK_LOGOUT);
        ASSERT_TRUE(ph.engine().waitIdle(std::chrono::seconds(60)));
        // Exactly one logout per request, counted after the engine went idle so that any late
        // duplicate would show.
        EXPECT_EQ(recorder().count(TASK_LOGOUT), 1);
        world().cloud.clearFaults();
    }
    // The login's own answer never logs out (there is no session yet).
    recorder().clear();
    // A 1019 in the login answer itself must not log out.
    world().cloud.setFault("api/user/login", {qmsim::FaultKind::ErrorCode, 1019, 0, 1});
    ph.postTask(TASK_LOGIN, new LoginRequest{Utf8ToWide(qmsim::kMobile), Utf8ToWide(qmsim::kPassword)});
    ASSERT_TRUE(ph.engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(recorder().count(TASK_LOGOUT), 0);
    world().cloud.clearFaults();
    ASSERT_TRUE(login());
}

TEST_F(CloudAccountTest, DeviceListAnswerWithoutUpdateChangesNothing) {
    ASSERT_TRUE(login());
    ProcessHelper& ph = ProcessHelper::getInstance();
    // Code 1500 in the device-list answer sends no refresh notification and leaves the stored list
    // unchanged.
    world().cloud.setFault("api/im/refreshFriendLists", {qmsim::FaultKind::ErrorCode, 1500, 0, 1});
    Json::Value before = ph.getFriendList();
    ph.postTask(TASK_REFRESH_DEVICE_LIST, TaskPayload(), LINK_GROUP_MAIN_VIEW);
    ASSERT_TRUE(ph.engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(recorder().count(TASK_REFRESH_DEVICE_LIST), 0);
    EXPECT_EQ(ph.getFriendList(), before);
}

}  // namespace
