// A device row of the save window's destination tree always shows a
// picture: its own when the downloaded file decodes, its kind's (box or
// PC) when the file is no picture (a broken PNG, an error page).
#include "DetailSaveTestSupport.h"

#include "store/DBHelper.h"
#include "peers/SimPicture.h"
#include "platform/ui/UIHost.h"
#include "quillmerecommon/TextConvert.h"
#include "save/NasTreeUI.h"
#include "save/SaveWindow.h"
#include "support/InkBounds.h"
#include "ui/common/CommonImage.h"

#include <QImage>

#include <fstream>

namespace {

TEST(NasTreePicture, EveryDeviceRowShowsAPictureEvenWhenItsOwnDoesNotDecode)
{
    dstest::App();
    DBHelper& db = DBHelper::getInstance();
    if (db.createMainTables()) db.upgradeMainTables();
    SaveWindow* w = SaveWindow::getInstance();
    // The window outlives a test: folders an earlier one opened under the
    // signed-in devices would push these rows below the tree's visible part.
    for (const std::string& id : w->knownDeviceIds) {
        CommonTreeItem* row = nullptr;
        if (w->tree->deviceItems.findValue(id, row) && row->isExpanded()) row->setExpanded(false);
    }
    ::ShowWindow(w->GetHWND(), SW_SHOWNORMAL);
    struct Case {
        const char* id;
        std::string bytes;
        bool own;
    };
    const Case cases[] = {
        {"vkhTreePicBad", std::string("\x89PNG\r\n\x1a\n-hw-", 12), false},
        {"vkpTreePicBad", std::string("\x89PNG\r\n\x1a\n-pc-", 12), false},
        {"vkhTreePicHtml", "<html>502</html>", false},
        {"vkhTreePicGood", qmsim::AvatarPng("-hw-"), true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(db.setDeviceThumbUrl(c.id, std::string("http://127.0.0.1/files/") + c.id + ".png"));
        std::wstring path;
        db.getDeviceThumbnailPath(c.id, path);
        std::ofstream(WideToUtf8(path), std::ios::binary) << c.bytes;
        Json::Value d(Json::objectValue);
        d["faccid"] = c.id;
        d["accountType"] = 100;
        w->addDevice(d);
        CommonTreeItem* row = nullptr;
        ASSERT_TRUE(w->tree->deviceItems.findValue(c.id, row)) << c.id;
        w->tree->updateDeviceState(c.id, true);
        w->GetPaintManager().NeedUpdate();
        w->GetPaintManager().UpdateLayout();
        EXPECT_TRUE(qmtest::drainEvents());
        const QImage shot = w->GetHWND()->widget->grab().toImage();
        const RECT box = row->icon->GetPos();
        ASSERT_GT(box.right - box.left, 0) << c.id;
        // Something is drawn across most of the icon's box.
        const QRgb ground = shot.pixel(box.left - 1 > 0 ? box.left - 1 : box.left, box.top);
        const InkBounds ink = inkBounds(shot, box.left, box.top, box.right, box.bottom, ground, 30);
        EXPECT_FALSE(ink.empty()) << c.id;
        EXPECT_GE(ink.width() * 2, box.right - box.left) << c.id;
        // Which picture: the device's own file, or its kind's.
        const std::wstring shown = row->icon->picture()->GetBkImage();
        const wchar_t* kind = c.id[2] == 'p' ? L"png/vkp.png" : L"png/vkh.png";
        EXPECT_EQ(shown.find(kind) != std::wstring::npos, !c.own) << c.id << " shows " << WideToUtf8(shown);
        EXPECT_EQ(shown.find(path) != std::wstring::npos, c.own) << c.id << " shows " << WideToUtf8(shown);
        if (std::string(c.id) == "vkpTreePicBad") {
            EXPECT_TRUE(shot.save(QString::fromStdString(dstest::ShotPath("tree_device_pictures"))));
        }
    }
    for (const Case& c : cases) w->removeDevice(c.id);
    ::ShowWindow(w->GetHWND(), SW_HIDE);
}

}  // namespace
