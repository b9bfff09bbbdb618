// Direct links of files that a hardware device keeps in the user's cloud
// drive. Two fake drive services run on 127.0.0.1: "drive" answers the
// file-metadata request, the link request and the drive-item content
// request; "cdn" holds the file content and is named "127.1" in every link,
// so the client sees it as another host. The simulated device answers the
// file details each test sets; the simulated account service hands out the
// drive tokens.

#include <sys/socket.h>

#include <cctype>

#include "TransferTestSupport.h"
#include "peers/RawListener.h"
#include "peers/SimHttp.h"
#include "platform/win/ImplementerSettings.h"
#include "quillmerecommon/CryptoHelpers.h"

using namespace txtest;

namespace {

// Both paths lack the leading "/" because parse strips it from every request path, and the drive's
// handlers are keyed by the path alone, without the query.
const char* kMetaPath = "rest/2.0/xpan/multimedia";
const char* kLinkPath = "file/dl";

// A small HTTP/1.1 server on 127.0.0.1 for the drive services, on the raw
// listener: "Connection: close" on every answer. (The simulator's server
// refuses a second "?" inside the query, which the link request of the
// file-metadata service carries.)
class MiniHttpServer {
public:
    // Filled by parse from the request line and headers only; any body the client sends is never
    // read.
    struct Request {
        std::string method;
        std::string path;      // without the leading "/"
        std::string rawQuery;  // after the first "?"
        std::map<std::string, std::string> headers;  // names in lower case
    };
    // A handler starts from status 200 and an empty body; answer adds Content-Length and
    // "Connection: close" itself, so handlers set neither.
    struct Reply {
        int status = 200;
        std::map<std::string, std::string> headers;
        std::string body;
    };
    using Handler = std::function<void(const Request&, Reply&)>;

    int port() const { return listener_.port(); }
    std::string baseUrl() const { return "http://" + listener_.address(); }
    void stop() { listener_.stop(); }
    // A second handler for the same path replaces the first. Lookup is by exact path, so an item
    // id such as "ITEM!42" must match byte for byte.
    void on(const std::string& path, Handler h) {
        std::lock_guard<std::mutex> g(m_);
        handlers_[path] = std::move(h);
    }
    // Returns copies taken under the lock, so a test can read them while listener threads keep
    // recording; an empty path selects every request.
    std::vector<Request> records(const std::string& path = std::string()) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<Request> out;
        for (const Request& r : records_)
            if (path.empty() || r.path == path) out.push_back(r);
        return out;
    }
    void clearRecords() {
        std::lock_guard<std::mutex> g(m_);
        records_.clear();
    }

private:
    // One request and its answer on connection `c` (the listener closes it).
    void answer(int c) {
        // Without a receive timeout, a client that never ends its head would hold this listener
        // thread for ever; with it, recv fails after 10 s and the loop ends.
        timeval tv{10, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string head;
        char buf[4096];
        // Reads until the blank line that ends the head, or 64 KiB at most. Bytes past the head
        // may be read along with it, but parse stops at the first empty line.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, static_cast<std::size_t>(n));
        }
        Reply reply;
        Request rq;
        // parse fails only when no line ends or the request line lacks two spaces; a head cut
        // short just loses its later headers.
        if (parse(head, rq)) {
            // The handler is copied under the lock and run after releasing it, so a handler that
            // takes FakeDrives::m never holds m_ as well, and on() can go on meanwhile.
            Handler h;
            {
                std::lock_guard<std::mutex> g(m_);
                // Recorded before any handler runs, so requests to unknown paths (answered 404)
                // count too, as the failure cases' request counts need.
                records_.push_back(rq);
                auto it = handlers_.find(rq.path);
                if (it != handlers_.end()) h = it->second;
            }
            if (h) h(rq, reply);
            else reply.status = 404;
        } else {
            reply.status = 400;
        }
        // The reason phrase is always "X"; only the number varies.
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
        for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
        // Content-Length follows the body, so a 302 with no body says 0; the handler's headers
        // come out sorted by name, as the map keeps them.
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        out += reply.body;
        ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
    }
    static bool parse(const std::string& head, Request& rq) {
        const std::size_t eol = head.find("\r\n");
        if (eol == std::string::npos) return false;
        const std::string line = head.substr(0, eol);
        const std::size_t sp1 = line.find(' ');
        // The target runs up to the last space, so a target that holds spaces stays whole.
        const std::size_t sp2 = line.rfind(' ');
        if (sp1 == std::string::npos || sp2 <= sp1) return false;
        rq.method = line.substr(0, sp1);
        std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::size_t q = target.find('?');
        if (q != std::string::npos) {
            rq.rawQuery = target.substr(q + 1);
            target.resize(q);
        }
        // A target of "/" alone, or an empty one, gives an empty path.
        rq.path = target.size() > 1 ? target.substr(1) : std::string();
        std::size_t pos = eol + 2;
        for (;;) {
            const std::size_t e = head.find("\r\n", pos);
            // Ends at the empty line closing the head, or at a last line without its CRLF.
            if (e == std::string::npos || e == pos) break;
            const std::string h = head.substr(pos, e - pos);
            const std::size_t colon = h.find(':');
            if (colon != std::string::npos) {
                std::string name = h.substr(0, colon);
                // Names are lower-cased so tests can look up "authorization" or "x-injected"
                // whatever case the client wrote.
                for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                std::string value = h.substr(colon + 1);
                // Only leading spaces are trimmed; a repeated header name keeps its last value.
                value.erase(0, value.find_first_not_of(' '));
                rq.headers[name] = value;
            }
            pos = e + 2;
        }
        return true;
    }

