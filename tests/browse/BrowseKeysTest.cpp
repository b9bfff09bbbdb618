// Enter and Delete on the live browse views against the simulated devices:
// Enter opens a label as a double click does (the root view gives way to
// the panes, the stored sort, the searches cleared); Delete at a device's
// root asks nothing and the drive or label stays.
#include "BrowseTestSupport.h"

#include "browse/BrowseSettings.h"
#include "engine/DeviceConnection.h"
#include "navigator/NavigatorUI.h"
#include "platform/ui/UIDefs.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/StrongHintUI.h"

namespace browsetest {
namespace {

std::wstring nameOfId(BrowseView* view, const std::wstring& id)
{
    auto it = view->items.find(id);
    return it == view->items.end() ? std::wstring() : Utf8ToWide(it->second["name"].asString());
}

bool navigatorAtLabel(const std::string& label)
{
    return shelltest::WaitFor([&] { return NavigatorUI::getInstance()->getCurrentLocation().label_id == label; },
                              60000);
}

class BrowseKeysTest : public BrowseDeviceTest {};

TEST_F(BrowseKeysTest, EnterOpensALabelAsADoubleClickDoes)
{
    openDevice(qmsim::kHardwareDeviceId);
    if (HasFatalFailure()) return;
    MainWindow* main = MainWindow::getInstance();
    SingleBrowse* root = SingleBrowse::getInstance();
    LabelBrowse* labels = LabelBrowse::getInstance();
    FileBrowse* files = FileBrowse::getInstance();

    // At the root the root view gives way to the two panes.
    const std::wstring shared = nameOfId(root, L"2");
    ASSERT_TRUE(selectByName(root, shared));
    main->OnKey(VK_RETURN, false, false, false);
    ASSERT_TRUE(navigatorAtLabel("2"));
    EXPECT_TRUE(main->labelFilePanel->IsVisible());
    EXPECT_FALSE(root->IsVisible());
    ASSERT_TRUE(waitSettled(labels));
    ASSERT_TRUE(waitSettled(files));

    // One level down: the file pane's stored sort is used and an old
    // search is gone.
    setFileViewSort(0, true);
    files->searchBox->edit->setText(L"file_01", L"left");
    ASSERT_TRUE(selectByName(labels, L"bulk"));
    main->OnKey(VK_RETURN, false, false, false);
    const std::wstring bulk = idOfName(labels, L"bulk");
    ASSERT_TRUE(navigatorAtLabel(WideToUtf8(bulk)));
    ASSERT_TRUE(shelltest::WaitFor([&] { return files->items.size() == 100u; }, 60000));
    ASSERT_TRUE(waitSettled(files));
    EXPECT_EQ(std::wstring(files->searchBox->edit->GetText()), L"");
    EXPECT_EQ(tileNames(files).front(), L"file_000.txt");
    setFileViewSort(0, false);
}

TEST_F(BrowseKeysTest, DeleteAtADeviceRootAsksNothingAndKeepsTheItem)
{
    struct Case {
        const char* device;
        const wchar_t* id;  // a label id or a drive
    };
    const Case cases[] = {{qmsim::kHardwareDeviceId, L"1"}, {qmsim::kPcDeviceId, L"D:\\"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        openDevice(c.device);
        if (HasFatalFailure()) return;
        SingleBrowse* root = SingleBrowse::getInstance();
        ASSERT_TRUE(selectByName(root, nameOfId(root, c.id)));
        MainWindow::getInstance()->OnKey(VK_DELETE, false, false, false);
        EXPECT_EQ(StrongHintUI::getInstance()->kind, 0);
        if (StrongHintUI::getInstance()->kind != 0) {
            StrongHintUI::onCancel(nullptr);
            ASSERT_TRUE(shelltest::WaitFor([] { return StrongHintUI::getInstance()->kind == 0; }, 20000));
        }
        root->refresh();
        ASSERT_TRUE(waitSettled(root));
        EXPECT_TRUE(root->items.count(c.id));
    }
}

}  // namespace
}  // namespace browsetest
