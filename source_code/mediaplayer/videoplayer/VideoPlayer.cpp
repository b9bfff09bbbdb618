// The player window: layout, reset for a new item, bars over a video and
// the window commands. The playback itself is in VideoPlayerPlayback.cpp.
#include "engine/FileServiceRoutes.h"
#include "mediaplayer/videoplayer/PlayerFamily.h"
#include "mediaplayer/videoplayer/VideoPlayer.h"

#include "engine/ProcessHelper.h"
#include "results/TaskIds.h"
#include "mediaplayer/videoplayer/MediaPlayerWindow.h"
#include "mediaplayer/videoplayer/PlayerProgress.h"
#include "platform/ui/UIWin32.h"
#include "quillmerecommon/TimeFormat.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonWindowButtons.h"
#include "ui/common/WindowTitleBar.h"

#include <algorithm>

// Starts at 1 and is replaced in the constructor before any size is read; sizes() reads it on
// every call.
int VideoPlayer::dpiIndex = 1;

namespace {

// Pixel measures of the window and its controls for one DPI step.
struct Sizes {
    int width, topBar, button, titleHeight, titleMaxWidth, timeRow, seek, stepColumn, stepHeight, iconW, iconH, box;
};
// Nine DPI steps, one row each, picked by dpiIndex; at index 1 the window opens at 1200 wide and
// 780 high (width minus 420).
constexpr Sizes kSizes[9] = {
    {1100, 60, 40, 30, 220, 22, 30, 56, 46, 36, 20, 37},  {1200, 70, 50, 35, 250, 24, 32, 60, 50, 40, 24, 40},
    {1300, 80, 60, 40, 300, 26, 34, 64, 54, 44, 28, 43},  {1400, 90, 70, 45, 350, 28, 36, 68, 58, 48, 32, 47},
    {1500, 100, 80, 50, 400, 30, 38, 72, 62, 52, 36, 50}, {1600, 110, 90, 55, 450, 32, 40, 76, 66, 56, 40, 53},
    {1700, 120, 100, 60, 500, 34, 42, 80, 70, 60, 44, 56}, {1800, 130, 110, 65, 550, 36, 44, 84, 74, 64, 48, 59},
    {1900, 140, 120, 70, 600, 38, 46, 88, 78, 68, 52, 62},
};

const Sizes& sizes() { return dpiValueAt(kSizes, VideoPlayer::dpiIndex); }

// Atomic so that existingInstance can read it from any thread; it stays null until the constructor
// has returned.
std::atomic<VideoPlayer*> g_player{nullptr};

void setTimeLabel(CLabelUI* label, int seconds)
{
    // The label is refitted after each change because a formatted duration can change length, for
    // instance when hours appear.
    label->SetText(FormatDuration(seconds).c_str());
    fitLabelWidth(label);
}

}  // namespace

VideoPlayer* VideoPlayer::getInstance()
{
    // A function-local static is made once, even under concurrent first calls; the window is
    // stored in g_player only after construction, so existingInstance returns null while the
    // constructor runs.
    static VideoPlayer* window = [] {
        auto* made = new VideoPlayer();
        g_player.store(made);
        return made;
    }();
    return window;
}

VideoPlayer* VideoPlayer::existingInstance() { return g_player.load(); }

VideoPlayer::VideoPlayer()
{
    // Must come first: every sizes() call below reads the row this index picks.
    dpiIndex = getDpiScaleIndex();
    const Sizes& s = sizes();
    create(windowText(), true, nullptr);
    m_hwnd = GetHWND();
    SetIcon(101);
    resizeAndCenter(s.width, s.width - 420);
    m_pm.SetMinInfo(800, 600);
    auto* layout = static_cast<CContainerUI*>(m_pm.FindControl(L"layout"));
    // Without the layout control no widget is built and every widget pointer stays null.
    if (!layout) return;
    layout->SetBkColor(0xFF000000);
    layout->SetBorderSize(0);
    buildTopBar(layout);
    buildVideoArea(layout);
    buildControlPanel(layout);
}