    std::mutex m_;  // guards handlers_ and records_
    std::map<std::string, Handler> handlers_;
    std::vector<Request> records_;
    // Last, so that it stops (and joins its threads) before the rest goes.
    qmsim::RawListener listener_{[this](int c) { answer(c); }};
};

// Fake drive services, configured per case.
struct FakeDrives {
    MiniHttpServer drive;
    qmsim::SimHttpServer cdn;
    std::mutex m;
    std::string metaBody;                                    // answer of the metadata request
    std::map<std::string, std::string> linkHeaders;          // answer of the link request (302)
    std::map<std::string, std::string> itemHeaders;          // answer of every drive item (302)

    // Handlers read the three answer fields under m, so a set() from the test thread gives an
    // in-flight request either the old answer or the new one whole.
    FakeDrives() {
        EXPECT_NE(drive.port(), 0);
        EXPECT_TRUE(cdn.start());
        drive.on(kMetaPath, [this](const MiniHttpServer::Request&, MiniHttpServer::Reply& rp) {
            std::lock_guard<std::mutex> g(m);
            rp.headers["Content-Type"] = "application/json";
            rp.body = metaBody;
        });
        drive.on(kLinkPath, [this](const MiniHttpServer::Request&, MiniHttpServer::Reply& rp) {
            std::lock_guard<std::mutex> g(m);
            // The link answer is a 302 even when linkHeaders is empty, which gives a redirect
            // without Location.
            rp.status = 302;
            rp.headers = linkHeaders;
        });
    }
    // The drive item `id` answers with the current item headers.
    void addItem(const std::string& id) {
        drive.on("v1.0/me/drive/items/" + id + "/content",
                 [this](const MiniHttpServer::Request&, MiniHttpServer::Reply& rp) {
                     std::lock_guard<std::mutex> g(m);
                     // Without Content-Location the item answers 401; the error body is sent with
                     // the 302 as well, and must never end up in a link.
                     rp.status = itemHeaders.count("Content-Location") ? 302 : 401;
                     rp.headers = itemHeaders;
                     rp.body = R"({"error":{"code":"InvalidAuthenticationToken"}})";
                 });
    }
    // All three answers are replaced together under one lock.
    void set(std::string meta, std::map<std::string, std::string> link, std::map<std::string, std::string> item) {
        std::lock_guard<std::mutex> g(m);
        metaBody = std::move(meta);
        linkHeaders = std::move(link);
        itemHeaders = std::move(item);
    }
    std::string driveUrl() const { return drive.baseUrl(); }
    std::string cdnUrl() const { return "http://127.1:" + std::to_string(cdn.port()); }
    void clearRecords() {
        drive.clearRecords();
        cdn.clearRecords();
    }
};

// One set of fakes for the program; the engine's clients keep connections
// to them, so they serve until the program's tests are over.
FakeDrives& drives() {
    // Never deleted: stopAtEnd gets a callback that only stops both servers, so the object stays
    // valid for any client thread still using it.
    static FakeDrives* d = [] {
        auto* made = new FakeDrives;
        stopAtEnd([made] {
            made->drive.stop();
            made->cdn.stop();
        });
        return made;
    }();
    return *d;
}

