// Thumbnails, the file cache (also with hostile device names), details,
// direct links, device details and pictures, toasts, the player timer and
// media preparation.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "FileServiceTestFixture.h"
#include "engine/FileServiceLocal.h"
#include "engine/FileServiceUi.h"
#include "store/DBHelper.h"
#include "peers/SimCrypto.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

using namespace fstest;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty string, so a
// missing file compares unequal to any expected content.
std::string readFile(const std::wstring& path) {
    std::ifstream in(WideToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects every regular file below root, with each path lexically normalized so it can be
// compared with cacheFolder(). The error_code overloads keep a missing root from throwing: it
// gives an empty set. The walk stops at the first error.
std::set<std::string> filesUnder(const std::string& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file()) out.insert(it->path().lexically_normal().string());
    }
    return out;
}

// Asks for the cache path of an empty name and keeps only its parent. That is the folder where
// cachePathFor puts files. It is normalized the same way as filesUnder's paths, so the two compare
// as strings.
std::string cacheFolder() {
    std::wstring folder;
    DBHelper::getInstance().getFileCachePath(std::wstring(), folder);
    return fs::path(WideToUtf8(folder)).lexically_normal().parent_path().string();
}

// Adds helpers for opening files on the simulated hardware device and waiting for the worker to
// finish.
class FileServiceCacheTest : public FileServiceTest {
protected:
    // Builds an open job for a hardware-device file. The MD5 and size come from the simulated
    // tree. For an id the tree no longer has, the hash is empty and the size is 0. The caller
    // passes the raw job to open().
    OpenFileJob* openJob(long long fileId, const std::wstring& name) {
        auto job = new OpenFileJob;
        job->facc_id = devices().hwId;
        job->file_id = Utf8ToWide(std::to_string(fileId));
        job->file_name = name;
        auto f = devices().hwTree->file(fileId);
        job->file.nasFileId = std::to_string(fileId);
        job->file.fileHash = f ? f->md5 : std::string();
        job->file.fileBytes = f ? static_cast<std::int64_t>(f->bytes.size()) : 0;
        return job;
    }
    // Opens and waits until the worker is done; the delivered jobs so far.
    std::vector<Result> open(OpenFileJob* job) {
        // Results accumulate in the outbox until the next clear(). Successive opens in one test
        // therefore see counts of 1, 2, 3 and so on.
        ph().postTask(TASK_BROWSE_NORMAL_NAS_FILE, job);
        // EXPECT rather than ASSERT, because googletest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
        return outbox().results(TASK_BROWSE_NORMAL_NAS_FILE);
    }
};

// Of the two requested files only one has a thumbnail on the device. Only that one is delivered,
// into a file holding the device's bytes. A repeat request is served without a new device request,
// and an unknown device gets nothing.
TEST_F(FileServiceCacheTest, ThumbnailsAreFetchedOnceIntoTheThumbnailFolder) {
    auto& tree = *devices().hwTree;
    const long long label = freshLabel("thumb");
    const long long withThumb = tree.addFile(label, "p.jpg", "photo");
    const long long without = tree.addFile(label, "q.jpg", "photo2");
    tree.setFileThumbnail(withThumb, "PNGDATA");
    auto rq = new ThumbnailRequest;
    rq->facc_id = devices().hwId;
    rq->file_ids = {Utf8ToWide(std::to_string(without)), Utf8ToWide(std::to_string(withThumb))};
    ph().postTask(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, rq);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    auto got = outbox().results(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL);
    ASSERT_EQ(got.size(), 1u);  // the device has no thumbnail of the other file
    const ThumbnailResult& r = *got[0].as<ThumbnailResult>();
    EXPECT_EQ(r.file_id, Utf8ToWide(std::to_string(withThumb)));
    EXPECT_EQ(readFile(r.local_path), "PNGDATA");

    // Already there: delivered again without a download.
    outbox().clear();
    // The device's request count is taken before the repeat. If it is unchanged afterwards, the
    // second delivery came from the local copy.
    const int before = devices().hw->requestCount("downloadThumbnail");
    rq = new ThumbnailRequest{devices().hwId, {Utf8ToWide(std::to_string(withThumb))}};
    ph().postTask(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, rq);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(outbox().results(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL).size(), 1u);
    EXPECT_EQ(devices().hw->requestCount("downloadThumbnail"), before);

    // A device without a channel stops the request even for cached ones.
    outbox().clear();
    // The thumbnail for withThumb is already on disk here. An empty result shows the unknown
    // device id ends the request before the local copy is looked up.
    ph().postTask(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL,
                  new ThumbnailRequest{"vkhnosuchdevice", {Utf8ToWide(std::to_string(withThumb))}});
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_TRUE(outbox().results(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL).empty());
}

