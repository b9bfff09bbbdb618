// The direct-save drop of a drag out (XdndDirectSave0): which URIs a drop
// target may name (a local folder that exists, nothing else), the file name
// the drag offers, and the answer a drag gives: "S" once its owner took the
// folder, "F" for everything else, never a second hand-over.
#include "UiTestSupport.h"
#include "platform/ui/UIDirectSave.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;

std::string FileUri(const fs::path& p)
{
    return QUrl::fromLocalFile(QString::fromStdString(p.string())).toEncoded().toStdString();
}

TEST(DirectSave, OnlyALocalFolderThatExistsIsTakenFromTheTargetsUri)
{
    TempDir tmp;
    const fs::path spaced = tmp.path() / "下载 目录 ü";
    fs::create_directories(spaced);
    fs::create_directories(tmp.path() / "x#y");
    std::ofstream(tmp.path() / "plain.txt") << "x";
    const std::string root = tmp.path().string();
    struct Case {
        const char* what;
        std::string uri;
        std::string folder;  // empty: refused
    };
    const Case cases[] = {
        {"percent-encoded folder and name", FileUri(spaced / "报告 1.txt"), spaced.string()},
        {"plain UTF-8 as some targets write it", "file://" + spaced.string() + "/报告 1.txt", spaced.string()},
        {"localhost", "file://localhost" + FileUri(tmp.path() / "a").substr(7), root},
        {"dot segments resolved", FileUri(tmp.path()) + "/x%23y/../x%23y/name", root + "/x#y"},
        {"trailing line end", FileUri(spaced / "a.txt") + "\r\n", spaced.string()},
        {"the root folder", "file:///name", "/"},
        {"another computer", "file://otherhost" + FileUri(spaced / "a.txt").substr(7), ""},
        {"a web address", "https://example.invalid" + FileUri(spaced / "a.txt").substr(7), ""},
        {"a network share", "smb://server/share/a.txt", ""},
        {"a folder that is not there", FileUri(tmp.path() / "gone" / "a.txt"), ""},
        {"a file in place of the folder", FileUri(tmp.path() / "plain.txt" / "a.txt"), ""},
        {"a NUL in the path", FileUri(tmp.path()) + "%00/a.txt", ""},
        {"an unencoded # cuts the path", "file://" + root + "/x#y/a.txt", ""},
        {"a query", FileUri(spaced / "a.txt") + "?x=1", ""},
        {"a relative path", "下载/a.txt", ""},
        {"nothing written", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring folder = L"unchanged";
        const bool taken = directsave::TargetFolder(QByteArray::fromStdString(c.uri), folder);
        EXPECT_EQ(taken, !c.folder.empty()) << c.uri;
        if (taken) EXPECT_EQ(folder, QString::fromStdString(c.folder).toStdWString());
        else EXPECT_EQ(folder, L"unchanged");
    }
}

TEST(DirectSave, TheOfferedNameIsOnePathSegment)
{
    struct Case {
        std::wstring name;
        const char* offered;
    };
    const Case cases[] = {
        {L"年度 报告 ü.txt", "年度 报告 ü.txt"},
        {L"a/b", "a_b"},
        {L"../../etc/passwd", ".._.._etc_passwd"},
        {std::wstring(L"a\0b", 3), "a_b"},
        {L"..", "download"},
        {L".", "download"},
        {L"", "download"},
    };
    for (const Case& c : cases) EXPECT_EQ(directsave::OfferedName(c.name), QByteArray(c.offered));
}

struct Owner {
    std::vector<std::wstring> folders;
    bool take = true;
    static bool onFolder(const std::wstring& folder, void* self)
    {
        auto* o = static_cast<Owner*>(self);
        o->folders.push_back(folder);
        return o->take;
    }
};

// Starts a drag through the replaceable runner (which does nothing, as a
// drag whose target has not asked yet); the drag's number.
quint64 StartDrag(Owner& owner, HWND source)
{
    SetDragRunner([](HWND, const DragSourceData&, DWORD) -> DWORD { return DROPEFFECT_COPY; });
    DragSourceData data;
    data.saveName = L"a.txt";
    data.onSaveFolder = &Owner::onFolder;
    data.saveOwner = &owner;
    DoDragDrop(source, data, DROPEFFECT_COPY);
    SetDragRunner(nullptr);
    return directsave::Current();
}

TEST(DirectSave, ADragAnswersItsTargetOnceAndOnlyWhileItIsTheLast)
{
    uitest::TestWindow w;
    HWND h = w.Open();
    TempDir tmp;
    const std::string good = FileUri(tmp.path() / "a.txt");
    const std::wstring folder = QString::fromStdString(tmp.path().string()).toStdWString();

    // Taken: the folder goes to the owner once, a repeated request gets the
    // same answer and hands nothing again.
    Owner owner;
    const quint64 first = StartDrag(owner, h);
    EXPECT_EQ(AnswerDirectSave(good), "S");
    EXPECT_EQ(AnswerDirectSave(good), "S");
    EXPECT_EQ(owner.folders, std::vector<std::wstring>{folder});

    // A refused URI: "F", and the owner hears nothing, also when the target
    // asks again with a good one.
    owner.folders.clear();
    StartDrag(owner, h);
    EXPECT_EQ(AnswerDirectSave("https://example.invalid/a.txt"), "F");
    EXPECT_EQ(AnswerDirectSave(good), "F");
    EXPECT_TRUE(owner.folders.empty());

    // The owner declines.
    owner.take = false;
    StartDrag(owner, h);
    EXPECT_EQ(AnswerDirectSave(good), "F");
    EXPECT_EQ(owner.folders.size(), 1u);
    owner.take = true;

    // An older drag's late target, a drag past its answer window and a drag
    // whose owner went away are refused without a call.
    owner.folders.clear();
    const quint64 closed = StartDrag(owner, h);
    EXPECT_EQ(directsave::Answer(first, QByteArray::fromStdString(good)), "F");
    directsave::Close(closed);
    EXPECT_EQ(AnswerDirectSave(good), "F");
    StartDrag(owner, h);
    ForgetDragOwner(&owner);
    EXPECT_EQ(AnswerDirectSave(good), "F");
    EXPECT_TRUE(owner.folders.empty());
    DestroyWindow(h);
}

TEST(DirectSave, TheDragOffersTheProtocolAloneAndAnswersNothingWithoutAnX11Target)
{
    Owner owner;
    uitest::TestWindow w;
    HWND h = w.Open();
    const quint64 drag = StartDrag(owner, h);
    std::unique_ptr<QMimeData> mime(directsave::NewMimeData(drag));
    EXPECT_EQ(mime->formats(), QStringList{QStringLiteral("XdndDirectSave0")});
    EXPECT_FALSE(mime->hasUrls());
    EXPECT_FALSE(mime->hasText());
    // Offscreen no target wrote a URI: the request is refused.
    EXPECT_EQ(mime->data(QStringLiteral("XdndDirectSave0")), QByteArray("F"));
    EXPECT_TRUE(mime->data(QStringLiteral("text/uri-list")).isEmpty());
    EXPECT_TRUE(owner.folders.empty());
    DestroyWindow(h);
}

}  // namespace