VideoPlayer::~VideoPlayer()
{
    releasePlayer();
    waitPlayersReleased(10000);
}

void VideoPlayer::buildTopBar(CContainerUI* layout)
{
    const Sizes& s = sizes();
    topBar = new CHorizontalLayoutUI();
    topBar->SetFixedHeight(s.topBar);
    topBar->SetInset(MakeRect(20, 14, 20, 0));
    topBar->SetBkColor(0xFF000000);
    layout->Add(topBar);
    // The whole top bar serves as the caption area, and the title and the three buttons are listed
    // in nonCaptionControls apart from it.
    captionControl = topBar;
    titleLabel = new CLabelUI();
    styleLabel(titleLabel, 6, 0xFFFFFFFF, "left");
    titleLabel->SetMaxWidth(s.titleMaxWidth);
    titleLabel->SetFixedHeight(s.titleHeight);
    topBar->Add(titleLabel);
    nonCaptionControls.insert(titleLabel);
    topBar->Add(newSpacer());
    auto* minButton = new CommonMinWindowButton(1);
    auto* maxButton = new CommonMaxWindowButton(1);
    auto* closeButton = new CommonCloseWindowButton(1);
    // The casts give the initializer list a single element type so the loop can give the three
    // buttons the same size.
    for (ButtonBaseUI* b : {static_cast<ButtonBaseUI*>(minButton), static_cast<ButtonBaseUI*>(maxButton),
                            static_cast<ButtonBaseUI*>(closeButton)}) {
        b->SetFixedWidth(s.button);
        b->SetFixedHeight(s.button);
        topBar->Add(b);
        nonCaptionControls.insert(b);
    }
    minButton->SetName(L"minimize");
    maxButton->SetName(L"maximize");
    closeButton->SetName(L"close");
    minButton->onClick = &minimizeRememberingZoom;
    minButton->onClickContext = this;
    maxButton->onToggle = &VideoPlayer::onMaximizeToggled;
    maxButton->onToggleContext = this;
    closeButton->onClick = &VideoPlayer::onCloseClicked;
    closeButton->onClickContext = this;
    // Kept so that OnMaximized and OnRestored can switch its face when the window changes state by
    // any route.
    maximizeButton = maxButton;
    addLine(layout, 0xFF989898);
}

void VideoPlayer::buildVideoArea(CContainerUI* layout)
{
    auto* row = new CHorizontalLayoutUI();
    layout->Add(row);
    // The picture fills the video area exactly: no border is drawn over its
    // edge rows, and it never runs into the control panel below.
    videoArea = new CContainerUI();
    row->Add(videoArea);
    // The waiting panel is the first child; preparePlayer adds a surface for video, and the
    // Playing event shows either that surface or the audio panel.
    waitingPanel = new CommonWaitingUI();
    waitingPanel->SetBkColor(0xFF000000);
    waitingPanel->label->SetTextColor(0xFFF8F8FF);
    waitingPanel->setText(loadingText());
    videoArea->Add(waitingPanel);
    audioPanel = new CHorizontalLayoutUI();
    audioPanel->SetBkColor(0xFF000000);
    audioPanel->Add(newSpacer());
    addCenteredInColumn<CControlUI>(audioPanel, 178, 220)->SetBkImage(imageDesc(L"png/file_icon_48.png").c_str());
    audioPanel->Add(newSpacer());
    audioPanel->SetVisible(false);
    videoArea->Add(audioPanel);
}

void VideoPlayer::buildControlPanel(CContainerUI* layout)
{
    controlPanel = new CVerticalLayoutUI();
    // The spacers above and below centre the seek row and the button row vertically in the fixed
    // 200-pixel panel.
    controlPanel->SetFixedHeight(200);
    controlPanel->SetInset(MakeRect(40, 0, 40, 0));
    layout->Add(controlPanel);
    controlPanel->Add(newSpacer());
    buildSeekRow(controlPanel);
    buildButtonRow(controlPanel);
    controlPanel->Add(newSpacer());
}

