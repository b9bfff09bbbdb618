// CAniButtonUI: a frame-by-frame animated image (the loading spinner), and
// its factory createLoadingAnimation. The frames lie side by side in one
// image, 1 px apart. A looping animation cycles from Init on and ignores the
// mouse; otherwise it plays forward on hover and back on leave.
#pragma once

#include "platform/ui/UIControls.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The frame descriptions of an animation, shared by every animation made
// from the same description (a tree has a spinner on every row).
class AnimFrames {
public:
    std::size_t size() const { return m_frames ? m_frames->size() : 0; }
    bool empty() const { return size() == 0; }
    const std::wstring& operator[](std::size_t i) const { return (*m_frames)[i]; }
    void clear() { m_frames.reset(); }
    void share(std::shared_ptr<const std::vector<std::wstring>> frames) { m_frames = std::move(frames); }

private:
    std::shared_ptr<const std::vector<std::wstring>> m_frames;
};

class CAniButtonUI : public CButtonUI {
public:
    CAniButtonUI();
    ~CAniButtonUI() override;

    static constexpr UINT kTimerId = 11;

    bool hovered = false;
    bool loop = false;
    bool mouseLeaveAnimation = true;
    int interval = 60;
    int currentFrame = 0;
    AnimFrames frames;

    // A looping animation runs its timer while it is drawn, never while
    // hidden: a tree has a spinner on every row, and a spinner inside a
    // hidden part or a hidden window is not drawn. A tick that finds the
    // frame before it was not drawn stops the timer; the next time the
    // spinner is drawn starts it again.
    void Init() override;
    void SetVisible(bool visible = true) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint) override;
    // The timer runs (a looping animation that is being drawn).
    bool IsTicking() const;
    // "animimage": the list of key='value' pairs (file/res, restype, width,
    // height, frame, dest, interval, loop, mouseleaveani).
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

private:
    void showFrame(int index);
    void parseAnimImage(const std::wstring& value);
    void startTimer();

    bool drawnSinceTick_ = false;  // drawn since the last tick of a looping animation
    bool waitingForPaint_ = false; // its timer stopped until it is drawn again
};

// A looping spinner of the strip file: 22 frames of 95 x 97, every 100 ms.
CAniButtonUI* createLoadingAnimation(const std::wstring& file);
