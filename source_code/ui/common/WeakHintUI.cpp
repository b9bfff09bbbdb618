/*
 * Builds and drives the two toast bars. Each bar is a horizontal row with a spacer, a centred
 * fixed-width label, a spacer and a close button, sized by DPI index. show() never touches the
 * label itself: it hands the text to the installed poster, and the text appears only when
 * applyToast is called with visible 1. applyToast and onClose change only visibility, colour and
 * text. The two bars are created lazily and never freed.
 */
#include "ui/common/WeakHintUI.h"

#include "platform/ui/UIWin32.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonButton.h"

namespace {
// Shared by every bar. Until setToastPoster installs one, show() posts nothing.
std::atomic<ToastPoster> g_poster{nullptr};
}  // namespace

void WeakHintUI::setToastPoster(ToastPoster poster) { g_poster.store(poster); }

int WeakHintUI::barHeight(int dpiIndex)
{
    // The nine entries line up with DPI indexes 1..9; dpiValueAt picks the one for dpiIndex.
    static const int k[9] = {40, 45, 50, 55, 60, 65, 70, 75, 80};
    return dpiValueAt(k, dpiIndex);
}

int WeakHintUI::labelWidth(int dpiIndex)
{
    static const int k[9] = {500, 500, 550, 600, 650, 700, 750, 800, 850};
    return dpiValueAt(k, dpiIndex);
}

int WeakHintUI::closeButtonSize(int dpiIndex)
{
    static const int k[9] = {24, 26, 28, 30, 32, 34, 36, 38, 40};
    return dpiValueAt(k, dpiIndex);
}

WeakHintUI::WeakHintUI(int which) : m_which(which)
{
    const int dpi = getDpiScaleIndex();
    SetInset(MakeRect(0, 0, 20, 0));
    SetFixedHeight(barHeight(dpi));
    SetBkColor(kInfoColor);
    Add(newSpacer());
    label = new CLabelUI();
    styleLabel(label, 2, 0xFFFFFFFF, "center");
    label->SetFixedWidth(labelWidth(dpi));
    Add(label);
    Add(newSpacer());
    const int c = closeButtonSize(dpi);
    closeButton = addCenteredInColumn<CommonButton>(this, c, c);
    closeButton->style = 2;
    // The icon is drawn 12 pixels smaller than its cell, so it sits inside the button.
    closeButton->setIcons(L"png/close_3.png", L"png/close_3.png", c - 12, c - 12);
    closeButton->onClick = &WeakHintUI::onClose;
    closeButton->onClickContext = this;
    // Hidden until applyToast shows it, so an empty bar takes no visible place.
    SetVisible(false);  // shown by the first toast
}

WeakHintUI* WeakHintUI::getMainInstance()
{
    // The first call creates the bar and later calls return the same object. It is never deleted.
    static WeakHintUI* const bar = new WeakHintUI(1);
    return bar;
}

WeakHintUI* WeakHintUI::getTaskWindowInstance()
{
    static WeakHintUI* const bar = new WeakHintUI(2);
    return bar;
}

WeakHintUI* WeakHintUI::forWhich(int which)
{
    if (which == 1) return getMainInstance();
    if (which == 2) return getTaskWindowInstance();
    return nullptr;
}

std::int32_t WeakHintUI::show(const std::wstring& text, bool isError)
{
    // The look goes with the toast to the UI thread; on the UI thread it
    // changes at once as well.
    if (IsUIThread()) SetBkColor(isError ? kErrorColor : kInfoColor);
    ToastPoster poster = g_poster.load();
    // The return value is the poster's queue id, or 0 when no poster is installed.
    return poster ? poster(m_which, text, isError) : 0;
}

void WeakHintUI::showOn(int which, const std::wstring& text, bool isError)
{
    if (WeakHintUI* bar = forWhich(which)) bar->show(text, isError);
}

void WeakHintUI::applyToast(int which, int visible, const std::wstring& text, bool isError)
{
    WeakHintUI* bar = forWhich(which);
    if (!bar) return;
    // Any value other than 1 hides the bar, and the last text stays in the label for the next
    // showing.
    if (visible == 1) {
        bar->SetBkColor(isError ? kErrorColor : kInfoColor);
        bar->label->SetText(text.c_str());
        bar->label->SetToolTip(text.c_str());
        bar->SetVisible(true);
    } else {
        bar->SetVisible(false);
    }
}

void WeakHintUI::onClose(void* context)
{
    // Only hides the bar. The queued hide job may still arrive later and hide it again.
    static_cast<WeakHintUI*>(context)->SetVisible(false);
}
