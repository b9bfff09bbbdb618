// Bad answers of the cloud and the devices (not JSON, wrong types, missing
// members, huge bodies, broken connections) give result codes, never a crash;
// codes and texts of the error table.

#include <atomic>

#include "ProcessSim.h"
#include "net/WinHttpClient.h"
#include "quillmerecommon/TextConvert.h"

using namespace simtest;

namespace {

// Each case fixes the status and body the simulated device endpoint sends back. The case's code is
// then expected from nasGet with and without its last flag, and from nasPostJson. A status other
// than 200 gives HTTP_RESULT_BAD_STATUS even when the body claims success. The one exception is
// 401 with code 2004 in the body, which comes back as 2004.
TEST(AnswerParsersTest, DeviceAnswersGiveTheirResultCodes) {
    struct Case {
        const char* what;
        std::string body;
        int status;
        int expected;
    };
    // 2 << 20 is 2097152, so this is a valid object a little over 2 MiB long. It is still expected
    // to read as HTTP_RESULT_OK under the default limits.
    const std::string hugeJson = "{\"code\":0,\"data\":\"" + std::string(2 << 20, 'x') + "\"}";
    // This is the same size but not JSON, and it is expected to give a parse error rather than a
    // size error.
    const std::string hugeText(2 << 20, '<');
    // A code the table knows, such as 2046, comes back unchanged. Codes that fit no entry (4500,
    // -1) and codes beyond an int (1e30) give NAS_CODE_UNKNOWN. A code written as text is read as
    // if no code were there, so the result is HTTP_RESULT_OK.
    const Case cases[] = {
        {"success", R"({"code":0,"data":{"a":1}})", 200, HTTP_RESULT_OK},
        {"known device code", R"({"code":2046,"err_msg":"x"})", 200, 2046},
        {"unknown device code", R"({"code":4500})", 200, NAS_CODE_UNKNOWN},
        {"negative code", R"({"code":-1})", 200, NAS_CODE_UNKNOWN},
        {"code too large for an int", R"({"code":1e30})", 200, NAS_CODE_UNKNOWN},
        {"code as text reads as absent", R"({"code":"2046"})", 200, HTTP_RESULT_OK},
        {"no code at all", R"({"data":[]})", 200, HTTP_RESULT_OK},
        {"not JSON", "<html><body>oops</body></html>", 200, HTTP_RESULT_PARSE_ERROR},
        {"JSON array", "[1,2,3]", 200, HTTP_RESULT_PARSE_ERROR},
        {"JSON string", "\"code\"", 200, HTTP_RESULT_PARSE_ERROR},
        {"trailing garbage", R"({"code":0} trailing)", 200, HTTP_RESULT_PARSE_ERROR},
        {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), 200, HTTP_RESULT_PARSE_ERROR},
        {"empty body", "", 200, HTTP_RESULT_PARSE_ERROR},
        {"error status with a device code", R"({"code":2009})", 500, HTTP_RESULT_BAD_STATUS},
        {"success claimed beside an error status", R"({"code":0,"data":{}})", 500, HTTP_RESULT_BAD_STATUS},
        {"success claimed beside a partial content status", R"({"code":0})", 206, HTTP_RESULT_BAD_STATUS},
        {"success claimed beside a redirect", R"({"code":0})", 302, HTTP_RESULT_BAD_STATUS},
        {"error page beside a partial content status", "<html>206</html>", 206, HTTP_RESULT_BAD_STATUS},
        {"refused token beside an error status", R"({"code":2004})", 401, 2004},
        {"huge JSON body", hugeJson, 200, HTTP_RESULT_OK},
        {"huge body that is not JSON", hugeText, 200, HTTP_RESULT_PARSE_ERROR},
    };
    ExtraDevice d = makeDevice(false, "parsers");
    // The handler is a lambda without captures, so it reaches the current case only through
    // variables with static storage. The atomic lets the loop's write and the handler's read go
    // without a lock.
    static std::atomic<int> which{0};
    static const Case* table = cases;
    d.device->addDeviceEndpoint(
        "answer",
        [](qmsim::SimRequest&, qmsim::SimReply& reply) {
            // The handler reads the index anew on each request, so one endpoint serves every case
            // in turn.
            const Case& c = table[which.load()];
            // The status comes from the case, so the status-driven cases reach the client.
            reply.status = c.status;
            reply.setRaw(c.body, "application/json; charset=utf-8");
        },
        true);
    ProcessHelper& ph = ProcessHelper::getInstance();
    // Every request below goes through this one queue.
    const int q = ph.registerTaskQueue("parsers_probe", TASK_GET_DETAILS);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        // This must be set before the requests of this case, because the handler picks its body
        // and status from it.
        which = i;
        Json::Value answer;
        // The same answer object is reused across cases. Each call below is therefore checked only
        // through its return code and the fields checked next.
        EXPECT_EQ(ph.nasGet(q, "127.0.0.1", d.device->port(), L"answer", answer), cases[i].expected);
        EXPECT_EQ(ph.nasGet(q, "127.0.0.1", d.device->port(), L"answer", answer, true), cases[i].expected);
        // A failed status says which, and leaves nothing of the body to be
        // taken for an answer.
        if (cases[i].expected == HTTP_RESULT_BAD_STATUS) {
            // The text carries the HTTP status, for example "(HTTP 206)" for the partial content
            // case. So the status travels in answer, even though the checks below show that the
            // body's code and data do not.
            EXPECT_EQ(nasErrorTextOf(HTTP_RESULT_BAD_STATUS, answer),
                      L"设备应答异常(HTTP " + std::to_wstring(cases[i].status) + L")");
            EXPECT_FALSE(answer.isMember("code"));
            EXPECT_FALSE(answer.isMember("data"));
        }
        // A POST with an empty object as its body must map each bad answer to the same code a GET
        // does.
        EXPECT_EQ(ph.nasPostJson(q, "127.0.0.1", d.device->port(), L"answer", Json::Value(Json::objectValue), answer),
                  cases[i].expected);
    }
    keepAlive(d);
}