void VideoPlayer::buildSeekRow(CContainerUI* panel)
{
    const Sizes& s = sizes();
    auto* column = new CVerticalLayoutUI();
    // The slider sits above the time labels; at index 1 the column is 32 + 24 = 56 high.
    column->SetFixedHeight(s.seek + s.timeRow);
    panel->Add(column);
    seekSlider = new PlayerProgress(4);
    seekSlider->SetMinHeight(s.seek);
    seekSlider->SetFixedHeight(s.seek);
    seekSlider->setColors(0xFFD5995C);
    seekSlider->setThumbImages(L"png/progress_button_1.png", L"png/progress_button_1.png", L"png/progress_button_1.png");
    // On release, onSeekReleased turns the 0..10000 value into a position fraction, so 5000
    // becomes 0.5.
    seekSlider->onRelease = &VideoPlayer::onSeekReleased;
    column->Add(seekSlider);
    auto* times = new CHorizontalLayoutUI();
    times->SetFixedHeight(s.timeRow);
    column->Add(times);
    currentTimeLabel = addLabel(times, 10, 0xFFFFFFFF, "left");
    times->Add(newSpacer());
    totalTimeLabel = addLabel(times, 10, 0xFFFFFFFF, "left");
    // The labels show zero until the library reports a length and a time.
    setCurrentTime(0);
    setTotalTime(0);
}

void VideoPlayer::buildButtonRow(CContainerUI* panel)
{
    const Sizes& s = sizes();
    auto* row = new CHorizontalLayoutUI();
    // At index 1 the row is max(50, 40, 44) = 50 high; at index 0 it is max(46, 37, 44) = 46.
    row->SetFixedHeight(std::max({s.stepHeight, s.box, 44}));
    panel->Add(row);
    row->Add(newSpacer());
    auto* middle = appendRow(row, {.padding = 25});
    middle->Add(newSpacer());
    // Both lambdas capture by reference and run only inside this function, so s, middle and this
    // stay valid.
    auto stepButton = [&](const wchar_t* icon, void (*click)(void*)) {
        auto* button = addCenteredInColumn<CommonButton>(middle, s.stepColumn, s.stepHeight);
        button->style = 5;
        button->setIcons(icon, icon, s.iconW, s.iconH);
        button->onClick = click;
        button->onClickContext = this;
        return button;
    };
    previousButton = stepButton(L"png/back_2.png", &VideoPlayer::playPrevious);
    // A two-face box of the bar, unchecked, whose toggles go to onToggle.
    auto toggleBox = [&](CContainerUI* parent, const wchar_t* checkedFace, const wchar_t* uncheckedFace,
                         decltype(CommonCheckBox::onToggle) onToggle) {
        auto* box = addCenteredInColumn<CommonCheckBox>(parent, s.box, s.box);
        box->SetFixedWidth(s.box);
        box->setImages(checkedFace, uncheckedFace);
        box->setChecked(false);
        box->onToggle = onToggle;
        box->onToggleContext = this;
        return box;
    };
    // Checked shows the pause face, meaning playing: onPlayPauseToggled pauses when checked and
    // plays or reloads otherwise.
    playPauseBox = toggleBox(middle, L"png/pause_8.png", L"png/play_2.png", &VideoPlayer::onPlayPauseToggled);
    nextButton = stepButton(L"png/forward_2.png", &VideoPlayer::playNext);
    middle->Add(newSpacer());
    auto* right = appendRow(row, {.padding = 14});
    right->Add(newSpacer());
    muteBox = toggleBox(right, L"png/mute_2.png", L"png/volume_2.png", &VideoPlayer::onMuteToggled);
    volumeSlider = new PlayerProgress(3);
    volumeSlider->setColors(0xFFFFFFFF);
    volumeSlider->setThumbImages(L"png/progress_button_3.png", L"png/progress_button_3.png",
                                 L"png/progress_button_3.png");
    volumeSlider->onRelease = &VideoPlayer::onVolumeReleased;
    right->Add(volumeSlider);
}