// Answers of the device's "getFileDetails", by file id (raw text).
struct DetailsTable {
    // Held through a shared_ptr so the device endpoint's lambda keeps the table alive beyond the
    // fixture that made it.
    std::mutex m;
    std::map<std::string, std::string> byId;
};

// The answer's file_id is always 1, whatever id was asked; the table lookup by id decides which
// answer is sent.
std::string locationJson(const Json::Value& storageLocation) {
    Json::Value v;
    v["code"] = 0;
    v["file"]["file_id"] = 1;
    v["file"]["storage_location"] = storageLocation;
    return JsonCompact(v);
}

// The Int64 cast keeps ids past 32 bits, such as 123456789012345, whole in the JSON.
Json::Value baiduAt(const std::string& openId, std::int64_t fsId) {
    Json::Value e;
    e["type"] = 1;
    e["open_id"] = openId;
    e["fs_id"] = static_cast<Json::Int64>(fsId);
    e["item_id"] = "";
    Json::Value a(Json::arrayValue);
    a.append(e);
    return a;
}

// A type-2 entry names its item by item_id, with fs_id 0; a type-1 entry uses fs_id and an empty
// item_id.
Json::Value graphAt(const std::string& openId, const std::string& itemId) {
    Json::Value e;
    e["type"] = 2;
    e["open_id"] = openId;
    e["fs_id"] = 0;
    e["item_id"] = itemId;
    Json::Value a(Json::arrayValue);
    a.append(e);
    return a;
}

class TransferDirectLinkTest : public TransferFixture {
protected:
    static void SetUpTestSuite() {
        TransferFixture::SetUpTestSuite();
        FakeDrives& f = drives();
        // The metadata address already carries "?method=filemetas"; the tests expect fsids, dlink
        // and access_token to be added after it.
        SetImplementerSetting(qm_settings::kBaiduFileMetasUrlKey, f.driveUrl() + "/" + kMetaPath + "?method=filemetas");
        SetImplementerSetting(qm_settings::kGraphDriveItemsUrlKey, f.driveUrl() + "/v1.0/me/drive/items/");
        world().cloud.setDriveToken("bd-open", "bd-token");
        world().cloud.setDriveToken("od-open", "od-token");
        // "empty-open" maps to an empty token and "crlf-open" to one carrying a line break and a
        // header line; both are used by failure cases.
        world().cloud.setDriveToken("empty-open", "");
        world().cloud.setDriveToken("crlf-open", "od-token\r\nX-Injected: 1");
    }
    static void TearDownTestSuite() {
        // Cleared so that later suites never reach the fakes.
        SetImplementerSetting(qm_settings::kBaiduFileMetasUrlKey, "");
        SetImplementerSetting(qm_settings::kGraphDriveItemsUrlKey, "");
    }
    // A hardware device whose file details come from `details_`.
    TxDevice& driveDevice() {
        TxDevice& d = device(false);
        // Copies the pointer, so the lambda shares the table with setDetails.
        auto table = details_;
        d.dev.device->addDeviceEndpoint("getFileDetails", [table](qmsim::SimRequest& rq, qmsim::SimReply& rp) {
            std::lock_guard<std::mutex> g(table->m);
            auto it = table->byId.find(rq.query["file_id"]);
            // An id with no details answers code 2008 "file not found" as JSON.
            if (it == table->byId.end()) {
                rp.json["code"] = 2008;
                rp.json["err_msg"] = "file not found";
                return;
            }
            // setRaw sends the text unchanged, so cases can give answers that are not JSON.
            rp.setRaw(it->second, "application/json");
        });
        return d;
    }
    void setDetails(const std::string& fileId, const std::string& raw) {
        std::lock_guard<std::mutex> g(details_->m);
        details_->byId[fileId] = raw;
    }
    // Registers a queue under this test's name and asks for the link of a row whose only field set
    // is nasFileId.
    std::string linkFor(const TxDevice& d, const std::string& fileId) {
        DownloadFileInfo row;
        row.nasFileId = fileId;
        const int q = ph().registerTaskQueue(d.id() + "_direct_link_test", TASK_DOWNLOAD_FILE);
        return ph().getThirdPartyDownloadUrl(q, d.id(), row);
    }