// A page answer read as it arrives gives the result a whole answer gives,
// and an answer over the size limit says it was too large, whole or paged.
TEST(AnswerParsersTest, PageAnswersGiveTheirResultCodes) {
    struct Case {
        const char* what;
        std::string body;
        int expected;
    };
    // Each entry {"n":i} takes 6 characters plus its digits, and a comma separates each entry.
    // Across 40000 entries that comes to about 469 KB. That exceeds the 256 KiB limit set below,
    // so this list passes only when read one page at a time.
    const std::string longList = [] {
        std::string s = "{\"code\":0,\"count\":40000,\"data\":[";
        for (int i = 0; i < 40000; ++i) s += (i ? ",{\"n\":" : "{\"n\":") + std::to_string(i) + "}";
        return s + "]}";
    }();
    // At 2 MiB this body is far past the lowered limit. It is refused as too large whether paged
    // or whole.
    const std::string hugeText(2 << 20, '<');
    // A body that breaks off inside HTML is expected to give HTTP_RESULT_NETWORK_ERROR, while a
    // whole HTML page gives a parse error. The 300000-character entry exceeds the 262144-byte
    // limit on its own, so even a page of one entry is too large.
    const Case cases[] = {
        {"success", R"({"code":0,"data":[{"a":1},{"a":2}]})", HTTP_RESULT_OK},
        {"list longer than an answer may be", longList, HTTP_RESULT_OK},
        {"known device code", R"({"code":2046,"err_msg":"x","data":[1,2,3]})", 2046},
        {"code too large for an int", R"({"code":1e30})", NAS_CODE_UNKNOWN},
        {"not JSON", "<html><body>oops</body></html>", HTTP_RESULT_PARSE_ERROR},
        {"HTML page broken off", "<html><body>oo", HTTP_RESULT_NETWORK_ERROR},
        {"HTML page broken off after the entries", R"({"code":0,"data":[1,"<HTML>",3]})",
         HTTP_RESULT_NETWORK_ERROR},
        {"JSON array", "[1,2,3]", HTTP_RESULT_PARSE_ERROR},
        {"trailing garbage", R"({"code":0,"data":[1,2]} trailing)", HTTP_RESULT_PARSE_ERROR},
        {"broken past the page", R"({"code":0,"data":[1,2,{"a":]})", HTTP_RESULT_PARSE_ERROR},
        {"truncated", R"({"code":0,"data":[1,2,3)", HTTP_RESULT_PARSE_ERROR},
        {"deep nesting past the page", "{\"data\":[1," + std::string(5000, '[') + std::string(5000, ']') + "]}",
         HTTP_RESULT_PARSE_ERROR},
        {"empty body", "", HTTP_RESULT_PARSE_ERROR},
        {"page longer than an answer may be", "{\"data\":[\"" + std::string(300000, 'x') + "\"]}",
         HTTP_RESULT_ANSWER_TOO_LARGE},
        {"text longer than an answer may be", hugeText, HTTP_RESULT_ANSWER_TOO_LARGE},
    };
    // The saved limits are put back in the destructor, however the test ends. The lowered body
    // limit therefore does not carry over into later tests.
    struct Restore {
        HttpLimits saved = GetDefaultHttpLimits();
        ~Restore() { SetDefaultHttpLimits(saved); }
    } restore;
    HttpLimits limits = restore.saved;
    // 256 * 1024 is 262144 bytes.
    limits.bodyBytes = 256 * 1024;
    SetDefaultHttpLimits(limits);
    ExtraDevice d = makeDevice(false, "pages");
    // This uses the same static pattern as the test above, because the handler lambda cannot
    // capture.
    static std::atomic<int> which{0};
    static const Case* table = cases;
    d.device->addDeviceEndpoint(
        "answer",
        [](qmsim::SimRequest&, qmsim::SimReply& reply) {
            // Only the body varies here. The status is left as the reply already has it.
            reply.setRaw(table[which.load()].body, "application/json; charset=utf-8");
        },
        true);
    ProcessHelper& ph = ProcessHelper::getInstance();
    const int q = ph.registerTaskQueue("pages_probe", TASK_GET_DETAILS);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        which = i;
        Json::Value answer;
        // With "data" and 1, every successful answer is expected to hold a single entry of data.
        // This holds even for the two-entry success case and the 40000-entry list.
        EXPECT_EQ(ph.nasGetPage(q, "127.0.0.1", d.device->port(), L"answer", "data", 1, answer), cases[i].expected);
        if (cases[i].expected == HTTP_RESULT_OK) {
            EXPECT_EQ(answer["data"].size(), 1u);
        }
    }
    // The same long list kept whole is refused, and says why.
    which = 1;
    Json::Value answer;
    // Read whole, the roughly 469 KB list passes the 262144-byte limit, so both the GET and the
    // POST are refused as too large.
    EXPECT_EQ(ph.nasGet(q, "127.0.0.1", d.device->port(), L"answer", answer), HTTP_RESULT_ANSWER_TOO_LARGE);
    EXPECT_EQ(ph.nasPostJson(q, "127.0.0.1", d.device->port(), L"answer", Json::Value(Json::objectValue), answer),
              HTTP_RESULT_ANSWER_TOO_LARGE);
    // The text for an answer that is too large does not use the answer, so a null value is enough.
    EXPECT_EQ(nasErrorTextOf(HTTP_RESULT_ANSWER_TOO_LARGE, Json::Value()), L"设备返回的数据过大");
    keepAlive(d);
}