void VideoPlayer::setCurrentTime(int seconds) { setTimeLabel(currentTimeLabel, seconds); }

void VideoPlayer::setTotalTime(int seconds)
{
    // totalSeconds is kept so that showEnd can set the clock to the full length.
    totalSeconds = seconds;
    setTimeLabel(totalTimeLabel, seconds);
}

void VideoPlayer::preparePlayer(const std::wstring& title, bool audio)
{
    currentTitle = title;
    titleLabel->SetText(title.c_str());
    titleLabel->SetToolTip(title.c_str());
    fitLabelWidth(titleLabel);
    setCurrentTime(0);
    setTotalTime(0);
    playPauseBox->setChecked(false);
    // A new player starts unmuted, at the volume the user chose.
    muteBox->setChecked(false);
    // Cleared so that the new player's first Playing or AudioVolume event gives it chosenVolume in
    // place of its own start level.
    volumeApplied = false;
    // With the default chosenVolume of 100 the slider shows 10000.
    volumeSlider->setValue(sliderForVolume(chosenVolume));
    seekSlider->setValue(0);
    waitingPanel->setText(loadingText());
    waitingPanel->spinner->SetVisible(true);
    audioPanel->SetVisible(false);
    topBar->SetVisible(true);
    controlPanel->SetVisible(true);
    // releasePlayer sets closed to true, so the flags have to be cleared after it; otherwise the
    // first Playing event would hide and pause the new item.
    releasePlayer();
    closed = false;
    stopped = false;
    progressSeen = false;
    freshLinkTried = false;
    // Audio gets no surface, and the Playing event shows the audio panel in its place.
    if (!audio) {
        surface = new MediaPlayerWindow(GetHWND());
        surface->onMouseMove = &VideoPlayer::onVideoMouseMove;
        surface->SetBkColor(0xFF000000);
        surface->SetBorderSize(0);
        videoArea->Add(surface);
        // The surface stays hidden until the Playing event.
        surface->SetVisible(false);
    }
    showAndActivate();
}

void VideoPlayer::hideBars()
{
    // Only over a video that is on: after its end (or a failure) the last
    // picture is not redrawn at another size, and the message stays framed.
    if (!surface || !surface->IsVisible() || stopped) return;
    topBar->SetVisible(false);
    controlPanel->SetVisible(false);
}

void VideoPlayer::onVideoMouseMove()
{
    // This callback has no context argument, so it reaches the window through getInstance.
    VideoPlayer* w = getInstance();
    w->topBar->SetVisible(true);
    w->controlPanel->SetVisible(true);
    // Each movement posts the idle timer task, and its kPlayerIdle result comes back through
    // hidePlayerBars to hideBars.
    PlayerFamily::context().engine.post(kPlayerIdleTimer, LINK_GROUP_NONE);
}

void VideoPlayer::onMaximizeToggled(bool maximize, void*)
{
    VideoPlayer* w = getInstance();
    // OnMaximized and OnRestored set the button face once the window changes state.
    w->maximized = maximize;
    ::ShowWindow(w->GetHWND(), maximize ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
}

void VideoPlayer::OnMaximized() { maximizeButton->setMaximized(true); }

void VideoPlayer::OnRestored() { maximizeButton->setMaximized(false); }

void VideoPlayer::onCloseClicked(void*)
{
    VideoPlayer* w = getInstance();
    {
        // The player is guarded by m_lock on every thread; pauseLocked pauses explicitly, so a
        // player that is already paused stays paused.
        std::lock_guard<std::recursive_mutex> g(w->m_lock);
        w->pauseLocked();
    }
    ::ShowWindow(w->GetHWND(), SW_HIDE);
    // Marked closed so that a Playing event arriving later hides the window again and pauses.
    w->closed = true;
}

bool VideoPlayer::OnCloseQuery()
{
    // A system close takes the same path: the playback pauses and the window hides.
    onCloseClicked(this);
    return true;
}