    std::shared_ptr<DetailsTable> details_ = std::make_shared<DetailsTable>();
};

// Example: "method=filemetas&fsids=[1]&dlink=1" with key "fsids" gives "[1]". Matching is on
// "key=" at a pair's start, so "fsid" would not match "fsids=". No decoding; a missing key and an
// empty value both give "".
std::string queryValue(const std::string& rawQuery, const std::string& key) {
    std::size_t p = 0;
    while (p <= rawQuery.size()) {
        std::size_t amp = rawQuery.find('&', p);
        if (amp == std::string::npos) amp = rawQuery.size();
        const std::string pair = rawQuery.substr(p, amp - p);
        if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
        p = amp + 1;
    }
    return std::string();
}

TEST_F(TransferDirectLinkTest, BaiduLinkComesFromTheLocationOfTheLinkRequest) {
    TxDevice& d = driveDevice();
    FakeDrives& f = drives();
    f.clearRecords();
    // fs_id 123456789012345 needs more than 32 bits; the fsids check below proves it is sent
    // whole.
    setDetails("501", locationJson(baiduAt("bd-open", 123456789012345)));
    const std::string dlink = f.driveUrl() + "/" + kLinkPath + "?fid=123456789012345";
    const std::string target = f.cdnUrl() + "/content/b.bin?sign=abc";
    // The metadata answer's dlink points at the drive's own link path, whose 302 names the cdn
    // target.
    f.set(R"({"errorno":0,"list":[{"fs_id":123456789012345,"dlink":")" + dlink + R"("}]})", {{"Location", target}},
          {});

    EXPECT_EQ(linkFor(d, "501"), target);

    const auto meta = f.drive.records(kMetaPath);
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_EQ(queryValue(meta[0].rawQuery, "method"), "filemetas");
    EXPECT_EQ(queryValue(meta[0].rawQuery, "fsids"), "[123456789012345]");
    EXPECT_EQ(queryValue(meta[0].rawQuery, "dlink"), "1");
    EXPECT_EQ(queryValue(meta[0].rawQuery, "access_token"), "bd-token");
    // The link request repeats the whole metadata request after "&file=".
    const auto link = f.drive.records(kLinkPath);
    ASSERT_EQ(link.size(), 1u);
    EXPECT_EQ(link[0].rawQuery, "fid=123456789012345&file=" + f.driveUrl() + "/" + kMetaPath + "?" + meta[0].rawQuery);
    // The drive token goes in the metadata query, never as an Authorization header on the link
    // request.
    EXPECT_EQ(link[0].headers.count("authorization"), 0u);
    // The link is only resolved, never fetched here.
    EXPECT_TRUE(f.cdn.records().empty());
}

TEST_F(TransferDirectLinkTest, GraphLinkComesFromTheContentLocationOfTheItemRequest) {
    TxDevice& d = driveDevice();
    FakeDrives& f = drives();
    f.clearRecords();
    f.addItem("ITEM!42");
    setDetails("502", locationJson(graphAt("od-open", "ITEM!42")));
    const std::string target = f.cdnUrl() + "/content/g.bin?tempauth=xyz";
    // Both headers are set so the check shows that the link is taken from Content-Location, not
    // Location.
    f.set("", {}, {{"Content-Location", target}, {"Location", f.cdnUrl() + "/content/elsewhere"}});

    EXPECT_EQ(linkFor(d, "502"), target);

    const auto item = f.drive.records("v1.0/me/drive/items/ITEM!42/content");
    ASSERT_EQ(item.size(), 1u);
    // The graph token travels as a Bearer header on the item request alone.
    EXPECT_EQ(item[0].headers.count("authorization"), 1u);
    EXPECT_EQ(item[0].headers.find("authorization")->second, "Bearer od-token");
    EXPECT_TRUE(f.drive.records(kMetaPath).empty());
    // No redirect is followed: the token never reaches the other host.
    EXPECT_TRUE(f.cdn.records().empty());
}

