// The lazily filled tree: expansion with loading pages, subtree visibility,
// selection and the row hooks.
#include "ui/common/CommonTreeUI.h"

#include "HostWindowHarness.h"

#include "platform/ui/UIList.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonWindowButtons.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records each hook call as "kind name" in the order the tree makes them, so tests compare whole
// sequences. rowSelectedAtContext is set only when the right-press hook runs first in the log and
// finds the current row already selected.
struct RecordingTree : CommonTreeUI {
    std::vector<std::string> log;
    bool rowSelectedAtContext = false;
    void OnItemClick(CommonTreeItem* i) override { log.push_back("click " + name(i)); }
    void OnItemDoubleClick(CommonTreeItem* i) override { log.push_back("double " + name(i)); }
    void OnItemExpand(CommonTreeItem* i) override { log.push_back("expand " + name(i)); }
    void OnItemCollapse(CommonTreeItem* i) override { log.push_back("collapse " + name(i)); }
    void OnRightClick() override
    {
        if (currentItem && currentItem->selected && log.empty())
            rowSelectedAtContext = true;
        log.push_back("context");
    }
    // The wide text is narrowed one character at a time, which keeps the ASCII row names used here
    // intact.
    static std::string name(CommonTreeItem* i)
    {
        std::wstring t;
        i->getText(t);
        return std::string(t.begin(), t.end());
    }
};

// Each test gets a fresh 402 x 702 host with the tree added to it. The tree is not deleted by the
// fixture; TearDown only resets the host.
struct TreeFixture : ::testing::Test {
    std::unique_ptr<E2Host> host;
    RecordingTree* tree = nullptr;

    void SetUp() override
    {
        host = std::make_unique<E2Host>(402, 702);
        tree = new RecordingTree();
        host->add(tree);
    }
    void TearDown() override { host.reset(); }

    // The row is only created with its label here; it joins the tree when it is passed to addRoot
    // or addChild.
    CommonTreeItem* row(const char* text)
    {
        auto* r = new CommonTreeItem();
        r->label->SetText(std::wstring(text, text + strlen(text)).c_str());
        return r;
    }
    // Display order of the visible rows.
    std::string visibleRows()
    {
        // Rows are walked in body order, hidden ones are skipped, and the names are joined by
        // single spaces, e.g. "R A B".
        std::string out;
        for (int i = 0; i < tree->body->GetCount(); ++i) {
            auto* r = static_cast<CommonTreeItem*>(tree->body->GetItemAt(i));
            if (!r->IsVisible())
                continue;
            if (!out.empty())
                out += ' ';
            out += RecordingTree::name(r);
        }
        return out;
    }
    bool spinning(CommonTreeItem* r) { return r->showsSpinner(); }
};

}  // namespace

TEST_F(TreeFixture, LazyExpansionInPagesKeepsSubtreesTogether)
{
    CommonTreeItem* root = row("R");
    tree->addRoot(root);
    EXPECT_EQ(root->GetFixedHeight(), 52);

    // Opening a row with no known children shows the spinner in place of the arrow, and the expand
    // hook fires once.
    root->setExpanded(true);
    EXPECT_TRUE(spinning(root));
    EXPECT_FALSE(root->expander->IsVisible());
    EXPECT_EQ(tree->log, (std::vector<std::string>{"expand R"}));

    // First page of children.
    CommonTreeItem *a = row("A"), *b = row("B");
    tree->addChild(root, a, false);
    tree->addChild(root, b, false);
    // Ending the page removes the spinner and brings the arrow back while the row stays open.
    root->onChildrenLoaded();
    EXPECT_FALSE(spinning(root));
    EXPECT_TRUE(root->expander->IsVisible());
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(a->GetFixedHeight(), 42);
    EXPECT_EQ(a->GetMinWidth(), 210);

    // B is opened before the second page of R arrives.
    b->setExpanded(true);
    tree->addChild(b, row("B1"), true);
    tree->addChild(b, row("B2"), true);
    b->onChildrenLoaded();
    // C arrives after B's own children, yet it is shown after B2, so each subtree stays in one
    // block.
    tree->addChild(root, row("C"), false);
    root->onChildrenLoaded();
    EXPECT_EQ(visibleRows(), "R A B B1 B2 C");

    // Collapsing hides the whole subtree; expanding restores inner state.
    root->setExpanded(false);
    EXPECT_EQ(visibleRows(), "R");
    root->setExpanded(true);
    EXPECT_FALSE(spinning(root));  // children known: no spinner
    EXPECT_EQ(visibleRows(), "R A B B1 B2 C");
    // B is closed while R is open, so when R opens again B's children stay hidden.
    b->setExpanded(false);
    root->setExpanded(false);
    root->setExpanded(true);
    EXPECT_EQ(visibleRows(), "R A B C");
    EXPECT_EQ(tree->log, (std::vector<std::string>{"expand R", "expand B", "collapse R", "expand R", "collapse B",
                                                    "collapse R", "expand R"}));
}