// Each fault is set on the helloQZ endpoint only for its own case, and it is cleared afterwards so
// the next case starts clean. An HTML page from the device is expected to give
// HTTP_RESULT_BAD_STATUS here. The same fault from the cloud gives a parse error.
TEST(AnswerParsersTest, BrokenConnectionsGiveNetworkErrors) {
    struct Case {
        const char* what;
        qmsim::FaultSwitch fault;
        int expected;
    };
    const Case cases[] = {
        {"connection dropped before the body", {qmsim::FaultKind::Drop}, HTTP_RESULT_NETWORK_ERROR},
        {"body cut in half", {qmsim::FaultKind::Truncate}, HTTP_RESULT_NETWORK_ERROR},
        {"HTML page", {qmsim::FaultKind::NotJson}, HTTP_RESULT_BAD_STATUS},
        {"error code", {qmsim::FaultKind::ErrorCode, 2012}, 2012},
    };
    ExtraDevice d = makeDevice(true, "faults");
    ProcessHelper& ph = ProcessHelper::getInstance();
    const int q = ph.registerTaskQueue("faults_probe", TASK_GET_DETAILS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d.device->setFault("helloQZ", c.fault);
        Json::Value answer;
        // The device id is converted from UTF-8 into the wide query string.
        EXPECT_EQ(ph.nasGet(q, "127.0.0.1", d.device->port(), L"helloQZ?device_flag=" + Utf8ToWide(d.id) +
                                                                  L"&platform=DesktopWindows",
                            answer),
                  c.expected);
        d.device->clearFaults();
    }
    // Nothing listening at all.
    Json::Value answer;
    EXPECT_EQ(ph.nasGet(q, "127.0.0.1", deadPort(), L"helloQZ", answer), HTTP_RESULT_NETWORK_ERROR);
    keepAlive(d);
}

// For cloudGet, an error code inside a readable answer still returns HTTP_RESULT_OK. Only
// unreadable answers and broken connections give result codes.
TEST(AnswerParsersTest, CloudAnswersGiveTheirResultCodes) {
    struct Case {
        const char* what;
        qmsim::FaultSwitch fault;
        int expected;
    };
    const Case cases[] = {
        {"HTML error page", {qmsim::FaultKind::NotJson}, HTTP_RESULT_PARSE_ERROR},
        {"connection dropped", {qmsim::FaultKind::Drop}, HTTP_RESULT_NETWORK_ERROR},
        {"body cut in half", {qmsim::FaultKind::Truncate}, HTTP_RESULT_NETWORK_ERROR},
        {"error code is an answer", {qmsim::FaultKind::ErrorCode, 1500}, HTTP_RESULT_OK},
    };
    ProcessHelper& ph = ProcessHelper::getInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cloud simulator is shared through world(), so its fault is cleared after each case.
        world().cloud.setFault("api/nas/fw/getNewVersionV2", c.fault);
        Json::Value answer;
        EXPECT_EQ(ph.cloudGet(TASK_NEW_VERSION_RESULT, L"api/nas/fw/getNewVersionV2?platform=PC&versionCode=105",
                              answer),
                  c.expected);
        world().cloud.clearFaults();
    }
}

