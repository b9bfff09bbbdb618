// WeakHintUI: the toast bar (green information, orange errors) of the main
// window (which 1) and of the transfer-list window (which 2). show() hands
// the text and its look to the toast poster, which the shell sets: it posts
// a toast job on the bar's coalescing queue, and the engine's toast worker
// sends it back at once (applyToast shows the text in its look) and, unless
// a newer toast came in, again three seconds later to hide the bar. show()
// may be called from any thread: the bar itself is changed only on the UI
// thread. The look travels with each toast, so a toast never shows in the
// look of another.
#pragma once

#include "platform/ui/UIContainer.h"
#include "platform/ui/UIControls.h"

#include <atomic>
#include <cstdint>
#include <string>

class CommonButton;

// Queues a toast for bar `which`; returns the id of the queue it went to.
using ToastPoster = std::int32_t (*)(int which, const std::wstring& text, bool isError);

class WeakHintUI : public CHorizontalLayoutUI {
public:
    static constexpr DWORD kInfoColor = 0xFF22C05E;
    static constexpr DWORD kErrorColor = 0xFFF4883A;

    static WeakHintUI* getMainInstance();
    static WeakHintUI* getTaskWindowInstance();
    // The bar addressed by `which` (null for any other number).
    static WeakHintUI* forWhich(int which);

    // Shows text on this bar; returns the queue id the job was posted on
    // (0 without a poster: nothing is shown).
    std::int32_t show(const std::wstring& text, bool isError);
    // The poster every bar's show() hands its text to.
    static void setToastPoster(ToastPoster poster);
    // show() on bar `which` (the engine's toast slot).
    static void showOn(int which, const std::wstring& text, bool isError);
    // The UI-thread side of a delivered toast job (the dispatcher calls it):
    // visible 1 colours the bar (error: the failure look), sets text and
    // tooltip and shows it; visible 0 hides it and keeps the text.
    static void applyToast(int which, int visible, const std::wstring& text, bool isError);

    // 1 main window's bar, 2 transfer list's, 0 any other.
    int which() const { return m_which; }
    CLabelUI* label = nullptr;
    CommonButton* closeButton = nullptr;

    // Sizes by DPI index 1..9.
    static int barHeight(int dpiIndex);
    static int labelWidth(int dpiIndex);
    static int closeButtonSize(int dpiIndex);

    explicit WeakHintUI(int which = 0);

private:
    static void onClose(void* context);

    int m_which = 0;
};