TEST_F(TreeFixture, ChildrenOfHiddenOrCollapsedParentsStayHidden)
{
    CommonTreeItem *root = row("R"), *a = row("A");
    tree->addRoot(root);
    tree->addChild(root, a, false);  // R collapsed
    EXPECT_EQ(visibleRows(), "R");
    root->setExpanded(true);
    EXPECT_EQ(visibleRows(), "R A");

    a->setExpanded(true);
    tree->addChild(a, row("A1"), true);
    root->setExpanded(false);
    // A late page for A, whose parent is now collapsed.
    tree->addChild(a, row("A2"), true);
    EXPECT_EQ(visibleRows(), "R");
    root->setExpanded(true);
    EXPECT_EQ(visibleRows(), "R A A1 A2");
}

TEST_F(TreeFixture, EmptyOrFailedLoadsCollapse)
{
    CommonTreeItem *r1 = row("R1"), *r2 = row("R2");
    tree->addRoot(r1);
    tree->addRoot(r2);
    r1->setExpanded(true);
    // An empty page leaves a placeholder and closes the row with no arrow. A failed listing, as
    // with R2 below, also closes the row but keeps its arrow and logs a collapse.
    r1->onChildrenLoaded();  // nothing there
    EXPECT_TRUE(r1->showsPlaceholder());
    EXPECT_FALSE(r1->expander->IsVisible());
    EXPECT_FALSE(spinning(r1));
    EXPECT_FALSE(r1->isExpanded());

    r2->setExpanded(true);
    tree->collapseIfEmpty(r2);  // the listing failed
    EXPECT_FALSE(r2->isExpanded());
    EXPECT_TRUE(r2->expander->IsVisible());
    EXPECT_FALSE(spinning(r2));
    EXPECT_EQ(tree->log.back(), "collapse R2");
}

// The arrow is pressed, not the row: it opens and closes the row (its
// picture turning with it), and the row is selected as by any press on it.
TEST_F(TreeFixture, ArrowPressOpensAndClosesTheRow)
{
    CommonTreeItem *root = row("R"), *a = row("A");
    tree->addRoot(root);
    tree->addChild(root, a, false);
    host->paint();
    const std::wstring closed = root->expander->GetBkImage();
    host->click(root->expander);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_NE(std::wstring(root->expander->GetBkImage()), closed);
    host->paint();
    EXPECT_EQ(visibleRows(), "R A");
    host->click(root->expander);
    EXPECT_FALSE(root->isExpanded());
    EXPECT_EQ(std::wstring(root->expander->GetBkImage()), closed);
    EXPECT_EQ(visibleRows(), "R");
    // On each press the expand or collapse hook comes before the click hook, and the row becomes
    // current.
    EXPECT_EQ(tree->log, (std::vector<std::string>{"expand R", "click R", "collapse R", "click R"}));
    EXPECT_EQ(tree->currentItem, root);
}

TEST_F(TreeFixture, IgnoresUnknownParentsAndDuplicates)
{
    CommonTreeItem *root = row("R"), *a = row("A");
    tree->addRoot(root);
    // The second addRoot and the second addChild of A change nothing, and a child of a row outside
    // the tree is not taken. The body then holds only R and A. The tree never took the stranger,
    // so the test deletes it.
    tree->addRoot(root);
    auto* stranger = row("X");
    tree->addChild(stranger, a, false);
    EXPECT_EQ(tree->items.count(a), 0u);
    tree->addChild(root, a, false);
    tree->addChild(root, a, false);
    EXPECT_EQ(tree->items[root].children.size(), 1u);
    EXPECT_EQ(tree->body->GetCount(), 2);
    delete stranger;
}

TEST_F(TreeFixture, SingleSelectionAndRightPress)
{
    CommonTreeItem *r1 = row("R1"), *r2 = row("R2");
    tree->addRoot(r1);
    tree->addRoot(r2);
    host->paint();
    host->click(r1);
    host->click(r2);
    EXPECT_FALSE(r1->selected);
    EXPECT_TRUE(r2->selected);
    EXPECT_EQ(tree->currentItem, r2);
    EXPECT_EQ(tree->log, (std::vector<std::string>{"click R1", "click R2"}));

    tree->log.clear();
    // The right press selects R1 and clears R2 before the context hook runs, so the hook finds R1
    // selected with an empty log.
    host->rightPress(E2Host::center(r1));
    EXPECT_TRUE(tree->rowSelectedAtContext);
    EXPECT_EQ(tree->currentItem, r1);
    EXPECT_FALSE(r2->selected);
}

TEST_F(TreeFixture, DoubleClickTogglesOnlyRowsWithExpander)
{
    CommonTreeItem *root = row("R"), *leaf = row("L");
    tree->addRoot(root);
    root->setExpanded(true);
    tree->addChild(root, leaf, true);
    root->onChildrenLoaded();
    host->paint();
    tree->log.clear();
    // A leaf double-click yields two plain clicks and no double hook. A row with an arrow is
    // toggled between its two clicks.
    host->doubleClick(E2Host::center(leaf));
    EXPECT_EQ(tree->log, (std::vector<std::string>{"click L", "click L"}));
    tree->log.clear();
    host->doubleClick(E2Host::center(root));
    EXPECT_EQ(tree->log, (std::vector<std::string>{"click R", "collapse R", "double R", "click R"}));
    EXPECT_FALSE(root->isExpanded());
}