// A PC-hosted device has no thumbnail call of its own. The thumbnail arrives through downloadFile,
// and the request's thumbnail parameter must be 1.
TEST_F(FileServiceCacheTest, PcThumbnailComesThroughTheEnvelope) {
    const std::string folder = freshFolder("pth");
    devices().pcTree->addPcFile(folder + "\\v.mp4", "video");
    devices().pcTree->setPcThumbnail(folder + "\\v.mp4", "PCTHUMB");
    ph().postTask(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL,
                  new ThumbnailRequest{devices().pcId, {Utf8ToWide(folder + "\\v.mp4")}});
    auto got = outbox().waitResults(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(readFile(got[0].as<ThumbnailResult>()->local_path), "PCTHUMB");
    EXPECT_EQ(lastPcParams("downloadFile")["thumbnail"].asInt(), 1);
}

// restart() makes the simulated device forget its tokens. Each kind of request must then fetch
// exactly one new token and still succeed. The thumbnail loop covers both device kinds, then
// details, opening and device info each follow their own restart.
TEST_F(FileServiceCacheTest, ThumbnailsDetailsAndOpeningRenewATokenTheDeviceForgot) {
    const long long f = devices().hwTree->addFile(freshLabel("renew"), "r.jpg", "renewed photo");
    devices().hwTree->setFileThumbnail(f, "HWTHUMB");
    const std::string folder = freshFolder("renew");
    devices().pcTree->addPcFile(folder + "\\r.mp4", "video");
    devices().pcTree->setPcThumbnail(folder + "\\r.mp4", "PCTHUMB");
    struct Case {
        qmsim::SimDevice* device;
        std::string id;
        std::wstring file;
        std::string thumbnail;
    };
    const Case cases[] = {
        {devices().hw, devices().hwId, Utf8ToWide(std::to_string(f)), "HWTHUMB"},
        {devices().pc, devices().pcId, Utf8ToWide(folder + "\\r.mp4"), "PCTHUMB"},
    };
    // SCOPED_TRACE tags any failure with the device id. Clearing the outbox each round keeps the
    // single-result check for this device alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        outbox().clear();
        const int before = c.device->tokenRequestCount();
        c.device->restart();
        ph().postTask(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, new ThumbnailRequest{c.id, {c.file}});
        auto got = outbox().waitResults(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(readFile(got[0].as<ThumbnailResult>()->local_path), c.thumbnail);
        EXPECT_EQ(c.device->tokenRequestCount(), before + 1);
    }

    outbox().clear();
    // The count is taken again after the loop. The three restarts below (details, open, device
    // info) must add exactly three token requests, one each.
    const int before = devices().hw->tokenRequestCount();
    devices().hw->restart();
    int window = 0;
    ph().postTaskFifo(TASK_GET_DETAILS,
                      new DetailsRequest{devices().hwId, Utf8ToWide(std::to_string(f)), true, &window});
    auto details = outbox().waitResults(TASK_GET_DETAILS);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].as<DetailsResult>()->reply["file"]["file_name"].asString(), "r.jpg");
    devices().hw->restart();
    const std::wstring name = L"renew-" + Utf8ToWide(std::to_string(f)) + L".jpg";
    ASSERT_EQ(open(openJob(f, name)).size(), 1u);
    std::wstring path;
    bool cached = false;
    // The cache path is looked up by local name and content MD5, so the opened file can be read
    // back from it.
    ASSERT_TRUE(fileservice::cachePathFor(name, qmsim::md5Hex("renewed photo"), path, cached));
    EXPECT_EQ(readFile(path), "renewed photo");
    devices().hw->restart();
    ph().postTaskFifo(TASK_GET_DEVICE_INFO, new DeviceJob{devices().hwId, 0});
    auto device = outbox().waitResults(TASK_GET_DEVICE_INFO);
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device[0].as<DeviceInfoResult>()->deviceAnswer["manufacturer"].asString(), "QuillMere Labs");
    EXPECT_EQ(devices().hw->tokenRequestCount(), before + 3);
}

