// Local files dropped from a file manager onto the main window's browse
// panes, as real Qt drop events carrying a text/uri-list: a drop on the
// file pane uploads to the current place, one on a label of the folder
// pane to that label; a folder is refused by a type label; what is no
// local file or folder is left out; a drag without files, and the device
// root's view, take no drop. A drop of thousands of paths is taken whole
// (the paste's limit of 1000 is a paste's own).
#include "BrowseTestSupport.h"

#include "engine/TransferRecords.h"
#include "navigator/NavigatorUI.h"
#include "platform/ui/UIHost.h"
#include "platform/ui/UIManager.h"
#include "quillmerecommon/TextConvert.h"
#include "support/PasteRecorder.h"
#include "ui/common/CommonListUI.h"
#include "ui/common/CommonTableUI.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

#include <filesystem>
#include <fstream>
#include <optional>

namespace browsetest {
namespace {

struct Upload {
    std::string device;
    std::wstring destination;
    std::vector<std::wstring> paths;
};

// A whole drag onto the main window at `at` (client point): enter, one
// move, the drop. Whether the move was accepted.
bool dragAndDrop(const QMimeData& mime, POINT at)
{
    QWidget* host = MainWindow::getInstance()->GetPaintManager().GetHost();
    const QPoint p(at.x, at.y);
    QDragEnterEvent enter(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(host, &enter);
    QDragMoveEvent move(p, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(host, &move);
    QDropEvent drop(QPointF(p), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(host, &drop);
    return move.isAccepted();
}

POINT centreOf(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The centre of an item of the folder pane, in whichever form it shows.
POINT itemCentre(BrowseView* view, const std::wstring& name)
{
    const std::wstring id = idOfName(view, name);
    CommonListItem* tile = nullptr;
    CommonTableRow* row = nullptr;
    if (view->tileMode() && view->tileIds.findValue(id, tile)) return centreOf(tile->GetPos());
    if (view->rowIds.findValue(id, row)) return centreOf(row->GetPos());
    return {-1, -1};
}

class BrowseDropTest : public BrowseDeviceTest {
protected:
    void SetUp() override
    {
        BrowseDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        static const long long photos = files().hw->addLabel(2, "照片", 4);
        photosId = std::to_wstring(photos);
        posts.emplace();
        dir = std::filesystem::temp_directory_path() / ("qm-drop-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "a folder");
        std::ofstream(dir / "a b 照片.txt") << "x";
        std::ofstream(dir / "a folder" / "inside.txt") << "y";
    }
    void TearDown() override
    {
        posts.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        BrowseDeviceTest::TearDown();
    }
    // A text/uri-list as file managers send it: percent-encoded UTF-8,
    // CRLF line ends.
    static QMimeData* uriList(const std::vector<std::string>& uris)
    {
        auto* mime = new QMimeData;
        QByteArray text;
        for (const std::string& u : uris) text += QByteArray::fromStdString(u) + "\r\n";
        mime->setData(QStringLiteral("text/uri-list"), text);
        return mime;
    }
    std::string fileUri(const std::string& name) const
    {
        return QUrl::fromLocalFile(QString::fromStdString((dir / name).string())).toEncoded().toStdString();
    }
    std::wstring path(const std::string& name) const { return Utf8ToWide((dir / name).string()); }

    // The jobs the engine was handed since the last look, as uploads; a
    // job of another kind fails the test.
    std::vector<Upload> uploads()
    {
        std::vector<Upload> out;
        for (const qmtest::PasteRecorder::Post& post : posts->take()) {
            EXPECT_EQ(post.taskId, TASK_ADD_UPLOAD);
            const auto* job = post.payload.as<AddUploadJob>();
            EXPECT_NE(job, nullptr);
            if (job) out.push_back({job->facc_id, job->destination, job->paths});
        }
        return out;
    }

    // The hardware device's private space, with the label pane showing it
    // (not the place an earlier test left) and both panes settled; its
    // file pane.
    FileBrowse* openPrivateSpace()
    {
        openDevice(qmsim::kHardwareDeviceId);
        if (HasFatalFailure()) return nullptr;
        SingleBrowse* root = SingleBrowse::getInstance();
        EXPECT_TRUE(
            openByName(root, root->items.count(L"1") ? Utf8ToWide(root->items[L"1"]["name"].asString()) : L""));
        const bool shown = shelltest::WaitFor(
            [] {
                std::string device;
                std::wstring target;
                LabelBrowse::picked()->getTargetFolder(device, target);
                return target == Utf8ToWide(NavigatorUI::getInstance()->getCurrentLocation().label_id);
            },
            60000);
        EXPECT_TRUE(shown);
        FileBrowse* filePane = FileBrowse::getInstance();
        if (!shown || !waitSettled(LabelBrowse::picked()) || !waitSettled(filePane)) return nullptr;
        return filePane;
    }

    std::filesystem::path dir;
    std::wstring photosId;
    std::optional<qmtest::PasteRecorder> posts;
};

TEST_F(BrowseDropTest, DroppedFilesGoToThePlaceOrLabelUnderTheCursor)
{
    openDevice(qmsim::kHardwareDeviceId);
    if (HasFatalFailure()) return;
    SingleBrowse* root = SingleBrowse::getInstance();
    std::unique_ptr<QMimeData> both(uriList({fileUri("a b 照片.txt"), fileUri("a folder")}));
    ASSERT_NE(fileUri("a b 照片.txt").find("%20"), std::string::npos);  // the list really is encoded
    std::vector<Upload> up;

    // The device's root view takes no drop.
    EXPECT_FALSE(dragAndDrop(*both, centreOf(root->GetPos())));
    EXPECT_TRUE(uploads().empty());

    // In the shared space: the file pane's drop goes to the place itself.
    std::wstring shared;
    for (const auto& [id, json] : root->items)
        if (id == L"2") shared = Utf8ToWide(json["name"].asString());
    ASSERT_TRUE(openByName(root, shared));
    LabelBrowse* labels = LabelBrowse::getInstance();
    FileBrowse* filePane = FileBrowse::getInstance();
    ASSERT_TRUE(waitSettled(labels));
    ASSERT_TRUE(waitSettled(filePane));
    clearToasts();
    EXPECT_TRUE(dragAndDrop(*both, centreOf(filePane->GetPos())));
    up = uploads();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].device, qmsim::kHardwareDeviceId);
    EXPECT_EQ(up[0].destination, L"2");
    EXPECT_EQ(up[0].paths, (std::vector<std::wstring>{path("a b 照片.txt"), path("a folder")}));
    EXPECT_TRUE(sawToast(L"正在上传，请稍候..."));

    // On a label of the folder pane: to that label.
    const std::wstring bulk = idOfName(labels, L"bulk");
    EXPECT_TRUE(dragAndDrop(*both, itemCentre(labels, L"bulk")));
    up = uploads();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].destination, bulk);

    // A type label takes files but refuses a folder, even after files.
    clearToasts();
    EXPECT_TRUE(dragAndDrop(*both, itemCentre(labels, L"照片")));
    EXPECT_TRUE(uploads().empty());
    EXPECT_TRUE(sawToast(L"不支持复制(移动)目录到类型目录!"));
    std::unique_ptr<QMimeData> one(uriList({fileUri("a b 照片.txt")}));
    EXPECT_TRUE(dragAndDrop(*one, itemCentre(labels, L"照片")));
    up = uploads();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].destination, photosId);
}

// A drop is taken whole however many paths it holds: the engine queues
// them; the limit of 1000 is the paste's, not the drop's.
TEST_F(BrowseDropTest, ADropOfThousandsOfPathsIsUploadedWhole)
{
    FileBrowse* filePane = openPrivateSpace();
    ASSERT_NE(filePane, nullptr);
    std::filesystem::create_directories(dir / "many");
    std::vector<std::string> uris;
    std::vector<std::wstring> dropped;
    for (int i = 0; i < 2500; ++i) {
        const std::string name = "many/f" + std::to_string(i) + ".txt";
        std::ofstream(dir / name) << i;
        uris.push_back(fileUri(name));
        dropped.push_back(path(name));
    }
    std::unique_ptr<QMimeData> mime(uriList(uris));
    clearToasts();
    EXPECT_TRUE(dragAndDrop(*mime, centreOf(filePane->GetPos())));
    const std::vector<Upload> up = uploads();
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].device, qmsim::kHardwareDeviceId);
    EXPECT_EQ(up[0].destination, L"1");
    EXPECT_EQ(up[0].paths, dropped);
    // The upload's own toast, not the paste's refusal.
    EXPECT_TRUE(sawToast(L"正在上传，请稍候..."));
}

