// Mouse selection of the multi-select container, seen through the tile
// list: click, Ctrl, rubber band, right press, drag-out and select-all.
#include "ui/common/CommonListUI.h"

#include "HostWindowHarness.h"

#include "platform/ui/UIManager.h"
#include "platform/ui/UIDragDrop.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <set>
#include <vector>

namespace {

int g_unselected = 0;
struct CountingTile : CommonListItem {
    void OnUnselected() override { ++g_unselected; }
};

int g_dragRuns = 0;
std::wstring g_dragName;
// What the stub drop target writes as the file it wants; empty: the drag is
// cancelled.
std::string g_targetUri;
std::string g_targetAnswer;
DWORD stubDrag(HWND, const DragSourceData& data, DWORD)
{
    ++g_dragRuns;
    g_dragName = data.saveName;
    if (g_targetUri.empty()) return DROPEFFECT_NONE;
    g_targetAnswer = AnswerDirectSave(g_targetUri);
    return DROPEFFECT_COPY;
}

struct ListFixture : ::testing::Test {
    std::unique_ptr<E2Host> host;
    CommonListUI* list = nullptr;
    std::vector<CountingTile*> tiles;
    int changes = 0;
    int dragsFinished = 0;
    std::wstring dropFolder;

    void SetUp() override
    {
        host = std::make_unique<E2Host>(602, 402);
        list = new CommonListUI();
        list->setItemSize(100, 120);  // 116 x 136 tiles, 5 to a row in 600 px
        host->add(list);
        for (int i = 0; i < 7; ++i) {
            auto* t = new CountingTile();
            list->addItem(t);
            tiles.push_back(t);
        }
        host->layout();
        list->onSelectionChanged = [](CommonContainer*, void* ctx) { ++static_cast<ListFixture*>(ctx)->changes; };
        list->onSelectionChangedContext = this;
        list->dragOutName = [](CommonContainer*) { return std::wstring(L"第一 项.txt"); };
        list->onDragFinished = [](CommonContainer* c, const std::wstring& folder) {
            auto* self = static_cast<ListFixture*>(static_cast<CommonListUI*>(c)->onSelectionChangedContext);
            ++self->dragsFinished;
            self->dropFolder = folder;
            return true;
        };
        g_dragRuns = 0;
        g_targetUri.clear();
        g_targetAnswer.clear();
        SetDragRunner(&stubDrag);
    }
    void TearDown() override
    {
        SetDragRunner(nullptr);
        host.reset();
    }

    std::set<CommonListItem*> selected() const
    {
        std::set<CommonListItem*> out;
        list->getSelectedItems(out);
        return out;
    }
    std::set<CommonListItem*> set(std::initializer_list<int> idx) const
    {
        std::set<CommonListItem*> out;
        for (int i : idx) out.insert(tiles[i]);
        return out;
    }
    // A point of the list outside every tile: the strip right of the five
    // columns, level with the second row.
    POINT freeSpot() const
    {
        return MakePoint(list->GetPos().right - 5, E2Host::center(tiles[6]).y);
    }
};

}  // namespace

TEST_F(ListFixture, TilesHaveTheContentSizePlusMargins)
{
    EXPECT_EQ(tiles[0]->GetWidth(), 116);
    EXPECT_EQ(tiles[0]->GetHeight(), 136);
    list->setItemSize(50, 50);
    auto* later = new CountingTile();
    list->addItem(later);
    host->layout();
    EXPECT_EQ(later->GetFixedWidth(), 66);
    EXPECT_EQ(tiles[0]->GetFixedWidth(), 116);  // tiles added before keep theirs
}

TEST_F(ListFixture, PlainClickSelectsOneAndFreeSpaceClears)
{
    host->click(tiles[2]);
    EXPECT_EQ(selected(), set({2}));
    EXPECT_EQ(tiles[2]->content->GetBkColor(), 0xFFF7DFC6u);
    EXPECT_EQ(changes, 1);

    host->click(tiles[4]);
    EXPECT_EQ(selected(), set({4}));
    EXPECT_FALSE(tiles[2]->selected);

    host->click(freeSpot());
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(changes, 3);  // the empty selection is reported too
}

// A list the library disabled (itself or a container around it) selects
// nothing, by click or by rubber band; enabled again it selects at once.
TEST_F(ListFixture, ADisabledListSelectsNothing)
{
    list->SetEnabled(false);
    host->click(tiles[2]);
    host->press(freeSpot());
    host->move(E2Host::center(tiles[0]), MK_LBUTTON);
    host->release(E2Host::center(tiles[0]));
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(changes, 0);
    list->SetEnabled(true);
    host->click(tiles[2]);
    EXPECT_EQ(selected(), set({2}));
}

TEST_F(ListFixture, CtrlClickTogglesOnTopOfAPlainClick)
{
    host->click(tiles[0]);
    host->click(tiles[3], MK_CONTROL);
    host->click(tiles[5], MK_CONTROL);
    EXPECT_EQ(selected(), set({0, 3, 5}));
    host->click(tiles[3], MK_CONTROL);
    EXPECT_EQ(selected(), set({0, 5}));
    EXPECT_TRUE(list->hasSelection);

    // With more than one Ctrl-selected, a move neither bands nor drags.
    host->move(host->center(tiles[6]), MK_LBUTTON);
    EXPECT_EQ(selected(), set({0, 5}));
    EXPECT_EQ(g_dragRuns, 0);

    // Ctrl+click on free space leaves the Ctrl selection empty.
    host->click(freeSpot(), MK_CONTROL);
    EXPECT_TRUE(list->ctrlSelection.empty());
    EXPECT_TRUE(selected().empty());
}