// An error answer is never taken for a thumbnail: not a device error sent
// with HTTP 200, nor an error page. Once the device answers, it is fetched.
TEST_F(FileServiceCacheTest, ErrorAnswerNeverBecomesAThumbnail) {
    // Each row makes one request fail, with the status given in the last field where there is one.
    // The same request is then repeated and must succeed, so a fault must not outlast the request
    // it spoiled.
    const qmsim::FaultSwitch faults[] = {{qmsim::FaultKind::ErrorCode, 2011, 0, 1},
                                         {qmsim::FaultKind::ErrorCode, 2011, 0, 1, 500},
                                         {qmsim::FaultKind::ErrorPage, 500, 0, 1},
                                         {qmsim::FaultKind::ErrorPage, 200, 0, 1},
                                         {qmsim::FaultKind::ErrorPage, 206, 0, 1}};
    // Both device kinds are run. A PC-hosted device delivers thumbnails through downloadFile, the
    // hardware one through downloadThumbnail, so the fault is set on the matching call below.
    for (bool pc : {false, true}) {
        for (const qmsim::FaultSwitch& fault : faults) {
            SCOPED_TRACE(std::string(pc ? "PC-hosted " : "hardware ") + std::to_string(static_cast<int>(fault.kind)) +
                         " " + std::to_string(fault.code) + " " + std::to_string(fault.status));
            std::wstring id;
            if (pc) {
                // A fresh folder or label each round means no thumbnail cached in an earlier round
                // can satisfy this one.
                const std::string path = freshFolder("bad") + "\\v.mp4";
                devices().pcTree->addPcFile(path, "video");
                devices().pcTree->setPcThumbnail(path, "GOODTHUMB");
                id = Utf8ToWide(path);
            } else {
                const long long f = devices().hwTree->addFile(freshLabel("bad"), "p.jpg", "photo");
                devices().hwTree->setFileThumbnail(f, "GOODTHUMB");
                id = Utf8ToWide(std::to_string(f));
            }
            const std::string deviceId = pc ? devices().pcId : devices().hwId;
            qmsim::SimDevice& device = pc ? *devices().pc : *devices().hw;
            device.setFault(pc ? "downloadFile" : "downloadThumbnail", fault);
            outbox().clear();
            ph().postTask(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, new ThumbnailRequest{deviceId, {id}});
            ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
            EXPECT_TRUE(outbox().results(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL).empty());
            std::wstring thumb;
            // thumbnailPathFor gives the place a thumbnail for this id would be stored. It must
            // not exist after the failed answer.
            ASSERT_TRUE(fileservice::thumbnailPathFor(deviceId, id, thumb));
            EXPECT_FALSE(fs::exists(WideToUtf8(thumb)));

            ph().postTask(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL, new ThumbnailRequest{deviceId, {id}});
            auto got = outbox().waitResults(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(readFile(thumb), "GOODTHUMB");
        }
    }
}

// A thumbnail request superseded by a newer page while its answer is on the
// way makes no transfer store of its own.
TEST_F(FileServiceCacheTest, SupersededThumbnailMakesNoStrayTransferStore) {
    // The first thumbnail request is slowed by the Slow fault, and the second is posted only once
    // the first has reached the device. Both answers then arrive while another request is under
    // way. Afterwards no file named _.db may exist anywhere under the home folder.
    auto& tree = *devices().hwTree;
    const long long label = freshLabel("sup");
    const long long first = tree.addFile(label, "a.jpg", "a");
    const long long second = tree.addFile(label, "b.jpg", "b");
    tree.setFileThumbnail(first, "THUMB-A");
    tree.setFileThumbnail(second, "THUMB-B");
    const int before = devices().hw->requestCount("downloadThumbnail");
    devices().hw->setFault("downloadThumbnail", {qmsim::FaultKind::Slow, 0, 600, 1});
    ph().postTask(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL,
                  new ThumbnailRequest{devices().hwId, {Utf8ToWide(std::to_string(first))}});
    // Waiting for the device's request count to grow makes sure the first request is in flight
    // before the second is posted.
    ASSERT_TRUE(outbox().waitFor([&] { return devices().hw->requestCount("downloadThumbnail") > before; }));
    ph().postTask(TASK_DOWNLOAD_NAS_FILE_THUMBNAIL,
                  new ThumbnailRequest{devices().hwId, {Utf8ToWide(std::to_string(second))}});
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    for (const std::string& f : filesUnder(simtest::homeDir()))
        EXPECT_NE(fs::path(f).filename().string(), "_.db") << f;
}

// The local copy is reused only while the device's MD5 for the file matches the cached bytes. The
// cache location comes from the name alone: the path computed with the first MD5 later holds the
// second version.
TEST_F(FileServiceCacheTest, OpenUsesTheCachedCopyOnlyWhileItsMd5Matches) {
    auto& tree = *devices().hwTree;
    const long long f = tree.addFile(freshLabel("open"), "report.txt", "version 1");
    const std::wstring name = L"report-" + Utf8ToWide(std::to_string(f)) + L".txt";
    auto got = open(openJob(f, name));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(devices().hw->requestCount("downloadFile"), 1);
    std::wstring path;
    bool cached = false;
    ASSERT_TRUE(fileservice::cachePathFor(name, qmsim::md5Hex("version 1"), path, cached));
    EXPECT_TRUE(cached);
    EXPECT_EQ(readFile(path), "version 1");

    // Results accumulate, so 2 means one more delivery. The unchanged download count shows it came
    // from disk.
    EXPECT_EQ(open(openJob(f, name)).size(), 2u);
    EXPECT_EQ(devices().hw->requestCount("downloadFile"), 1);  // from the cache

    tree.setFileBytes(f, "version 2");
    // openJob reads the new MD5 from the tree. The cached copy no longer matches, so it is
    // downloaded again and overwritten in place, with no temporary file left.
    EXPECT_EQ(open(openJob(f, name)).size(), 3u);
    EXPECT_EQ(devices().hw->requestCount("downloadFile"), 2);  // fetched again
    EXPECT_EQ(readFile(path), "version 2");
    EXPECT_FALSE(fs::exists(WideToUtf8(path) + ".tmp"));

    // A file the device no longer has: nothing delivered, no partial file.
    tree.removeFile(f);
    // openJob gives a removed file an empty hash and size 0. The open delivers nothing, so the
    // count stays at 3.
    EXPECT_EQ(open(openJob(f, L"gone.txt")).size(), 3u);
    // An empty hash is passed only to learn where this name would be cached.
    ASSERT_TRUE(fileservice::cachePathFor(L"gone.txt", "", path, cached));
    EXPECT_FALSE(fs::exists(WideToUtf8(path)));
    EXPECT_FALSE(fs::exists(WideToUtf8(path) + ".tmp"));
}

// A failed or error answer leaves the cached copy as it was and opens
// nothing; the next good answer replaces it.
TEST_F(FileServiceCacheTest, ErrorAnswerNeverReplacesTheCachedCopyNorIsOpened) {
    auto& tree = *devices().hwTree;
    const long long f = tree.addFile(freshLabel("keep"), "notes.txt", "version 1");
    const std::wstring name = L"notes-" + Utf8ToWide(std::to_string(f)) + L".txt";
    // Version 1 is cached first. The device is then changed to version 2, so every later open has
    // to download and each fault hits a real transfer.
    ASSERT_EQ(open(openJob(f, name)).size(), 1u);
    std::wstring path;
    bool cached = false;
    ASSERT_TRUE(fileservice::cachePathFor(name, "", path, cached));
    tree.setFileBytes(f, "version 2");
    const qmsim::FaultSwitch faults[] = {{qmsim::FaultKind::ErrorCode, 2011, 0, 1},
                                         {qmsim::FaultKind::ErrorPage, 403, 0, 1},
                                         {qmsim::FaultKind::Truncate, 0, 0, 1}};
    for (const qmsim::FaultSwitch& fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault.kind));
        devices().hw->setFault("downloadFile", fault);
        // No new result, since the count stays at 1 across all faults. The cached bytes are still
        // version 1 and no temporary file is left.
        EXPECT_EQ(open(openJob(f, name)).size(), 1u);
        EXPECT_EQ(readFile(path), "version 1");
        EXPECT_FALSE(fs::exists(WideToUtf8(path) + ".tmp"));
    }
    // With no fault set, the next open delivers again and replaces the copy with version 2.
    EXPECT_EQ(open(openJob(f, name)).size(), 2u);
    EXPECT_EQ(readFile(path), "version 2");
}