TEST_F(BrowseDropTest, WhatIsNoLocalFileOrFolderIsNeverUploaded)
{
    FileBrowse* filePane = openPrivateSpace();
    ASSERT_NE(filePane, nullptr);
    const POINT at = centreOf(filePane->GetPos());
    std::vector<Upload> up;
    struct Case {
        const char* what;
        std::vector<std::string> uris;
        std::vector<std::wstring> uploaded;  // empty: no upload
    };
    const Case cases[] = {
        {"another computer's file", {"file://otherhost/etc/hostname"}, {}},
        {"a web address", {"https://example.invalid/a.txt"}, {}},
        {"a file that is not there", {fileUri("gone.txt")}, {}},
        {"a device node", {"file:///dev/null"}, {}},
        {"only the real file of a mix",
         {"https://example.invalid/a.txt", fileUri("gone.txt"), fileUri("a b 照片.txt")},
         {path("a b 照片.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QMimeData> mime(uriList(c.uris));
        dragAndDrop(*mime, at);
        if (c.uploaded.empty()) {
            EXPECT_TRUE(uploads().empty());
        } else {
            up = uploads();
            ASSERT_EQ(up.size(), 1u);
            EXPECT_EQ(up[0].destination, L"1");
            EXPECT_EQ(up[0].paths, c.uploaded);
        }
    }
    // Text alone is no file list: the drag is refused throughout.
    QMimeData text;
    text.setText(QString::fromStdString(fileUri("a b 照片.txt")));
    EXPECT_FALSE(dragAndDrop(text, at));
    EXPECT_TRUE(uploads().empty());
}

}  // namespace
}  // namespace browsetest
