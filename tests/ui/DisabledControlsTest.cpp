// A control disabled by any means (its own flag with the owner's disabled
// look, the library's SetEnabled(false) on it, or SetEnabled(false) on a
// container around it) takes no click, key or hover and is drawn disabled;
// enabled again it acts at once. One table over the button kinds.
#include "ToolkitHarness.h"

#include "ui/base/LayoutHelpers.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonMenuUI.h"
#include "ui/common/CommonTableHeader.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/StrongHintUI.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>

namespace {

int g_acts = 0;
void countAct(void*) { ++g_acts; }
std::wstring wideOf(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

struct ButtonKind {
    const char* name;
    // Builds the widget into the holder; returns the widget that is
    // disabled and the control the pointer clicks.
    std::function<std::pair<ButtonBaseUI*, CControlUI*>(CContainerUI* holder)> make;
};

template <class B>
B* sizedIn(CContainerUI* holder, B* b)
{
    b->SetFixedWidth(120);
    b->SetFixedHeight(36);
    holder->Add(b);
    return b;
}

const ButtonKind kKinds[] = {
    {"caption button", [](CContainerUI* h) {
         auto* b = new CommonButton();
         h->Add(b);
         b->setText(L"新建文件夹", 2, "center");
         b->onClick = &countAct;
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
    {"page button", [](CContainerUI* h) {
         auto* b = sizedIn(h, new CommonButton());
         b->style = 1;
         b->setText(L"3", 5, "center");
         b->onClick = &countAct;
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
    {"icon pair button", [](CContainerUI* h) {
         auto* b = sizedIn(h, new CommonButton());
         b->setIcons(L"png/start_2.png", L"png/start_6.png", 20, 20);
         b->onClick = &countAct;
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
    {"main button", [](CContainerUI* h) {
         auto* b = sizedIn(h, new CommonMainButton());
         b->label->SetText(L"立即更新");
         b->onClick = [](CommonMainButton*) { ++g_acts; };
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
    {"second button", [](CContainerUI* h) {
         auto* b = sizedIn(h, new CommonSecondButton());
         b->label->SetText(L"取消");
         b->onClick = &countAct;
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
    {"image button", [](CContainerUI* h) {
         auto* b = sizedIn(h, new CommonIconButton());
         b->normalImage = L"png/delete_4.png";
         b->hoverImage = L"png/delete_6.png";
         b->pressedImage = L"png/delete_8.png";
         b->PaintNormal();
         b->onClick = &countAct;
         b->onMouseEnter = &countAct;
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
    {"close button", [](CContainerUI* h) {
         auto* b = sizedIn(h, new CommonCloseWindowButton());
         b->onClick = &countAct;
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
    {"maximise button", [](CContainerUI* h) {
         auto* b = sizedIn(h, new CommonMaxWindowButton());
         b->onToggle = [](bool, void*) { ++g_acts; };
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
    {"minimise button", [](CContainerUI* h) {
         auto* b = sizedIn(h, new CommonMinWindowButton());
         b->onClick = &countAct;
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
    {"check box", [](CContainerUI* h) {
         auto* b = sizedIn(h, new CommonCheckBox());
         b->setImages(wideOf(e1MakePng("dis_on.png", 36, 36, Qt::green)), wideOf(e1MakePng("dis_off.png", 36, 36, Qt::gray)));
         b->setChecked(false);
         b->onToggle = [](void*, bool) { ++g_acts; };
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
    // The words beside a disabled box click nothing: the box is what is
    // disabled, the words are what the pointer clicks.
    {"check box words", [](CContainerUI* h) {
         auto* row = new CHorizontalLayoutUI();
         row->SetFixedWidth(200);
         h->Add(row);
         auto* b = addCenteredInColumn<CommonCheckBox>(row, 20, 20);
         b->SetFixedWidth(20);
         b->setImages(wideOf(e1MakePng("dis_on.png", 36, 36, Qt::green)), wideOf(e1MakePng("dis_off.png", 36, 36, Qt::gray)));
         b->setChecked(false);
         b->onToggle = [](void*, bool) { ++g_acts; };
         auto* words = new CommonCheckBoxCaption(b);
         words->label->SetText(L"开机自动启动");
         words->SetFixedWidth(150);
         row->Add(words);
         return std::pair<ButtonBaseUI*, CControlUI*>(b, words);
     }},
    {"menu row", [](CContainerUI* h) {
         auto* b = sizedIn(h, new CommonMenuButton());
         b->label->SetText(L"粘贴");
         b->onClick = &countAct;
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
    {"confirm box button", [](CContainerUI* h) {
         auto* b = sizedIn(h, new HintButton());
         b->setContent(L"删除", L"png/delete_4.png", L"png/delete_6.png");
         b->PaintNormal();
         b->onClick = [](HintButton*) { ++g_acts; };
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
    {"sortable column header", [](CContainerUI* h) {
         auto* b = sizedIn(h, new CommonTableHeaderButton());
         b->titleLabel->SetText(L"名称");
         b->sortable = true;
         b->onClick = [](CommonTableHeaderButton*, bool) { ++g_acts; };
         b->onHover = [](CommonTableHeaderButton*, bool) { ++g_acts; };
         return std::pair<ButtonBaseUI*, CControlUI*>(b, b);
     }},
};

enum class Means { OwnFlag, OwnEnabled, ContainerEnabled };
const char* meansName(Means m)
{
    return m == Means::OwnFlag ? "own flag" : m == Means::OwnEnabled ? "SetEnabled on it" : "SetEnabled on its container";
}

struct DisabledScene {
    E1Host<> host{500, 120};
    CHorizontalLayoutUI* holder = new CHorizontalLayoutUI();
    CControlUI* away = new CControlUI();
    ButtonBaseUI* widget = nullptr;
    CControlUI* target = nullptr;
    explicit DisabledScene(const ButtonKind& kind)
    {
        auto* row = new CHorizontalLayoutUI();
        holder->SetFixedWidth(260);
        row->Add(holder);
        row->Add(away);
        host.add(row);
        std::tie(widget, target) = kind.make(holder);
        host.move(host.center(away));
        host.paint();  // the first paint places what depends on the size
    }
    // The widget as it is drawn now.
    QImage look()
    {
        const RECT r = widget->GetPos();
        return host.paint().copy(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    void set(Means means, bool enabled)
    {
        switch (means) {
        case Means::OwnFlag:
            widget->disabled = !enabled;
            if (enabled) widget->PaintNormal();
            else widget->PaintDisabled();
            break;
        case Means::OwnEnabled: widget->SetEnabled(enabled); break;
        case Means::ContainerEnabled: holder->SetEnabled(enabled); break;
        }
    }
};

}  // namespace

TEST(E1DisabledControls, EveryButtonKindDisabledByAnyMeansIgnoresTheMouseAndLooksDisabled)
{
    for (const ButtonKind& kind : kKinds) {
        for (Means means : {Means::OwnFlag, Means::OwnEnabled, Means::ContainerEnabled}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + meansName(means));
            DisabledScene s(kind);
            const QImage normal = s.look();
            g_acts = 0;
            s.set(means, false);
            const QImage disabled = s.look();

            // Hover, press, release and a double click: nothing acts and
            // the look stays the disabled one.
            s.host.move(s.host.center(s.target));
            EXPECT_EQ(s.look(), disabled) << "hover look";
            s.host.press(s.host.center(s.target));
            EXPECT_EQ(s.look(), disabled) << "pressed look";
            s.host.release(s.host.center(s.target));
            s.host.send(WM_LBUTTONDBLCLK, s.host.center(s.target), MK_LBUTTON);
            s.host.release(s.host.center(s.target));
            EXPECT_EQ(s.look(), disabled) << "look after the clicks";
            EXPECT_EQ(g_acts, 0);
            EXPECT_FALSE(s.widget->hovered);
            // Drawn as its owner draws it disabled.
            s.widget->PaintDisabled();
            EXPECT_EQ(s.look(), disabled) << "not drawn disabled";

            // Enabled again away from the pointer it looks normal; a click
            // acts once.
            s.host.move(s.host.center(s.away));
            s.set(means, true);
            EXPECT_EQ(s.look(), normal) << "look once enabled again";
            s.host.click(s.host.center(s.target));
            EXPECT_GE(g_acts, 1);
        }
    }
}

// Enabled again under a resting pointer, a widget is hot at once (no move
// is needed to show it can be clicked), and disabled while hovered it
// drops its hover look at once.
TEST(E1DisabledControls, ToggledUnderTheRestingPointerTheLookFollowsAtOnce)
{
    DisabledScene s(kKinds[3]);  // main button
    auto* main = static_cast<CommonMainButton*>(s.widget);
    s.host.move(s.host.center(main));
    ASSERT_TRUE(main->hovered);
    const DWORD hover = main->GetBkColor();
    main->SetEnabled(false);
    EXPECT_FALSE(main->hovered);
    EXPECT_EQ(main->GetBkColor(), 0xFFEFEFEFu);
    main->SetEnabled(true);
    EXPECT_TRUE(main->hovered);
    EXPECT_EQ(main->GetBkColor(), hover);
}

// The upgrade window's road: the click disables its own button; the same
// release leaves it drawn disabled (not hovered) and a second click does
// nothing.
TEST(E1DisabledControls, AClickThatDisablesItsButtonLeavesItDisabledForTheNextClick)
{
    DisabledScene s(kKinds[3]);
    auto* main = static_cast<CommonMainButton*>(s.widget);
    static int clicks = 0;
    clicks = 0;
    main->onClick = [](CommonMainButton* b) {
        ++clicks;
        b->SetEnabled(false);
        b->label->SetText(L"正在下载...");
    };
    s.host.click(s.host.center(main));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(main->GetBkColor(), 0xFFEFEFEFu);
    EXPECT_EQ(main->GetBkColor2(), 0xFFDCDCDCu);
    s.host.move(s.host.center(s.away));
    s.host.click(s.host.center(main));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(main->GetBkColor(), 0xFFEFEFEFu);
}

// Keys: an edit inside a disabled container takes no focus (so no key
// reaches it), and disabling the container around a focused edit ends
// its editing.
TEST(E1DisabledControls, AnEditInADisabledContainerTakesNoFocusAndLosesIt)
{
    E1Host<> host(400, 120);
    auto* column = new CVerticalLayoutUI();
    host.add(column);
    auto* edit = addCenteredInColumn<CommonEdit>(column, 300, 30);
    host.layout();
    host.click(edit->editor);
    QCoreApplication::processEvents();
    ASSERT_TRUE(edit->editor->IsEditing());

    column->SetEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(edit->editor->IsEditing());
    EXPECT_EQ(host.pm().GetFocus(), nullptr);

    host.click(edit->editor);
    host.pm().SetFocus(edit->editor);
    QCoreApplication::processEvents();
    EXPECT_FALSE(edit->editor->IsEditing());
    EXPECT_EQ(host.pm().GetFocus(), nullptr);

    column->SetEnabled(true);
    host.click(edit->editor);
    QCoreApplication::processEvents();
    EXPECT_TRUE(edit->editor->IsEditing());
}