// An answer that does not prove it is the file (an error page or a device
// error with any status, a 200 of another length) is never cached nor
// opened, on either kind of device; and where the file's MD5 is known, bytes
// of another MD5 are not the file either. Once the device answers, it opens.
TEST_F(FileServiceCacheTest, AnswerThatIsNotTheFileIsNeverCachedNorOpened) {
    using qmsim::FaultKind;
    // Each row is an answer that must not be taken as the file: error pages with success statuses,
    // device errors with a 206 or 500 status, and a whole-file answer of the wrong length.
    const qmsim::FaultSwitch faults[] = {
        {FaultKind::ErrorPage, 200, 0, 1},    {FaultKind::ErrorPage, 206, 0, 1},
        {FaultKind::ErrorCode, 2011, 0, 1, 206}, {FaultKind::ErrorCode, 2011, 0, 1, 500},
        {FaultKind::ShortWhole, 0, 0, 1},
    };
    for (bool pc : {false, true}) {
        qmsim::SimDevice& device = pc ? *devices().pc : *devices().hw;
        for (const qmsim::FaultSwitch& fault : faults) {
            SCOPED_TRACE(std::string(pc ? "PC-hosted " : "hardware ") + std::to_string(static_cast<int>(fault.kind)) +
                         " " + std::to_string(fault.code) + " " + std::to_string(fault.status));
            // The row's index is used in the bytes and the local name, so each round's file
            // differs and no earlier round's cache can satisfy it.
            const std::string bytes = "the file's own bytes " + std::to_string(&fault - faults);
            OpenFileJob* job;
            // The PC job is built by hand: the id is the path, type is 1 and only the size is set,
            // with no MD5. The length check is all that can reject a bad answer there.
            if (pc) {
                const std::string path = freshFolder("notfile") + "\\doc.txt";
                devices().pcTree->addPcFile(path, bytes);
                job = new OpenFileJob;
                job->facc_id = devices().pcId;
                job->file_id = Utf8ToWide(path);
                job->file.nasFilePath = job->file_id;
                job->file.type = 1;
                job->file.fileBytes = static_cast<std::int64_t>(bytes.size());
            } else {
                // The empty name is replaced below with one unique to the round and the device
                // kind.
                job = openJob(devices().hwTree->addFile(freshLabel("notfile"), "doc.txt", bytes), L"");
            }
            job->file_name = L"notfile-" + Utf8ToWide(std::to_string(&fault - faults)) + (pc ? L"p.txt" : L"h.txt");
            std::wstring path;
            bool cached = false;
            ASSERT_TRUE(fileservice::cachePathFor(job->file_name, job->file.fileHash, path, cached));
            // Nothing may be cached under this name before the faulty open, or the later absence
            // checks would prove nothing.
            ASSERT_FALSE(cached);
            // A copy is kept because the job itself is handed to open(). The retry posts a fresh
            // job built from the copy.
            OpenFileJob again = *job;
            device.setFault("downloadFile", fault);
            outbox().clear();
            EXPECT_TRUE(open(job).empty());
            EXPECT_FALSE(fs::exists(WideToUtf8(path)));
            EXPECT_FALSE(fs::exists(WideToUtf8(path) + ".tmp"));

            ASSERT_EQ(open(new OpenFileJob(again)).size(), 1u);
            EXPECT_EQ(readFile(path), bytes);
        }
    }
    // Bytes the device sends as the file but whose MD5 is not the listed one.
    const long long f = devices().hwTree->addFile(freshLabel("md5"), "m.txt", "what the device holds");
    // The listed MD5 is of other content. Bytes that arrive intact but hash differently must be
    // dropped, leaving neither the file nor a temporary file.
    OpenFileJob* job = openJob(f, L"md5-mismatch.txt");
    job->file.fileHash = qmsim::md5Hex("what the listing said!");
    std::wstring path;
    bool cached = false;
    ASSERT_TRUE(fileservice::cachePathFor(job->file_name, job->file.fileHash, path, cached));
    outbox().clear();
    EXPECT_TRUE(open(job).empty());
    EXPECT_FALSE(fs::exists(WideToUtf8(path)));
    EXPECT_FALSE(fs::exists(WideToUtf8(path) + ".tmp"));
}