TEST_F(TreeFixture, RemovedRowsCanBeAddedAgain)
{
    CommonTreeItem *root = row("R"), *a = row("A");
    tree->addRoot(root);
    root->setExpanded(true);
    tree->addChild(root, a, false);
    a->setExpanded(true);
    tree->addChild(a, row("A1"), true);
    tree->setCurrentItem(a);
    a->select();

    std::list<CommonTreeItem*> removed;
    // A and A1 are removed, the current row is cleared, and R shows its placeholder, leaving only
    // R in the body.
    tree->removeDescendants(removed, root);
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(tree->currentItem, nullptr);  // the removed current row is forgotten
    EXPECT_TRUE(root->showsPlaceholder());
    EXPECT_EQ(tree->body->GetCount(), 1);

    CommonTreeItem* again = row("A");
    tree->addChild(root, again, false);
    EXPECT_EQ(tree->items.count(again), 1u);
    tree->setCurrentItem(again);  // must not touch the destroyed row
    tree->removeItem(again);
    EXPECT_FALSE(tree->hasChildren(root));
    // Once the last root is removed, both the item map and the body are empty.
    tree->removeItem(root);
    EXPECT_TRUE(tree->items.empty());
    EXPECT_EQ(tree->body->GetCount(), 0);
}

namespace {

void collectPlaces(CControlUI* c, std::vector<RECT>& out)
{
    // Walks depth first and records each visible control's place before its children's. A hidden
    // control's whole subtree is skipped. Only controls that answer the "Container" interface are
    // descended into.
    if (!c->IsVisible())
        return;
    out.push_back(c->GetPos());
    if (auto* box = static_cast<CContainerUI*>(c->GetInterface(L"Container")))
        for (CControlUI* child : box->GetChildren())
            collectPlaces(child, out);
}

}  // namespace

// Pages of subfolders laid out as they arrive (only the new rows are
// placed), then folders opened and closed above them: every row sits where
// a full layout puts it.
TEST_F(TreeFixture, PagedChildrenAndExpansionPlaceRowsAsAFullLayout)
{
    CommonTreeItem *root = row("R"), *a = row("A"), *b = row("B");
    tree->addRoot(root);
    root->setExpanded(true);
    tree->addChild(root, a, false);
    tree->addChild(root, b, false);
    root->onChildrenLoaded();
    a->setExpanded(true);
    for (const char* name : {"A1", "A2", "A3"})
        tree->addChild(a, row(name), true);
    a->onChildrenLoaded();
    b->setExpanded(true);
    host->paint();

    // The places after the window's own update are collected first, and only then is a full layout
    // forced. Doing it the other way round would let the full layout hide a misplaced row.
    auto settledAsFull = [&](const std::string& step) {
        std::vector<RECT> settled, full;
        host->pm().UpdateLayout();  // what the window runs before it paints
        collectPlaces(tree, settled);
        host->layout();
        collectPlaces(tree, full);
        EXPECT_EQ(settled, full) << step;
    };
    // Four pages of 30 rows each add B0 to B119 under the open B.
    for (int page = 0; page < 4; ++page) {
        for (int k = 0; k < 30; ++k)
            tree->addChild(b, row(("B" + std::to_string(page * 30 + k)).c_str()), true);
        b->onChildrenLoaded();
        settledAsFull("page " + std::to_string(page));
    }
    // The body is scrolled down, so the later changes happen with rows above the visible part.
    tree->body->SetScrollPos(MakeSize(0, 900));
    settledAsFull("scrolled");
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"A closed", [&] { a->setExpanded(false); }},
        {"page while A closed",
         [&] {
             for (int k = 0; k < 5; ++k)
                 tree->addChild(b, row("late"), true);
         }},
        {"A opened", [&] { a->setExpanded(true); }},
        {"page into A, above B",
         [&] {
             for (int k = 0; k < 5; ++k)
                 tree->addChild(a, row("A+"), true);
         }},
        {"B closed", [&] { b->setExpanded(false); }},
        {"R closed", [&] { root->setExpanded(false); }},
        {"R opened", [&] { root->setExpanded(true); }},
        {"B opened", [&] { b->setExpanded(true); }},
    };
    for (const auto& [what, step] : steps) {
        step();
        settledAsFull(what);
    }
    // R, A, B, A1 to A3, the five A+ rows, the 120 paged rows and the five late rows make 136.
    EXPECT_EQ(tree->body->GetCount(), 1 + 2 + 3 + 5 + 120 + 5);
    EXPECT_EQ(tree->body->GetItemIndex(b), 1 + 1 + 3 + 5);  // R, A, its first and later children, then B
}
