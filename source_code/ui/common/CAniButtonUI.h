// CAniButtonUI: a frame-by-frame animated image (the loading spinner), and
// its factory createLoadingAnimation. The frames lie side by side in one
// image, 1 px apart. A looping animation cycles from Init on and ignores the
// mouse; otherwise it plays forward on hover and back on leave.
#pragma once

#include "platform/ui/UIControls.h"

#include <string>
#include <vector>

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
    std::vector<std::wstring> frames;

    // A looping animation runs its timer while it is shown (set visible),
    // not while hidden: a tree has a spinner on every row.
    void Init() override;
    void SetVisible(bool visible = true) override;
    void DoEvent(TEventUI& event) override;
    // "animimage": the list of key='value' pairs (file/res, restype, width,
    // height, frame, dest, interval, loop, mouseleaveani).
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

private:
    void showFrame(int index);
    void parseAnimImage(const std::wstring& value);
};

// A looping spinner of the strip file: 22 frames of 95 x 97, every 100 ms.
CAniButtonUI* createLoadingAnimation(const std::wstring& file);