// Each name tries to leave the folder or break the file system: dot names, separators of both
// kinds, a drive prefix, absolute paths, an embedded NUL, 400-character names, non-ASCII and
// control characters. Wherever a path is produced, it must sit directly in its folder with a
// filename of at most 255 bytes.
TEST_F(FileServiceCacheTest, HostileDeviceNamesStayInsideTheCacheAndThumbnailFolders) {
    const std::wstring longName(400, L'n');
    const std::wstring cases[] = {L"..",         L".",           L"a/b",           L"C:\\x",
                                  L"../../evil", L"/tmp/abs",    L"..\\..\\evil",  std::wstring(L"x\0y", 3),
                                  longName,      longName + L".txt", L"名字/../..", L"\x7f\x01"};
    const std::string home = fs::path(simtest::homeDir()).lexically_normal().string();
    const std::string cache = cacheFolder();
    auto& tree = *devices().hwTree;
    const long long label = freshLabel("hostile");
    for (const std::wstring& name : cases) {
        SCOPED_TRACE(WideToUtf8(name));
        std::wstring path;
        // The starting value true is not read. Only the path matters here, and the check runs only
        // when the call accepts the name.
        bool cached = true;
        if (fileservice::cachePathFor(name, "", path, cached)) {
            EXPECT_EQ(fs::path(WideToUtf8(path)).lexically_normal().parent_path().string(), cache);
            EXPECT_LE(fs::path(WideToUtf8(path)).filename().string().size(), 255u);
        }
        std::wstring thumb;
        if (fileservice::thumbnailPathFor(devices().pcId, name, thumb)) {
            // GetParentPath with '/' takes the thumbnail's own folder, and isDirectlyInside
            // confirms the file sits directly in it, not in a subfolder or outside.
            EXPECT_TRUE(fileservice::isDirectlyInside(GetParentPath(thumb, L'/'), thumb));
            EXPECT_LE(fs::path(WideToUtf8(thumb)).filename().string().size(), 255u);
        }

        // End to end: the device lists a file under that name.
        outbox().clear();
        // Snapshot before opening. Every file added afterwards, apart from the log, must be
        // directly in the cache folder, whatever the device called it.
        const auto before = filesUnder(home);
        const long long f = tree.addFile(label, WideToUtf8(name), "hostile bytes");
        EXPECT_EQ(open(openJob(f, name)).size(), 1u);  // opened, under a safe local name
        for (const std::string& made : filesUnder(home)) {
            if (before.count(made)) continue;
            if (made.find("/quillmere_") != std::string::npos) continue;  // the day log
            EXPECT_EQ(fs::path(made).parent_path().string(), cache) << made;
        }
    }
}

