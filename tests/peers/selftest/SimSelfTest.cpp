// Self-tests of the simulated cloud and devices, driven with a plain HTTP
// client of cpp-httplib (not the program's client).
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>

#include "peers/SimCrypto.h"
#include "peers/SimFileTree.h"
#include "peers/SimJson.h"
#include "peers/SimTransfer.h"
#include "peers/SimWorld.h"
#include "support/PollUntil.h"

namespace {

using qmsim::FaultKind;
using qmsim::FaultSwitch;

// Uses EXPECT rather than ASSERT, so an unparsable body fails the test but still returns a null
// value the caller can inspect.
Json::Value parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(qmsim::parseJson(text, v)) << text;
    return v;
}

// Each test starts a fresh world on free ports, and the world's destructor stops it.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.start()); }

    // The 30-second read timeout leaves room for the slow-fault case, whose delay must fit under
    // it.
    httplib::Client client(int port) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30, 0);
        return c;
    }

    // The signed header block of a cloud request.
    httplib::Headers cloudHeaders(const std::string& token, const std::string& secret = qmsim::kAppSecret,
                                  const std::string& appId = qmsim::kAppId) {
        // The sign is the MD5 hex of appid, platform, timestamp and token in that order, then
        // appSecret, joined as a query string. A wrong secret or app id changes it, and the cloud
        // answers 1001.
        std::string ts = std::to_string(static_cast<long long>(std::time(nullptr)));
        std::string sign = qmsim::md5Hex("appid=" + appId + "&platform=PC&timestamp=" + ts + "&token=" + token +
                                         "&appSecret=" + secret);
        return {{"Content-Type", "application/json; charset=utf-8"},
                {"appid", appId},
                {"brand", "Windows"},
                {"platform", "PC"},
                {"requestId", ts + "0"},
                {"sign", sign},
                {"timestamp", ts},
                {"token", token}};
    }

    // Returns a null value when the request fails, after recording a test failure.
    Json::Value cloudPost(const std::string& path, const std::string& body, const std::string& token) {
        auto c = client(world.cloud.port());
        auto res = c.Post(("/" + path).c_str(), cloudHeaders(token), body, "application/json; charset=utf-8");
        EXPECT_TRUE(res);
        return res ? parse(res->body) : Json::Value();
    }

    // The login answer's token also serves as the cookie for device getToken. It is an empty
    // string when login is refused.
    std::string login() {
        Json::Value answer = cloudPost("api/user/login",
                                       std::string("{\"idc\":\"+86\",\"lang\":\"zh_CN\",\"mobile\":\"") + qmsim::kMobile +
                                           "\",\"password\":\"" + qmsim::kPassword + "\"}\n",
                                       "");
        return answer["data"]["token"].asString();
    }

    // host overrides the Host header, which decides whether the device treats the request as LAN,
    // WAN or tunnel traffic.
    Json::Value deviceGet(qmsim::SimDevice& device, const std::string& target, const std::string& host = "") {
        auto c = client(device.port());
        httplib::Headers headers;
        if (!host.empty()) headers.emplace("Host", host);
        auto res = c.Get(target.c_str(), headers);
        EXPECT_TRUE(res) << target;
        return res ? parse(res->body) : Json::Value();
    }

    // pwd lets a test send a wrong client password. The answer holds access_token and the
    // DES-wrapped session key.
    Json::Value getToken(qmsim::SimDevice& device, const std::string& cookie,
                         const std::string& pwd = qmsim::kDeviceClientPwd) {
        return deviceGet(device, "/getToken?grant_type=cookie&cookie=" + cookie +
                                     "&device_type=3&device_name=pc&device_info=0123456789abcdef0123456789abcdef"
                                     "&client_id=" + qmsim::kDeviceClientId + "&client_pwd=" + pwd +
                                     "&platform=DesktopWindows");
    }

    // The PC-hosted envelope, built independently of the device code.
    std::string envelope(const Json::Value& params, const std::string& sessionKey) {
        // The plain text is the params JSON plus a newline. It is DES-encrypted under the session
        // key and Base64-encoded into data, and verno and version are fixed fields.
        std::string plain = qmsim::toJson(params) + "\n";
        std::string cipher;
        EXPECT_TRUE(qmsim::desEncrypt(plain, sessionKey, cipher));
        Json::Value env(Json::objectValue);
        env["data"] = qmsim::base64Encode(cipher);
        env["enType"] = 1;
        env["platform"] = "DesktopWindows";
        env["verno"] = 105;
        env["version"] = "1.0.5";
        return qmsim::toJson(env) + "\n";
    }

    // The key field is Base64 of the session key DES-encrypted under the device API key, so it is
    // unwrapped in reverse order.
    std::string pcSessionKey(const Json::Value& tokenAnswer) {
        std::string cipher, key;
        EXPECT_TRUE(qmsim::base64Decode(tokenAnswer["key"].asString(), cipher));
        EXPECT_TRUE(qmsim::desDecrypt(cipher, qmsim::kDeviceApiKey, key));
        return key;
    }

    qmsim::SimWorld world;
};