TEST_F(ListFixture, RubberBandFollowsThePointerAndGoesOnRelease)
{
    // From the free strip right of the second row up-left to tile 1.
    POINT from = freeSpot();
    POINT to = host->center(tiles[1]);
    host->drag(from, to);
    ASSERT_NE(list->rubberBand, nullptr);
    EXPECT_TRUE(list->rubberBand->IsVisible());
    EXPECT_EQ(list->rubberBand->GetBorderColor(), 0xFFF7B878u);
    EXPECT_EQ(selected(), set({1, 2, 3, 4, 6}));

    // Shrinking the band drops tiles again.
    host->move(host->center(tiles[3]), MK_LBUTTON);
    EXPECT_EQ(selected(), set({3, 4}));
    host->release(host->center(tiles[3]));
    EXPECT_EQ(list->rubberBand, nullptr);
    EXPECT_EQ(selected(), set({3, 4}));
    EXPECT_TRUE(list->hasSelection);

    // A right press on a band member keeps the band selection ...
    host->rightPress(host->center(tiles[4]));
    EXPECT_EQ(selected(), set({3, 4}));
    // ... one outside it selects that tile alone.
    host->rightPress(host->center(tiles[0]));
    EXPECT_EQ(selected(), set({0}));
}

TEST_F(ListFixture, RightPressAfterAPlainClickReselects)
{
    host->click(tiles[1]);
    EXPECT_FALSE(list->hasSelection);
    host->rightPress(host->center(tiles[1]));
    EXPECT_EQ(selected(), set({1}));
    EXPECT_EQ(changes, 2);
}

TEST_F(ListFixture, PressOnSelectedTileDragsOutOrClicks)
{
    POINT lower = host->center(tiles[2]);
    lower.y += 10;  // a band needs height to meet anything
    host->drag(host->center(tiles[0]), lower);
    EXPECT_EQ(selected(), set({0, 1, 2})) << "during";
    host->release(lower);
    ASSERT_EQ(selected(), set({0, 1, 2}));

    // Press on a selected tile and release without moving: only that one.
    host->click(tiles[1]);
    EXPECT_EQ(selected(), set({1}));

    // Press on the selected tile and move: one drag-out offering the owner's
    // name; cancelled, the owner hears nothing.
    host->press(host->center(tiles[1]));
    host->move(host->center(tiles[3]), MK_LBUTTON);
    host->move(host->center(tiles[4]), MK_LBUTTON);
    // (The drag loop takes the button release itself.)
    EXPECT_EQ(g_dragRuns, 1);
    EXPECT_EQ(g_dragName, L"第一 项.txt");
    EXPECT_EQ(dragsFinished, 0);
    EXPECT_EQ(selected(), set({1}));

    // Dropped on a target that names a folder: the owner gets the folder and
    // its answer goes back to the target.
    TempDir folder;
    g_targetUri =
        QUrl::fromLocalFile(QString::fromStdString((folder.path() / "第一 项.txt").string())).toEncoded().toStdString();
    host->press(host->center(tiles[1]));
    host->move(host->center(tiles[3]), MK_LBUTTON);
    EXPECT_EQ(g_dragRuns, 2);
    EXPECT_EQ(dragsFinished, 1);
    EXPECT_EQ(dropFolder, QString::fromStdString(folder.path().string()).toStdWString());
    EXPECT_EQ(g_targetAnswer, "S");
}

TEST_F(ListFixture, SelectAllTakesTilesOutOfView)
{
    for (int i = 0; i < 30; ++i) {
        auto* t = new CountingTile();
        list->addItem(t);
        tiles.push_back(t);
    }
    host->layout();
    list->selectAll();
    EXPECT_EQ(selected().size(), tiles.size());
    EXPECT_TRUE(list->hasSelection);
    EXPECT_EQ(changes, 0);  // no owner callback for select-all
}

TEST_F(ListFixture, RemoveClearAndForeignControls)
{
    list->selectItems({tiles[1], tiles[2]});
    list->removeItem(tiles[1]);
    EXPECT_EQ(selected(), set({2}));
    list->removeItem(tiles[1]);  // no longer a tile of the list: nothing

    CControlUI stranger;
    list->selectItem(&stranger);
    EXPECT_EQ(selected(), set({2}));
    list->selectItem(tiles[3]);
    EXPECT_EQ(selected(), set({3}));

    g_unselected = 0;
    list->clear();
    EXPECT_TRUE(selected().empty());
    EXPECT_TRUE(list->items.empty());
    EXPECT_EQ(g_unselected, 0);  // no hooks
}

TEST_F(ListFixture, DoubleClickSelectsAndReportsWhenAsked)
{
    host->doubleClick(host->center(tiles[2]));
    EXPECT_EQ(selected(), set({2}));
    static CommonListItem* reported = nullptr;
    list->onItemDoubleClick = [](CommonListUI*, CommonListItem* item) { reported = item; };
    host->doubleClick(host->center(tiles[5]));
    EXPECT_EQ(reported, tiles[5]);
    EXPECT_EQ(selected(), set({5}));
}

TEST(MultiSelectContainer, SwitchedOffItPassesNothingOn)
{
    struct Recorder : CContainerUI {
        int events = 0;
        void DoEvent(TEventUI& e) override
        {
            if (e.Type == UIEVENT_BUTTONDOWN || e.Type == UIEVENT_BUTTONUP) ++events;
            CContainerUI::DoEvent(e);
        }
    };
    E2Host host(300, 200);
    auto* outer = new Recorder();
    auto* container = new CommonContainer();
    auto* inner = new CLabelUI();
    container->Add(inner);
    outer->Add(container);
    host.add(outer);
    host.click(host.center(inner));
    EXPECT_EQ(outer->events, 0);
    container->selectionEnabled = true;
    host.click(host.center(inner));
    EXPECT_EQ(outer->events, 2);
}