TEST_F(FileServiceCacheTest, DetailsAndDirectLinks) {
    auto& tree = *devices().hwTree;
    const long long label = freshLabel("det");
    const long long f = tree.addFile(label, "d.txt", "details");
    int window = 0;
    // The window pointer is only carried through: the result must return the same address. The
    // details reply carries the file's listed name.
    ph().postTaskFifo(TASK_GET_DETAILS, new DetailsRequest{devices().hwId, Utf8ToWide(std::to_string(f)), true, &window});
    auto got = outbox().waitResults(TASK_GET_DETAILS);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].as<DetailsResult>()->window, &window);
    EXPECT_EQ(got[0].as<DetailsResult>()->reply["file"]["file_name"].asString(), "d.txt");

    // A hardware link is plain HTTP with an access token and the file id in the query. A PC-hosted
    // link carries a data parameter instead. An unknown device gets an empty string.
    const std::string url = ph().getNasFileDownloadUrl(devices().hwId, Utf8ToWide(std::to_string(f)));
    EXPECT_EQ(url.rfind("http://", 0), 0u);
    EXPECT_NE(url.find("/downloadFile?access_token="), std::string::npos);
    EXPECT_NE(url.find("&file_id=" + std::to_string(f)), std::string::npos);
    EXPECT_NE(ph().getNasFileDownloadUrl(devices().pcId, L"Q:\\a.txt").find("/downloadFile?data="),
              std::string::npos);
    EXPECT_EQ(ph().getNasFileDownloadUrl("vkhnosuchdevice", L"1"), "");
}

TEST_F(FileServiceCacheTest, SystemLabelTypesAndFileErrorText) {
    // narrow changes which type numbers count as system labels. The same number can give a
    // different answer under each setting.
    struct Case {
        int type;
        bool narrow;
        bool system;
    } cases[] = {{19, false, true}, {20, false, false}, {31, false, true}, {40, false, false}, {1, false, false},
                 {8, true, true},   {9, true, false},   {34, true, true},  {35, true, false},  {2, true, true}};
    for (const Case& c : cases) EXPECT_EQ(isSystemLabelType(c.type, c.narrow), c.system) << c.type;

    // A zero error gives empty text. A non-zero one gives a single-line text starting with
    // "(WINDOWS[" and the number, closed by a parenthesis. The final reset leaves no error behind
    // for later tests.
    SetLastFileError(0);
    EXPECT_EQ(ph().getLastFileErrorText(), L"");
    SetLastFileError(32);
    const std::wstring text = ph().getLastFileErrorText();
    EXPECT_EQ(text.rfind(L"(WINDOWS[32]:", 0), 0u);
    EXPECT_EQ(text.back(), L')');
    EXPECT_EQ(text.find(L'\n'), std::wstring::npos);
    SetLastFileError(0);
}

// ---- device details, remote desktop, device picture

