// Downloading from a non-ASCII folder of the PC-hosted device in the real
// client on a real X server: the device is opened from its card, its root and
// the folder "文档" with a double click each; a right click on a file there,
// 下载, and a folder chosen in the client's folder picker bring the file's
// bytes under its own name; the same for the whole folder (the picker opens
// in the user's Downloads folder first, then where the last pick was made). The device sends its names
// escaped (\uXXXX) in one run and as plain UTF-8 in the other; both must give
// the same files, and no ".tmp" may stay behind.
#include "e2e/E2eSession.h"
#include "e2e/FolderPickerRoad.h"
#include "e2e/SignInRoad.h"
#include "support/ScreenshotDir.h"

#include <gtest/gtest.h>

namespace {

using namespace e2e;

const char* const kDownloadPcId = "vkp000000000001";
const char* const kFolder = "文档";
const char* const kFile = "笔记.txt";
// What quillmere-sim's PC device holds in D:\文档.
const char* const kFileBytes = "notes kept on the simulated PC: 第一页\n";
const char* const kOtherFile = "readme.txt";
const char* const kOtherBytes = "files of the simulated PC\n";

class PcDownloadEndToEndTest : public ::testing::TestWithParam<bool> {
protected:
    PcDownloadEndToEndTest() : world(96) {}
    void SetUp() override
    {
        if (GetParam()) world.simArgs = {"--pc-raw-utf8"};
        std::string error;
        ASSERT_TRUE(world.open(error)) << error;
    }
    void TearDown() override { world.close(HasFailure()); }

    std::optional<Rect> waitText(const char* text, int limitMs = 60000)
    {
        return world.waitFor([text](const Screen& s) { return s.texted(kMainTitle, QString::fromUtf8(text)); }, limitMs);
    }
    bool rightClick(const Rect& r)
    {
        return world.xdo({"mousemove", "--sync", std::to_string(r.cx()), std::to_string(r.cy()), "click", "3"});
    }
    // Right click on the listed `name`, 下载, into `into`; the picker must
    // open in `opensIn`.
    void downloadInto(const char* name, const fs::path& into, const fs::path& opensIn)
    {
        std::optional<Rect> item = waitText(name);
        ASSERT_TRUE(item) << name << " is not listed";
        ASSERT_TRUE(rightClick(*item));
        std::optional<Rect> download = world.waitFor(ShownMenuRow("下载"), 20000);
        ASSERT_TRUE(download) << "no menu on " << name;
        ASSERT_TRUE(world.click(*download));
        fs::create_directories(into);
        ASSERT_NO_FATAL_FAILURE(
            ChooseFolderInPicker(world, QStringLiteral("选取下载的目的路径"), into, opensIn))
            << ReadText(world.root / "logs" / "xdotool.log");
    }
    // Files under `folder` whose name ends in ".tmp".
    static std::vector<std::string> temporaries(const fs::path& folder)
    {
        std::vector<std::string> found;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(folder, ec))
            if (e.path().filename().string().ends_with(".tmp")) found.push_back(e.path().string());
        return found;
    }

    World world;
};

TEST_P(PcDownloadEndToEndTest, FileAndFolderOfANonAsciiFolderArriveUnderTheirNames)
{
    // The user's Downloads folder (XDG's default name under the home folder).
    const fs::path userDownloads = world.root / "user" / "Downloads";
    fs::create_directories(userDownloads);
    StartAndSignIn(world);
    if (HasFatalFailure()) return;
    std::optional<Rect> card =
        world.waitFor([](const Screen& s) { return OnlineCard(s, kMainTitle, kDownloadPcId); }, 120000);
    ASSERT_TRUE(card) << "the PC device did not come online";
    ASSERT_TRUE(world.click(*card, 2));
    // The device's root lists its shared drive.
    std::optional<Rect> drive = world.waitFor(
        [](const Screen& s) {
            return s.control(kMainTitle, [](const QJsonObject& c) { return c["text"].toString().startsWith("D:"); });
        },
        60000);
    ASSERT_TRUE(drive) << "the PC device's root was not listed";
    ASSERT_TRUE(world.click(*drive, 2));
    std::optional<Rect> folder = waitText(kFolder);
    ASSERT_TRUE(folder) << "the drive's folder is not listed";
    ASSERT_TRUE(world.click(*folder, 2));
    ASSERT_TRUE(waitText(kFile)) << "the folder's file is not listed";
    ASSERT_TRUE(waitText(kOtherFile)) << "the folder's file is not listed";
    const std::string png =
        ScreenshotDir("e2e") + "/pc_folder_" + (GetParam() ? "raw" : "escaped") + "_dpi1.png";
    EXPECT_TRUE(world.shot(png, kMainTitle));

    // The file, into a folder of its own.
    const fs::path files = world.root / "downloads" / "file";
    ASSERT_NO_FATAL_FAILURE(downloadInto(kFile, files, userDownloads));
    const fs::path fetched = files / kFile;
    EXPECT_TRUE(WaitUntil([&] { return ReadText(fetched) == kFileBytes && temporaries(files).empty(); }, 60000))
        << "downloaded: '" << ReadText(fetched) << "', left: "
        << (temporaries(files).empty() ? std::string("nothing") : temporaries(files).front());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(files)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{kFile});

    // The whole folder, from the drive's listing.
    std::optional<Rect> back = world.waitFor([](const Screen& s) { return s.named(kMainTitle, QStringLiteral("back")); });
    ASSERT_TRUE(back);
    ASSERT_TRUE(world.click(*back));
    ASSERT_TRUE(WaitUntil([&] { return !world.screen().texted(kMainTitle, QString::fromUtf8(kFile)); }, 30000))
        << "back did not leave the folder";
    const fs::path folders = world.root / "downloads" / "folder";
    ASSERT_NO_FATAL_FAILURE(downloadInto(kFolder, folders, files));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadText(folders / kFolder / kFile) == kFileBytes &&
                   ReadText(folders / kFolder / kOtherFile) == kOtherBytes && temporaries(folders).empty();
        },
        60000))
        << "downloaded: '" << ReadText(folders / kFolder / kFile) << "', '" << ReadText(folders / kFolder / kOtherFile)
        << "'";
    EXPECT_TRUE(temporaries(world.root / "home").empty()) << temporaries(world.root / "home").front();
}

INSTANTIATE_TEST_SUITE_P(Names, PcDownloadEndToEndTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "RawUtf8" : "Escaped"; });

}  // namespace