// Codes 0, 2018 and 3008 give no text. Codes 4 and 4000 show the answer's own code and err_msg
// after " (NAS:". A null answer, a code given as text or an err_msg that is not text shows code 0
// with no message.
TEST(ResultTextsTest, CodesAndAnswersGiveTheUserTexts) {
    struct Case {
        int code;
        const char* answer;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, "{}", L""},
        {2018, "{}", L""},
        {3008, "{}", L""},
        {2, "{}", L"请检测网络连接"},
        {3, "{}", L"数据解析失败"},
        {2046, "{}", L"该路径下已存在同名标签"},
        {3012, "{}", L"请求token无效"},
        {4, R"({"code":2011,"err_msg":"E"})", L" (NAS:2011)E"},
        {4000, R"({"code":4500,"err_msg":"设备"})", L" (NAS:4500)设备"},
        {1, "null", L" (NAS:0)"},
        {2033, R"({"code":"x","err_msg":7})", L" (NAS:0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Json::Value answer;
        // The parse result is ignored. "null" leaves answer as a null value.
        Json::Reader().parse(c.answer, answer);
        EXPECT_EQ(nasErrorTextOf(c.code, answer), c.text);
    }
    struct Norm {
        int in, out;
    };
    // Codes 2000, 2089, 3000 and 3026 are kept. One step outside, at 1999, 2090 and 3027, and at
    // -1, the code becomes 4000.
    for (Norm n : {Norm{2089, 2089}, Norm{2090, 4000}, Norm{3026, 3026}, Norm{3027, 4000}, Norm{-1, 4000},
                   Norm{2000, 2000}, Norm{1999, 4000}, Norm{3000, 3000}})
        EXPECT_EQ(normalizeNasCode(n.in), n.out) << n.in;

    Json::Value cloud;
    // A null answer, code 0 or a body that is not an object all give the same fallback text. Only
    // a nonzero code gives the server's code followed by its errorMsg.
    EXPECT_EQ(getCloudErrorText(Json::Value()), L"请尝试刷新界面!");
    Json::Reader().parse(R"({"code":0,"errorMsg":"ok"})", cloud);
    EXPECT_EQ(getCloudErrorText(cloud), L"请尝试刷新界面!");
    Json::Reader().parse(R"({"code":1010,"errorMsg":"密码错误"})", cloud);
    EXPECT_EQ(getCloudErrorText(cloud), L"(服务器:1010)密码错误");
    Json::Reader().parse(R"([1])", cloud);
    EXPECT_EQ(getCloudErrorText(cloud), L"请尝试刷新界面!");
    // A long message is cut at 1024 characters.
    Json::Value longMsg(Json::objectValue);
    longMsg["code"] = 1;
    longMsg["errorMsg"] = std::string(5000, 'm');
    // The 1024 characters count the whole returned text, including the part before the message.
    EXPECT_EQ(getCloudErrorText(longMsg).size(), 1024u);
}

// A lookup on an array or a string gives the default: 9, an empty text or null. JsonMember on that
// null again gives null. JsonInt turns true into 1 and cuts 12.7 to 12, but for the text "5" it
// returns the default -3. QueryValueEscape encodes &, #, space, + and %, and leaves = as it is.
TEST(ResultTextsTest, JsonHelpersNeverThrowOnWrongTypes) {
    Json::Value arr(Json::arrayValue);
    arr.append(1);
    Json::Value str("text");
    EXPECT_EQ(JsonInt(arr, "code", 9), 9);
    EXPECT_EQ(JsonText(str, "err_msg"), "");
    EXPECT_TRUE(JsonMember(arr, "data").isNull());
    EXPECT_TRUE(JsonMember(JsonMember(str, "data"), "update").isNull());
    Json::Value o(Json::objectValue);
    o["b"] = true;
    o["r"] = 12.7;
    o["s"] = "5";
    EXPECT_EQ(JsonInt(o, "b"), 1);
    EXPECT_EQ(JsonInt(o, "r"), 12);
    EXPECT_EQ(JsonInt(o, "s", -3), -3);
    EXPECT_EQ(QueryValueEscape("ab&c=d#e f+g%"), "ab%26c=d%23e%20f%2Bg%25");
}

}  // namespace