TEST_F(FileServiceCacheTest, DeviceDetailsCombineTheCloudAndTheDevice) {
    ph().postTaskFifo(TASK_GET_DEVICE_INFO, new DeviceJob{devices().hwId, 0});
    auto got = outbox().waitResults(TASK_GET_DEVICE_INFO);
    ASSERT_EQ(got.size(), 1u);
    const DeviceInfoResult& r = *got[0].as<DeviceInfoResult>();
    // The cloud part of the result carries the device id as barCode, and the device part carries
    // the device's own answer. Neither part is marked failed.
    EXPECT_EQ(r.cloudData["barCode"].asString(), devices().hwId);
    EXPECT_EQ(r.deviceAnswer["manufacturer"].asString(), "QuillMere Labs");

    EXPECT_FALSE(r.cloudFailed);
    EXPECT_FALSE(r.deviceFailed);

    // A device the client cannot reach gives a result that says its facts
    // could not be had (the window shows so instead of waiting for good);
    // the remote-desktop address of a device without a peer id is empty, at
    // once.
    outbox().clear();
    ph().postTaskFifo(TASK_GET_DEVICE_INFO, new DeviceJob{"vkhnosuchdevice", 0});
    ph().postTaskFifo(TASK_GET_REMOTE_DESKTOP_ADDRESS, new DeviceJob{"vkpnosuchdevice", 0});
    // The address result is awaited first. waitIdle then makes sure the unreachable device's info
    // has been delivered before the outbox is read.
    auto address = outbox().waitResults(TASK_GET_REMOTE_DESKTOP_ADDRESS);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    ASSERT_EQ(address.size(), 1u);
    EXPECT_EQ(address[0].as<RemoteAddressResult>()->address, "");
    auto failed = outbox().results(TASK_GET_DEVICE_INFO);
    ASSERT_EQ(failed.size(), 1u);
    // A device that cannot be reached still gives a result, marked deviceFailed with a null
    // answer.
    EXPECT_TRUE(failed[0].as<DeviceInfoResult>()->deviceFailed);
    EXPECT_TRUE(failed[0].as<DeviceInfoResult>()->deviceAnswer.isNull());
}

// A temporary file with partial content is planted first. The download must replace it, leaving
// the full picture and no temporary file. A second request must not reach the cloud again.
TEST_F(FileServiceCacheTest, DevicePictureIsDownloadedOnceAndAStaleTemporaryFileIsReplaced) {
    simtest::world().cloud.addFile("pictures/box.png", "BOXPNG", "image/png");
    // The process id keeps the device name, and so its picture path, apart from other runs.
    const std::string device = "vkhpicture" + std::to_string(getpid());
    std::wstring path;
    DBHelper::getInstance().getDeviceThumbnailPath(device, path);
    { std::ofstream(WideToUtf8(path) + ".tmp") << "half"; }  // left by an interrupted download
    // The queue is registered under the device name plus the picture suffix. The returned id goes
    // both to postTask and into the job.
    int q = ph().registerTaskQueue(device + QueueSuffix::DEVICE_THUMBNAIL, TASK_DEVICE_THUMBNAIL);
    const std::string url = simtest::world().cloud.baseUrl() + "/pictures/box.png";
    ph().postTask(q, new DeviceThumbnailJob{q, device, url});
    ASSERT_EQ(outbox().waitResults(TASK_DEVICE_THUMBNAIL).size(), 1u);
    EXPECT_EQ(readFile(path), "BOXPNG");
    EXPECT_FALSE(fs::exists(WideToUtf8(path) + ".tmp"));

    const int before = simtest::world().cloud.requestCount("pictures/box.png");
    ph().postTask(q, new DeviceThumbnailJob{q, device, url});
    // Results accumulate, so this waits for the second delivery. The unchanged cloud count shows
    // it came from the stored picture.
    ASSERT_EQ(outbox().waitResults(TASK_DEVICE_THUMBNAIL, 2).size(), 2u);
    EXPECT_EQ(simtest::world().cloud.requestCount("pictures/box.png"), before);
}

// A refused or failed picture download leaves no picture and no partial
// file; the next request fetches it.
TEST_F(FileServiceCacheTest, ErrorAnswerNeverBecomesTheDevicePicture) {
    simtest::world().cloud.addFile("pictures/refused.png", "REALPNG", "image/png");
    static int run = 0;  // a device without a picture yet, also when repeated
    const std::string device = "vkhrefused" + std::to_string(getpid()) + "x" + std::to_string(++run);
    std::wstring path;
    DBHelper::getInstance().getDeviceThumbnailPath(device, path);
    const int q = ph().registerTaskQueue(device + QueueSuffix::DEVICE_THUMBNAIL, TASK_DEVICE_THUMBNAIL);
    const std::string url = simtest::world().cloud.baseUrl() + "/pictures/refused.png";
    const qmsim::FaultSwitch faults[] = {{qmsim::FaultKind::ErrorPage, 403, 0, 1},
                                         {qmsim::FaultKind::ErrorPage, 500, 0, 1},
                                         {qmsim::FaultKind::ErrorCode, 1001, 0, 1}};
    // Each refusal (403, 500, or an error code in the body) must deliver nothing and leave neither
    // a picture nor a temporary file. After the loop, a clean request fetches the real picture.
    for (const qmsim::FaultSwitch& fault : faults) {
        SCOPED_TRACE(fault.code);
        simtest::world().cloud.setFault("pictures/refused.png", fault);
        ph().postTask(q, new DeviceThumbnailJob{q, device, url});
        ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
        EXPECT_TRUE(outbox().results(TASK_DEVICE_THUMBNAIL).empty());
        EXPECT_FALSE(fs::exists(WideToUtf8(path)));
        EXPECT_FALSE(fs::exists(WideToUtf8(path) + ".tmp"));
    }
    ph().postTask(q, new DeviceThumbnailJob{q, device, url});
    ASSERT_EQ(outbox().waitResults(TASK_DEVICE_THUMBNAIL).size(), 1u);
    EXPECT_EQ(readFile(path), "REALPNG");
}