// Checks MD5 against known digests, strict Base64 (missing padding is refused), and the DES
// padding and key-length rules.
TEST(SimCrypto, MatchesPublishedVectorsAndRoundTrips) {
    EXPECT_EQ(qmsim::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(qmsim::md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(qmsim::base64Encode("ab"), "YWI=");
    std::string out;
    ASSERT_TRUE(qmsim::base64Decode("YWI=", out));
    EXPECT_EQ(out, "ab");
    EXPECT_FALSE(qmsim::base64Decode("YWI", out));
    std::string cipher, plain;
    ASSERT_TRUE(qmsim::desEncrypt("", "12345678", cipher));
    EXPECT_EQ(cipher.size(), 8u);  // one block of fill bytes
    ASSERT_TRUE(qmsim::desEncrypt("12345678", "12345678abc", cipher));
    // Eight bytes of input gain a full block of fill, so 16 bytes come out.
    EXPECT_EQ(cipher.size(), 16u);
    ASSERT_TRUE(qmsim::desDecrypt(cipher, "12345678xyz", plain));  // only 8 key bytes count
    EXPECT_EQ(plain, "12345678");
}

// Each case lacks a valid signature and must get 1001 with null data.
TEST_F(SimTest, CloudRefusesABadSignature) {
    auto c = client(world.cloud.port());
    const std::string body = "{\"idc\":\"+86\"}\n";
    struct Case {
        const char* name;
        httplib::Headers headers;
    } cases[] = {
        {"wrong secret", cloudHeaders("", "00000000000000000000000000000000")},
        {"wrong app id", cloudHeaders("", qmsim::kAppSecret, "qmdesktop0000002")},
        {"no headers", {}},
    };
    for (auto& cs : cases) {
        auto res = c.Post("/api/user/login", cs.headers, body, "application/json");
        ASSERT_TRUE(res) << cs.name;
        Json::Value answer = parse(res->body);
        EXPECT_EQ(answer["code"].asInt(), 1001) << cs.name;
        EXPECT_TRUE(answer["data"].isNull()) << cs.name;
    }
    // The signature covers the timestamp: another timestamp's sign fails.
    httplib::Headers h = cloudHeaders("");
    // Only the timestamp header is replaced, so every other field still matches the original
    // signature.
    auto ts = h.find("timestamp");
    std::string later = std::to_string(std::stoll(ts->second) + 1);
    h.erase(ts);
    h.emplace("timestamp", later);
    auto res = c.Post("/api/user/login", h, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(parse(res->body)["code"].asInt(), 1001);
}

TEST_F(SimTest, CloudAccountDevicesAndAddresses) {
    // An unknown account gets 1010 and null data.
    Json::Value bad = cloudPost("api/user/login", "{\"idc\":\"+86\",\"lang\":\"zh_CN\",\"mobile\":\"1\",\"password\":\"x\"}\n", "");
    EXPECT_EQ(bad["code"].asInt(), 1010);
    EXPECT_TRUE(bad["data"].isNull());

    std::string token = login();
    ASSERT_FALSE(token.empty());
    // The cloud remembers the token it issued, so tests can compare against it.
    EXPECT_EQ(world.cloud.issuedToken(), token);

    // Requests after login need that token; another one means logged out.
    EXPECT_EQ(cloudPost("api/im/refreshFriendLists", "{\"refreshTime\":0}\n", "other")["code"].asInt(), 1019);
    Json::Value list = cloudPost("api/im/refreshFriendLists", "{\"refreshTime\":0}\n", token);
    ASSERT_EQ(list["code"].asInt(), 0);
    const Json::Value& update = list["data"]["update"];
    // Both devices of the world appear, each with accountType 100.
    ASSERT_EQ(update.size(), 2u);
    for (const auto& entry : update) EXPECT_EQ(entry["accountType"].asInt(), 100);

    Json::Value info = cloudPost("api/nas/getNasAddressOnlineInfo",
                                 std::string("{\"barCode\":\"") + qmsim::kPcDeviceId + "\"}\n", token);
    ASSERT_EQ(info["code"].asInt(), 0);
    EXPECT_EQ(info["data"]["lanIp"].asString(), "127.0.0.1");
    EXPECT_EQ(info["data"]["ip"].asString(), "localhost");
    EXPECT_EQ(info["data"]["port"].asString(), std::to_string(world.pc.port()));
    EXPECT_EQ(info["data"]["is_online"].asInt(), 1);
    EXPECT_EQ(info["data"]["rbmxP2pId"].asString(), qmsim::kPcPeerId);
    // Taking the device offline changes is_online in the next answer.
    world.cloud.setDeviceOnline(qmsim::kPcDeviceId, false);
    info = cloudPost("api/nas/getNasAddressOnlineInfo", std::string("{\"barCode\":\"") + qmsim::kPcDeviceId + "\"}\n",
                     token);
    EXPECT_EQ(info["data"]["is_online"].asInt(), 0);

    auto c = client(world.cloud.port());
    auto upgrade = c.Get("/api/nas/fw/getNewVersionV2?platform=PC&versionCode=105", cloudHeaders(token));
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(parse(upgrade->body)["data"]["versionCode"].asInt(), 105);

    // Plain files honour ranges.
    auto whole = c.Get("/files/avatar.png");
    ASSERT_TRUE(whole);
    auto avatar = c.Get("/files/avatar.png", {{"Range", "bytes=8-100"}});
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->status, 206);
    // Range 8-100 is inclusive: 93 bytes starting at offset 8.
    EXPECT_EQ(avatar->body, whole->body.substr(8, 93));
    EXPECT_NE(whole->body.find("-avatar-"), std::string::npos);
}

TEST_F(SimTest, DeviceTokenAndStorageInformation) {
    std::string cookie = login();
    for (qmsim::SimDevice* device : {&world.hardware, &world.pc}) {
        SCOPED_TRACE(device->faccid());
        // helloQZ accepts only the device's own flag; any other flag gets 2025.
        Json::Value hello = deviceGet(*device, "/helloQZ?device_flag=" + device->faccid() + "&platform=DesktopWindows");
        EXPECT_EQ(hello["code"].asInt(), 0);
        EXPECT_EQ(deviceGet(*device, "/helloQZ?device_flag=vkh999&platform=DesktopWindows")["code"].asInt(), 2025);

        // 2002 means the cookie is not the login token. 2013 means the cookie is right but the
        // client password is wrong.
        EXPECT_EQ(getToken(*device, "not-the-login-token")["code"].asInt(), 2002);
        EXPECT_EQ(getToken(*device, cookie, "wrong")["code"].asInt(), 2013);
        Json::Value token = getToken(*device, cookie);
        ASSERT_EQ(token["code"].asInt(), 0);
        EXPECT_EQ(token["access_token"].asString(), device->accessToken());
        // The session key unwrapped from the answer matches the device's own and has at least the
        // 8 bytes DES keys use here.
        EXPECT_EQ(pcSessionKey(token), device->sessionKey());
        EXPECT_GE(device->sessionKey().size(), 8u);

        // Query form of getDeviceInfo serves both kinds.
        Json::Value details = deviceGet(*device, "/getDeviceInfo?access_token=" + device->accessToken() +
                                                     "&device_flag=" + device->faccid());
        EXPECT_EQ(details["code"].asInt(), 0);
        EXPECT_FALSE(details["mac"].asString().empty());
        // A stale token gets the device's invalid-token code, which differs by kind.
        EXPECT_EQ(deviceGet(*device, "/getDeviceInfo?access_token=stale&device_flag=x")["code"].asInt(),
                  device->tokenInvalidCode());
    }
    Json::Value space = deviceGet(world.hardware, "/getMyUsedSpace?access_token=" + world.hardware.accessToken());
    EXPECT_EQ(space["code"].asInt(), 0);
    EXPECT_TRUE(space["all_space"].isIntegral());
}

TEST_F(SimTest, PcEnvelopeDecryptsInQueryAndBody) {
    std::string cookie = login();
    Json::Value token = getToken(world.pc, cookie);
    std::string key = pcSessionKey(token);
    world.pc.addDeviceEndpoint("echoParams", [](qmsim::SimRequest& request, qmsim::SimReply& reply) {
        reply.json["code"] = 0;
        reply.json["params"] = request.params;
    });

    // A GET envelope arrives unescaped: its '=' fill survives the query.
    std::string b64 = "x";
    Json::Value params(Json::objectValue);
    params["access_token"] = world.pc.accessToken();
    params["device_flag"] = qmsim::kPcDeviceId;
    // Changes a padding field until the Base64 of the outer envelope ends in '=', trying up to 500
    // times, so the fill character travels unescaped in the query.
    for (int i = 0; i < 500 && b64.back() != '='; ++i) {
        params["pad"] = std::string(static_cast<size_t>(i % 7), 'p') + std::to_string(i);
        b64 = qmsim::base64Encode(envelope(params, key));
    }
    ASSERT_EQ(b64.back(), '=');
    // The device must decode the envelope from the query and pass the original params to the
    // handler.
    Json::Value echoed = deviceGet(world.pc, "/echoParams?data=" + b64);
    ASSERT_EQ(echoed["code"].asInt(), 0) << echoed;
    EXPECT_EQ(echoed["params"], params);

    // Built-in endpoints accept the same envelope form.
    Json::Value info = deviceGet(world.pc, "/getDeviceInfo?data=" + b64);
    EXPECT_EQ(info["code"].asInt(), 0);
    EXPECT_TRUE(info["all_space"].isIntegral());

    // POST form: the envelope JSON itself is the body.
    auto c = client(world.pc.port());
    // POST sends the envelope JSON as the body, without another Base64 layer.
    auto res = c.Post("/echoParams", envelope(params, key), "application/json; charset=utf-8");
    ASSERT_TRUE(res);
    EXPECT_EQ(parse(res->body)["params"], params);

    // Under another key, or not Base64: refused, never answered as success.
    EXPECT_EQ(deviceGet(world.pc, "/echoParams?data=" + qmsim::base64Encode(envelope(params, "wrongkey")))["code"].asInt(),
              3023);
    EXPECT_EQ(deviceGet(world.pc, "/echoParams?data=@@@")["code"].asInt(), 3023);
    // A valid envelope with a stale token.
    params["access_token"] = "stale";
    EXPECT_EQ(deviceGet(world.pc, "/echoParams?data=" + qmsim::base64Encode(envelope(params, key)))["code"].asInt(),
              3012);
}

TEST_F(SimTest, PcDeviceRefusesDeletingASharedDrive) {
    // installPcFiles returns the device's tree, so items added here are what the delete endpoint
    // sees.
    auto tree = qmsim::installPcFiles(world.pc);
    ASSERT_TRUE(tree->addPcRoot("D:\\"));
    ASSERT_TRUE(tree->addPcFile("D:\\a.txt", qmsim::SimBytes("a")));
    std::string key = pcSessionKey(getToken(world.pc, login()));
    // Posts a deleteFileInBatch envelope and returns its code, or -1 when the request fails.
    auto remove = [&](std::vector<std::string> paths) {
        Json::Value params(Json::objectValue);
        params["access_token"] = world.pc.accessToken();
        params["device_flag"] = qmsim::kPcDeviceId;
        params["paths"] = Json::Value(Json::arrayValue);
        for (const std::string& p : paths) params["paths"].append(p);
        auto res = client(world.pc.port()).Post("/deleteFileInBatch", envelope(params, key), "application/json");
        EXPECT_TRUE(res);
        return res ? parse(res->body)["code"].asInt() : -1;
    };
    // A drive, even beside a file, is refused and nothing is deleted.
    EXPECT_EQ(remove({"D:\\a.txt", "D:\\"}), 3026);
    EXPECT_TRUE(tree->pcItem("D:\\"));
    EXPECT_TRUE(tree->pcItem("D:\\a.txt"));
    // Without the drive in the list, the same file is deleted with code 0.
    EXPECT_EQ(remove({"D:\\a.txt"}), 0);
    EXPECT_FALSE(tree->pcItem("D:\\a.txt"));
}

TEST_F(SimTest, DeviceFaultSwitches) {
    std::string cookie = login();
    ASSERT_EQ(getToken(world.hardware, cookie)["code"].asInt(), 0);
    const std::string hello = std::string("/helloQZ?device_flag=") + qmsim::kHardwareDeviceId + "&platform=DesktopWindows";
    auto c = client(world.hardware.port());

    // The fault fields are kind, code, a delay and a hit count. 1 means one request only, and -1
    // stays until cleared.
    world.hardware.setFault("helloQZ", {FaultKind::ErrorCode, 2011, 0, 1});
    EXPECT_EQ(deviceGet(world.hardware, hello)["code"].asInt(), 2011);
    EXPECT_EQ(deviceGet(world.hardware, hello)["code"].asInt(), 0);  // one hit only

    world.hardware.setFault("getToken", {FaultKind::Unbound, 0, 0, 1});
    // Unbound answers 2078 on the hardware device and 3025 on the PC-hosted one.
    EXPECT_EQ(getToken(world.hardware, cookie)["code"].asInt(), 2078);
    world.pc.setFault("getToken", {FaultKind::Unbound, 0, 0, 1});
    EXPECT_EQ(getToken(world.pc, cookie)["code"].asInt(), 3025);

    // Token expiry answers 2004 and revokes the token until a new getToken.
    std::string used = "/getMyUsedSpace?access_token=" + world.hardware.accessToken();
    world.hardware.setFault("getMyUsedSpace", {FaultKind::TokenExpired, 0, 0, 1});
    EXPECT_EQ(deviceGet(world.hardware, used)["code"].asInt(), 2004);
    // The second 2004 shows that the revocation outlasts the one-hit fault.
    EXPECT_EQ(deviceGet(world.hardware, used)["code"].asInt(), 2004);
    ASSERT_EQ(getToken(world.hardware, cookie)["code"].asInt(), 0);
    EXPECT_EQ(deviceGet(world.hardware, "/getMyUsedSpace?access_token=" + world.hardware.accessToken())["code"].asInt(), 0);

    world.hardware.setFault("helloQZ", {FaultKind::Drop, 0, 0, -1});
    // Drop and Truncate both leave the client without a usable response.
    EXPECT_FALSE(c.Get(hello.c_str()));
    world.hardware.setFault("helloQZ", {FaultKind::Truncate, 0, 0, -1});
    EXPECT_FALSE(c.Get(hello.c_str()));
    world.hardware.setFault("helloQZ", {FaultKind::NotJson, 0, 0, -1});
    auto html = c.Get(hello.c_str());
    ASSERT_TRUE(html);
    Json::Value ignored;
    // NotJson still answers, but with a body the JSON parser refuses.
    EXPECT_FALSE(qmsim::parseJson(html->body, ignored));

    // A slow answer outlasts a short read time-out, and still comes.
    world.hardware.setFault("helloQZ", {FaultKind::Slow, 0, 2000, -1});
    httplib::Client impatient("127.0.0.1", world.hardware.port());
    // 0 s plus 200000 µs gives a 200 ms read timeout, which the slow fault outlasts, while c waits
    // 30 s.
    impatient.set_read_timeout(0, 200000);
    EXPECT_FALSE(impatient.Get(hello.c_str()));
    auto slow = c.Get(hello.c_str());
    ASSERT_TRUE(slow);
    EXPECT_EQ(parse(slow->body)["code"].asInt(), 0);
    // clearFaults also removes the unlimited faults set above.
    world.hardware.clearFaults();
    EXPECT_TRUE(c.Get(hello.c_str()));
}

TEST_F(SimTest, MultipartBodiesReachHandlersAsParts) {
    std::string got;
    // The handler copies the files part's filename and content, so the test can compare raw bytes.
    world.hardware.addDeviceEndpoint("upload", [&got](qmsim::SimRequest& request, qmsim::SimReply& reply) {
        auto it = request.parts.find("files");
        got = it == request.parts.end() ? "<none>" : it->second.filename + ":" + it->second.content;
        reply.json["code"] = 0;
    }, true);
    const std::string id = "127.0.0.1.1.42.1700000000.1";
    const std::string boundary = "--------------" + id + "--------------";
    // The content holds a NUL, a CRLF and "--x" in 12 bytes. None of them forms the full boundary,
    // so all of them must reach the handler.
    std::string body = "--" + boundary +
                       "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"file_name\"\r\n\r\n" +
                       std::string("bytes\0\r\n--x", 12) + "\r\n--" + boundary + "--\r\n\r\n";
    auto c = client(world.hardware.port());
    auto res = c.Post("/upload", body, ("multipart/form-data; boundary=" + boundary).c_str());
    ASSERT_TRUE(res);
    // The 10 bytes of "file_name:" plus the 12 content bytes give 22.
    EXPECT_EQ(got, std::string("file_name:bytes\0\r\n--x", 22));
}

TEST_F(SimTest, CloudFaultSwitches) {
    // A one-hit login refusal: the first login returns empty, and the second succeeds.
    world.cloud.setFault("api/user/login", {FaultKind::ErrorCode, 1010, 0, 1});
    EXPECT_TRUE(login().empty());
    std::string token = login();
    ASSERT_FALSE(token.empty());
    // TokenExpired on the cloud answers 1019 once; after that the same token works again.
    world.cloud.setFault("api/im/refreshFriendLists", {FaultKind::TokenExpired, 0, 0, 1});
    EXPECT_EQ(cloudPost("api/im/refreshFriendLists", "{\"refreshTime\":0}\n", token)["code"].asInt(), 1019);
    EXPECT_EQ(cloudPost("api/im/refreshFriendLists", "{\"refreshTime\":0}\n", token)["code"].asInt(), 0);
}

TEST_F(SimTest, OneAddressOfADeviceCanBeRefused) {
    const std::string hello = std::string("/helloQZ?device_flag=") + qmsim::kPcDeviceId + "&platform=DesktopWindows";
    const std::string port = std::to_string(world.pc.port());
    auto c = client(world.pc.port());
    struct Case {
        bool lan, wan;
        bool lanServed, wanServed;
    } cases[] = {{true, false, false, true}, {false, true, true, false}, {true, true, false, false}};
    for (const auto& cs : cases) {
        world.pc.refuseLan(cs.lan);
        world.pc.refuseWan(cs.wan);
        EXPECT_EQ(static_cast<bool>(c.Get(hello.c_str(), {{"Host", "127.0.0.1:" + port}})), cs.lanServed);
        EXPECT_EQ(static_cast<bool>(c.Get(hello.c_str(), {{"Host", "localhost:" + port}})), cs.wanServed);
        // What comes through a tunnel mapping names the mapping's port.
        EXPECT_EQ(deviceGet(world.pc, hello, "127.0.0.1:18316")["code"].asInt(), 0);
    }
    // Both refusals are cleared so that later requests are served.
    world.pc.refuseLan(false);
    world.pc.refuseWan(false);
    EXPECT_EQ(deviceGet(world.pc, hello, "127.0.0.1:" + port)["code"].asInt(), 0);
}

TEST_F(SimTest, RendezvousKnowsTheDevicesPeers) {
    auto c = client(world.cloud.port());
    auto res = c.Get((std::string("/p2p/peer?peerId=") + qmsim::kHardwarePeerId).c_str());
    ASSERT_TRUE(res);
    Json::Value peer = parse(res->body);
    // Type 0x80 and the service mapping come from SimWorld::announce.
    EXPECT_EQ(peer["data"]["type"].asUInt(), 0x80u);
    EXPECT_EQ(peer["data"]["services"]["127.0.0.1:18315"].asString(),
              "127.0.0.1:" + std::to_string(world.hardware.port()));
    res = c.Get("/p2p/peer?peerId=nobody");
    ASSERT_TRUE(res);
    // An unknown peer id answers a non-zero code.
    EXPECT_NE(parse(res->body)["code"].asInt(), 0);

    qmsim::SimPeer pending;
    pending.peerId = "later";
    // With one pending answer, the next plain look-up reports type 0xFFFF and the one after
    // reports 0x80.
    pending.pendingQueries = 1;
    world.cloud.registerPeer(pending);
    // A look-up for a new mapping does not use up the pending answers.
    EXPECT_EQ(parse(c.Get("/p2p/peer?peerId=later&purpose=connect")->body)["data"]["type"].asUInt(), 0xFFFFu);
    EXPECT_EQ(parse(c.Get("/p2p/peer?peerId=later")->body)["data"]["type"].asUInt(), 0xFFFFu);
    EXPECT_EQ(parse(c.Get("/p2p/peer?peerId=later")->body)["data"]["type"].asUInt(), 0x80u);
}

// Sends the head of a POST whose body is `body` and only its first `sent`
// bytes, then closes the connection (a client that paused or went away).
void postCutShort(int port, const std::string& target, const std::string& type, const std::string& body,
                  std::size_t sent) {
    // Uses a raw socket because httplib would send the whole body. Content-Length still declares
    // the full size, so the device sees a body that broke off.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const std::string out = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                            "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body.substr(0, sent);
    // send may write less than asked, so the loop resumes at the first unsent byte. MSG_NOSIGNAL
    // turns a closed peer into an error instead of SIGPIPE.
    for (std::size_t at = 0; at < out.size();) {
        const ssize_t n = ::send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        at += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

// A device that writes an upload to its partial file as it arrives keeps
// what came of a data request that broke off, and its next check names the
// offset after it; by default such a request leaves nothing. The commit log
// names what a file was made of.
TEST_F(SimTest, CutUploadBytesStayOnlyOnADeviceThatKeepsThem) {
    auto tx = qmsim::installTransferEndpoints(world.hardware);
    tx->logCommits();
    ASSERT_EQ(getToken(world.hardware, login())["code"].asInt(), 0);
    std::string bytes(200000, '\0');
    // A varying pattern, so the block MD5s differ and a misplaced piece changes the file hash.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    const std::string hash = qmsim::md5Hex(bytes);
    // size is the file's total. The check URL adds file_size for the instant check.
    const std::string query = "access_token=" + world.hardware.accessToken() + "&parent_id=1&hash=" + hash +
                              "&file_name=a.bin&file_path=/a.bin&size=200000";
    const std::string boundary = "----------cut";
    const std::string type = "multipart/form-data; boundary=" + boundary;
    // The multipart body carries the file from byte `from` onward. Its part head also counts
    // toward the bytes sent.
    auto body = [&](std::size_t from) {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"file_name\"\r\n\r\n" +
               bytes.substr(from) + "\r\n--" + boundary + "--\r\n";
    };
    const std::string check = "/uploadFileByHashForPC3?" + query + "&file_size=200000";
    // Dropping runs first and leaves no kept bytes, so the keeping run also starts at offset 0.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "dropped");
        qmsim::keepCutUploads(world.hardware, keep);
        const int before = world.hardware.requestCount("uploadFileForPC3");
        // Only 120000 bytes of the body leave, part head included, so fewer file bytes arrive.
        postCutShort(world.hardware.port(), "/uploadFileForPC3?" + query + "&offset=0", type, body(0), 120000);
        if (keep) {
            // The kept bytes may land after postCutShort returns, so the test polls until the
            // device holds some.
            ASSERT_TRUE(qmtest::pollUntil([&] { return tx->partialBytesFor("1|/a.bin") > 0; }));
        }
        Json::Value answer = deviceGet(world.hardware, check);
        EXPECT_EQ(answer["code"].asInt(), 2018);
        const long long offset = answer["offset"].asInt64();
        if (!keep) {
            EXPECT_EQ(offset, 0);
            // The count is unchanged: a dropped cut body never runs the endpoint.
            EXPECT_EQ(world.hardware.requestCount("uploadFileForPC3"), before);  // never reached the endpoint
            continue;
        }
        EXPECT_GT(offset, 0);
        // At most 120000, since the part head took some of the sent bytes.
        EXPECT_LE(offset, 120000);
        auto res = client(world.hardware.port())
                       .Post(("/uploadFileForPC3?" + query + "&offset=" + std::to_string(offset)).c_str(),
                             body(static_cast<std::size_t>(offset)), type.c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(parse(res->body)["code"].asInt(), 0);
        const std::vector<qmsim::SimCommit> commits = tx->takeCommits();
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0].target, "1|/a.bin");
        EXPECT_EQ(commits[0].md5, hash);
        // 200000 bytes in 16384-byte blocks give 13 MD5s, the last covering the 3392 bytes from
        // offset 196608.
        ASSERT_EQ(commits[0].blockMd5.size(), (bytes.size() + qmsim::SimCommit::kCommitBlock - 1) / qmsim::SimCommit::kCommitBlock);
        EXPECT_EQ(commits[0].blockMd5.back(), qmsim::md5Hex(bytes.substr(12 * qmsim::SimCommit::kCommitBlock)));
        // Two pieces: the kept share of the cut request, marked cut, then the resumed request.
        ASSERT_EQ(commits[0].pieces.size(), 2u);
        EXPECT_TRUE(commits[0].pieces[0].cut);
        EXPECT_EQ(commits[0].pieces[0].offset, 0);
        EXPECT_EQ(commits[0].pieces[0].length, offset);
        EXPECT_FALSE(commits[0].pieces[1].cut);
        EXPECT_EQ(commits[0].pieces[1].offset, offset);
        EXPECT_EQ(commits[0].pieces[1].length, 200000 - offset);
    }
}

}  // namespace