// Every failure gives an empty link; the columns say how many requests the
// drive service got before the failure (none after it).
TEST_F(TransferDirectLinkTest, FailuresGiveAnEmptyLink) {
    TxDevice& d = driveDevice();
    FakeDrives& f = drives();
    f.addItem("ITEM7");
    const std::string dlink = f.driveUrl() + "/" + kLinkPath + "?fid=7";
    // This metadata entry carries no fs_id, only a dlink.
    const std::string goodMeta = R"({"errorno":0,"list":[{"dlink":")" + dlink + R"("}]})";
    const std::map<std::string, std::string> goodLink = {{"Location", f.cdnUrl() + "/content/x"}};
    const std::map<std::string, std::string> goodItem = {{"Content-Location", f.cdnUrl() + "/content/y"}};
    const std::string baidu = locationJson(baiduAt("bd-open", 7));
    const std::string graph = locationJson(graphAt("od-open", "ITEM7"));
    struct Case {
        const char* name;
        std::string details;
        const char* cloudFault;  // oauth endpoint answering an HTML page
        std::string meta;
        std::map<std::string, std::string> link;
        std::map<std::string, std::string> item;
        // How many requests the drive service records for this case.
        int driveRequests;
    };
    // A type of 3 is neither of the two storage kinds built by baiduAt and graphAt.
    Json::Value noType = baiduAt("bd-open", 7);
    noType[0]["type"] = 3;
    // The bare entry, not wrapped in an array.
    Json::Value asObject = baiduAt("bd-open", 7)[0];
    const std::vector<Case> cases = {
        {"device error code", R"({"code":2015,"err_msg":"bad"})", nullptr, goodMeta, goodLink, goodItem, 0},
        {"device answer not JSON", "<html>oops</html>", nullptr, goodMeta, goodLink, goodItem, 0},
        {"no file member", R"({"code":0})", nullptr, goodMeta, goodLink, goodItem, 0},
        {"empty storage_location", locationJson(Json::Value(Json::arrayValue)), nullptr, goodMeta, goodLink,
         goodItem, 0},
        {"storage_location not an array", locationJson(asObject), nullptr, goodMeta, goodLink, goodItem, 0},
        {"unknown storage type", locationJson(noType), nullptr, goodMeta, goodLink, goodItem, 0},
        {"account service refuses the open id", locationJson(baiduAt("nobody", 7)), nullptr, goodMeta, goodLink,
         goodItem, 0},
        {"account service answer not JSON (baidu)", baidu, "api/im/baidu-pan/oauth", goodMeta, goodLink, goodItem,
         0},
        {"account service answer not JSON (graph)", graph, "api/im/one-drive/oauth", goodMeta, goodLink, goodItem,
         0},
        {"empty drive token (baidu)", locationJson(baiduAt("empty-open", 7)), nullptr, goodMeta, goodLink,
         goodItem, 0},
        {"empty drive token (graph)", locationJson(graphAt("empty-open", "ITEM7")), nullptr, goodMeta, goodLink,
         goodItem, 0},
        {"drive token with a line break", locationJson(graphAt("crlf-open", "ITEM7")), nullptr, goodMeta,
         goodLink, goodItem, 0},
        {"metadata error number", baidu, nullptr, R"({"errorno":-6,"list":[{"dlink":")" + dlink + R"("}]})",
         goodLink, goodItem, 1},
        {"metadata not JSON", baidu, nullptr, "<html>busy</html>", goodLink, goodItem, 1},
        {"metadata without errorno", baidu, nullptr, R"({"list":[{"dlink":")" + dlink + R"("}]})", goodLink,
         goodItem, 1},
        {"metadata list empty", baidu, nullptr, R"({"errorno":0,"list":[]})", goodLink, goodItem, 1},
        {"metadata list missing", baidu, nullptr, R"({"errorno":0})", goodLink, goodItem, 1},
        {"metadata entry without dlink", baidu, nullptr, R"({"errorno":0,"list":[{"fs_id":7}]})", goodLink,
         goodItem, 1},
        {"dlink on another host", baidu, nullptr,
         R"({"errorno":0,"list":[{"dlink":")" + f.cdnUrl() + R"(/file/dl?fid=7"}]})", goodLink, goodItem, 1},
        {"dlink that is no web address", baidu, nullptr, R"({"errorno":0,"list":[{"dlink":"file:///etc/passwd"}]})",
         goodLink, goodItem, 1},
        {"link answer without Location", baidu, nullptr, goodMeta, {}, goodItem, 2},
        {"item answer without Content-Location", graph, nullptr, goodMeta, goodLink, {}, 1},
        {"link answer naming a local file", baidu, nullptr, goodMeta, {{"Location", "file:///etc/passwd"}}, goodItem,
         2},
        {"link answer naming another scheme", baidu, nullptr, goodMeta, {{"Location", "smb://host/share/a.wav"}},
         goodItem, 2},
        {"item answer naming a camera", graph, nullptr, goodMeta, goodLink,
         {{"Content-Location", "v4l2:///dev/video0"}}, 1},
        {"item answer naming a relative place", graph, nullptr, goodMeta, goodLink,
         {{"Content-Location", "/content/y"}}, 1},
        {"item id that leaves the item path", locationJson(graphAt("od-open", "..")), nullptr, goodMeta, goodLink,
         goodItem, 0},
    };
    // Each case resets the cloud faults, the drive answers and the device details, then clears the
    // records so the counts cover this case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().cloud.clearFaults();
        // The fault is set only on the named oauth endpoint, for the two cases whose cloudFault is
        // not null.
        if (c.cloudFault) world().cloud.setFault(c.cloudFault, {qmsim::FaultKind::NotJson, 0, 0, -1});
        f.set(c.meta, c.link, c.item);
        setDetails("7", c.details);
        f.clearRecords();
        EXPECT_EQ(linkFor(d, "7"), "");
        EXPECT_EQ(static_cast<int>(f.drive.records().size()), c.driveRequests);
        EXPECT_TRUE(f.cdn.records().empty());
        // Checks that the line break in the "crlf-open" token never became a header of its own.
        for (const auto& r : f.drive.records()) EXPECT_EQ(r.headers.count("x-injected"), 0u);
    }
    // Cleared after the loop so the faults of the last cases reach no later test.
    world().cloud.clearFaults();

    // A device that is not known has neither address nor token.
    DownloadFileInfo row;
    row.nasFileId = "7";
    f.clearRecords();
    // "vkhnowhere" is a device id that no test creates.
    EXPECT_EQ(ph().getThirdPartyDownloadUrl(ph().registerTaskQueue("vkhnowhere_direct_link_test", TASK_DOWNLOAD_FILE),
                                            "vkhnowhere", row),
              "");
    EXPECT_TRUE(f.drive.records().empty());
}