// ---- toasts, player bars, media

class FileServiceTimerTest : public FileServiceTest {
protected:
    void SetUp() override {
        FileServiceTest::SetUp();
        ph().setFileServiceTimerStepMs(150);
    }
    void TearDown() override {
        FileServiceTest::TearDown();
        ph().setFileServiceTimerStepMs(500);
    }
    // Every toast delivered so far, as text and visibility, in delivery order.
    static std::vector<std::pair<std::wstring, int>> toastResults() {
        std::vector<std::pair<std::wstring, int>> out;
        for (const Result& r : outbox().results(TASK_WEAKHINT))
            out.emplace_back(r.as<ToastJob>()->text, r.as<ToastJob>()->visible);
        return out;
    }
};

// Two windows get separate queues. The first toast is awaited before the second is posted, so it
// is shown and then replaced. Replacement hides only the newer toast: "first" never gets a hidden
// entry, while each window's last toast is hidden once.
TEST_F(FileServiceTimerTest, ANewerToastReplacesTheOldOneAndOnlyItIsHidden) {
    int q1 = ph().registerTaskQueue("1_weakhint", TASK_WEAKHINT);
    int q2 = ph().registerTaskQueue("2_weakhint", TASK_WEAKHINT);
    ph().postTask(q1, new ToastJob{q1, 1, L"first", 1});
    ASSERT_TRUE(outbox().waitFor([] { return toastResults().size() == 1; }));
    ph().postTask(q1, new ToastJob{q1, 1, L"second", 1});
    ph().postTask(q2, new ToastJob{q2, 2, L"other window", 1});
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    std::vector<std::pair<std::wstring, int>> mainWindow, listWindow;
    for (const Result& r : outbox().results(TASK_WEAKHINT)) {
        const ToastJob& t = *r.as<ToastJob>();
        (t.which == 1 ? mainWindow : listWindow).emplace_back(t.text, t.visible);
    }
    EXPECT_EQ(mainWindow, (std::vector<std::pair<std::wstring, int>>{{L"first", 1}, {L"second", 1}, {L"second", 0}}));
    EXPECT_EQ(listWindow, (std::vector<std::pair<std::wstring, int>>{{L"other window", 1}, {L"other window", 0}}));
}

TEST_F(FileServiceTimerTest, PlayerBarsHideOnceAfterTheLastMovement) {
    // Three movements in a row must give one hide, so each post restarts the idle timer and only
    // the last one fires.
    for (int i = 0; i < 3; ++i) ph().postTask(TASK_PLAYER_IDLE_TIMER, TaskPayload());
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(outbox().results(TASK_PLAYER_IDLE_TIMER).size(), 1u);
}

// A movie job is prepared and handed to the player. The player's current item is keyed by the
// file's id, and the job's URL is the last one the player received. When the player refuses to
// open, nothing more is delivered.
TEST_F(FileServiceTimerTest, MediaIsPreparedOnlyWhenThePlayerOpensIt) {
    auto job = new MediaJob;
    job->media_type = MEDIA_TYPE_MOVIE;
    job->url = "http://127.0.0.1:9/movie.mp4";
    job->facc_id = devices().hwId;
    job->file.nasFileId = "123";
    ph().postTask(TASK_PREPARE_MEDIA, job);
    auto got = outbox().waitResults(TASK_PREPARE_MEDIA);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0].payload->holds<PreparedMedia>());
    EXPECT_EQ(got[0].payload->as<PreparedMedia>()->mediaType, MEDIA_TYPE_MOVIE);
    EXPECT_EQ(GetPlayerCurrentItem().key, L"123");
    EXPECT_EQ(playerUrls().back(), "http://127.0.0.1:9/movie.mp4");

    // The player is made to refuse. The broken job must leave the result count at the one from the
    // movie.
    setPlayerOpens(false);
    job = new MediaJob;
    job->url = "http://127.0.0.1:9/broken.mp3";
    ph().postTask(TASK_PREPARE_MEDIA, job);
    ASSERT_TRUE(ph().engine().waitIdle(std::chrono::seconds(60)));
    EXPECT_EQ(outbox().results(TASK_PREPARE_MEDIA).size(), 1u);
}

}  // namespace