class TransferDirectLinkDownloadTest : public TransferDirectLinkTest {
protected:
    void download(const TxDevice& d, const fs::path& folder, const std::vector<Json::Value>& files) {
        // Only files are set, so the job queues no folder listing.
        auto* job = new AddDownloadJob;
        job->facc_id = d.id();
        job->local_folder = Utf8ToWide(folder.string());
        job->files = files;
        ph().postTaskFifo(TASK_ADD_DOWNLOAD, job);
    }
    // Marked absent from the device and present elsewhere, with the MD5 and size of `bytes`, so
    // the download must fetch it through a link.
    static Json::Value driveFile(std::int64_t id, const std::string& name, const std::string& bytes) {
        Json::Value v;
        v["file_id"] = static_cast<Json::Int64>(id);
        v["file_name"] = name;
        v["file_size"] = static_cast<Json::Int64>(bytes.size());
        v["hash"] = GetStringMd5Narrow(bytes);
        v["is_exists_in_nas"] = false;
        v["is_exists_in_thirty"] = true;
        return v;
    }
    // Waits until the device's download rows have all finished.
    bool allFinished(const TxDevice& d, std::int64_t n) {
        // On timeout every row is reported with its status and error text before returning false.
        if (waitDownloadsFinished(d, n)) return true;
        for (const DownloadFileInfo& r : db().getDownloadFiles(d.id(), 0, 50))
            ADD_FAILURE() << WideToUtf8(r.localPath) << " status " << r.transferStatus << " " << r.transferErrorMessage;
        return false;
    }
    // Waits until the device has `n` unfinished download rows, all failed.
    std::vector<DownloadFileInfo> failedRows(const TxDevice& d, std::size_t n) {
        // Rows seen on the last try are returned even when the wait runs out, so callers check
        // them anyway.
        std::vector<DownloadFileInfo> rows;
        EXPECT_TRUE(waitUntil([&] {
            rows = db().getDownloadFiles(d.id(), 0, 50);
            if (rows.size() != n) return false;
            for (const DownloadFileInfo& r : rows)
                if (r.transferStatus != TRANSFER_STATUS_FAILED) return false;
            return true;
        }));
        return rows;
    }
};

// The drive's content is fetched from the link's own host, as a ranged GET
// that carries no drive token, and arrives byte for byte; the device itself
// is never asked for the data.
TEST_F(TransferDirectLinkDownloadTest, FilesKeptInEitherDriveArriveByteForByte) {
    TxDevice& d = driveDevice();
    FakeDrives& f = drives();
    const std::string baiduBytes = bytesOf(700000, 51);
    const std::string graphBytes = bytesOf(300001, 52);
    f.cdn.addFile("content/baidu.bin", baiduBytes);
    f.cdn.addFile("content/graph.bin", graphBytes);
    f.addItem("G-1");
    setDetails("601", locationJson(baiduAt("bd-open", 601)));
    setDetails("602", locationJson(graphAt("od-open", "G-1")));
    const std::string dlink = f.driveUrl() + "/" + kLinkPath + "?fid=601";
    // One metadata answer serves the baidu file and the G-1 item answer the graph file; each leads
    // to its own file on the cdn.
    f.set(R"({"errorno":0,"list":[{"dlink":")" + dlink + R"("}]})", {{"Location", f.cdnUrl() + "/content/baidu.bin"}},
          {{"Content-Location", f.cdnUrl() + "/content/graph.bin"}});
    f.clearRecords();

    download(d, local_, {driveFile(601, "from baidu.bin", baiduBytes), driveFile(602, "from graph.bin", graphBytes)});
    ASSERT_TRUE(allFinished(d, 2));
    EXPECT_TRUE(readFile(local_ / "from baidu.bin") == baiduBytes);
    EXPECT_TRUE(readFile(local_ / "from graph.bin") == graphBytes);

    const auto fetched = f.cdn.records();
    // Exactly one cdn request per file.
    ASSERT_EQ(fetched.size(), 2u);
    for (const auto& r : fetched) {
        SCOPED_TRACE(r.endpoint);
        EXPECT_EQ(r.headers.count("authorization"), 0u);
        // Neither file's request carries a token in its query.
        EXPECT_EQ(r.rawQuery.find("token"), std::string::npos);
        EXPECT_EQ(r.headers.count("range"), 1u);
    }
    // The device's own downloadFile endpoint is never called.
    EXPECT_EQ(d.dev.device->requestCount("downloadFile"), 0);
}

// An https link is fetched as https (here it cannot be: the fake speaks
// plain HTTP, so the handshake fails and nothing is asked in the clear);
// a link that cannot be resolved fails the row with the network text.
TEST_F(TransferDirectLinkDownloadTest, HttpsLinkIsNeverFetchedAsHttpAndNoLinkFailsTheRow) {
    TxDevice& d = driveDevice();
    FakeDrives& f = drives();
    f.cdn.addFile("content/tls.bin", "secret bytes");
    f.addItem("G-TLS");
    setDetails("701", locationJson(graphAt("od-open", "G-TLS")));
    // An empty storage_location gives no link for 702.
    setDetails("702", locationJson(Json::Value(Json::arrayValue)));
    const std::string httpsLink = "https://127.0.0.1:" + std::to_string(f.cdn.port()) + "/content/tls.bin";
    // The item answer names an https link on the cdn's port, where the fake speaks plain HTTP.
    f.set("", {}, {{"Content-Location", httpsLink}});
    f.clearRecords();

    // Resolving returns the https link unchanged; only the fetch fails.
    EXPECT_EQ(linkFor(d, "701"), httpsLink);
    download(d, local_, {driveFile(701, "tls.bin", "secret bytes"), driveFile(702, "nowhere.bin", "x")});
    const auto rows = failedRows(d, 2);
    // Both rows fail with the same network text, whether the link failed to resolve or its
    // handshake failed.
    for (const DownloadFileInfo& r : rows) EXPECT_EQ(r.transferErrorMessage, "请检测网络连接");
    // The cdn recorded no request for the file, so nothing reached it in the clear.
    EXPECT_EQ(f.cdn.requestCount("content/tls.bin"), 0);
    EXPECT_FALSE(fs::exists(local_ / "tls.bin"));
    EXPECT_FALSE(fs::exists(local_ / "nowhere.bin"));
}

}  // namespace
