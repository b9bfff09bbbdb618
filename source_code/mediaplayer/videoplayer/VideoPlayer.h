// VideoPlayer: the one window in which the client plays music and video
// stored on a device, streamed from the device's download address by the
// media library (libvlc). Made hidden on first use and never destroyed;
// closing it hides it and pauses the playback.
//
// Threads: the window and its widgets belong to the UI thread. The media
// preparation worker loads an item (initNetMedia). The media library calls
// its event callback on threads of its own; the callback only posts the
// event to the window, whose UI thread applies it. The lock guards the
// library's instance and player on every thread. Stopping a player can wait
// for the network, so a replaced player is stopped and released on a
// thread of its own, joined at the program's end (endPlayback); its events
// are dropped (each player has its own generation number).
#pragma once

#include "platform/ui/UIContainer.h"
#include "ui/base/WindowBaseUI.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct libvlc_instance_t;
struct libvlc_media_player_t;
class CommonButton;
class CommonCheckBox;
class CommonMaxWindowButton;
class CommonWaitingUI;
class MediaPlayerWindow;
class PlayerProgress;

class VideoPlayer : public WindowBaseUI {
public:
    // The window text.
    static const wchar_t* windowText() { return L"视频播放器"; }
    // The waiting panel's texts: while loading, and after a media that could
    // not be opened or decoded.
    static const wchar_t* loadingText() { return L"加载中..."; }
    static const wchar_t* failedText() { return L"无法播放该文件"; }
    // ... and after the device stopped answering (the file is not to blame).
    static const wchar_t* unreachableText() { return L"无法连接设备，请检测网络连接"; }

    // Makes the window on first call (UI thread).
    static VideoPlayer* getInstance();
    // The window when it was made, else null (any thread; never makes it).
    static VideoPlayer* existingInstance();

    ~VideoPlayer() override;
    void OnRestored() override;
    void OnMaximized() override;
    bool OnCloseQuery() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // Resets the window for a new item and shows it (UI thread).
    void preparePlayer(const std::wstring& title, bool audio);
    // Lets the current player go (stopped off the UI thread) and removes the
    // video surface.
    void releasePlayer();
    void setCurrentTime(int seconds);
    void setTotalTime(int seconds);

    // The program's end (UI thread, the message loop over, no worker left):
    // the current player is let go, every player let go is released and
    // the threads that did it and the relay's are joined.
    static void endPlayback();
    // Loads an item into a new player (any thread); false when the library
    // refuses it. The previous player, if any, is let go.
    bool initNetMedia(const std::string& location);
    bool initLocalMedia(const std::string& path);
    // Starts the loaded player (the result of the media preparation): the
    // video surface is handed to it first (UI thread).
    void playLoaded(int mediaType);
    // Hides both bars over a playing video (the idle timer's result).
    void hideBars();

    // Title-bar callbacks (context: the window).
    static void onMaximizeToggled(bool maximized, void* context);
    static void onCloseClicked(void* context);
    // Every movement over the video surface.
    static void onVideoMouseMove();
    // Controls.
    static void onPlayPauseToggled(void* context, bool requested);
    static void onMuteToggled(void* context, bool requested);
    static void onSeekReleased(int value);
    static void onVolumeReleased(int value);
    static void playPrevious(void* context);
    static void playNext(void* context);
    void mute();
    void unmute();
    // The sliders' 0..10000 in the library's units: a position fraction, a
    // volume 0..100; a library volume on the slider (-1: none to show).
    static float positionForSlider(int value) { return static_cast<float>(value / 10000.0); }
    static int volumeForSlider(int value) { return value / 100; }
    static int sliderForVolume(int volume) { return volume < 0 ? -1 : volume > 100 ? 10000 : volume * 100; }
    // Loads the current item again (with a link made now) and plays it.
    void reopenCurrent();
    // A device's play link carries the token of the time it was made; when
    // the client has renewed the token since, the device refuses the link
    // and the library sees an empty or broken stream. Loads the item once
    // more with a link made now when that link differs; false otherwise.
    bool retryWithFreshLink();
    // The media library's options: `windowed` on a real display (else the
    // dummy outputs), whether it renders directly with the graphics
    // hardware, whether the environment names a session message bus.
    static std::vector<const char*> libraryOptions(bool windowed, bool rendersDirectly, bool sessionBus);

    // Widgets.
    CHorizontalLayoutUI* topBar = nullptr;
    CLabelUI* titleLabel = nullptr;
    CommonMaxWindowButton* maximizeButton = nullptr;
    CContainerUI* videoArea = nullptr;
    MediaPlayerWindow* surface = nullptr;
    CommonWaitingUI* waitingPanel = nullptr;
    CHorizontalLayoutUI* audioPanel = nullptr;
    CVerticalLayoutUI* controlPanel = nullptr;
    PlayerProgress* seekSlider = nullptr;
    CLabelUI* currentTimeLabel = nullptr;
    CLabelUI* totalTimeLabel = nullptr;
    CommonButton* previousButton = nullptr;
    CommonCheckBox* playPauseBox = nullptr;
    CommonButton* nextButton = nullptr;
    CommonCheckBox* muteBox = nullptr;
    PlayerProgress* volumeSlider = nullptr;

    // Set when the user closed the window, cleared by preparePlayer.
    bool closed = true;
    // The library reported the end of the item (stopped, ended, failed):
    // play loads it again.
    bool stopped = false;
    // The current item's time has moved (an item that ends without it
    // holds nothing the library could decode).
    bool progressSeen = false;
    // The address of the item loaded last ("" for a local file), and whether
    // it was already loaded again with a link made anew.
    std::string loadedLocation;
    bool freshLinkTried = false;
    std::wstring currentTitle;
    // The length shown (whole seconds).
    int totalSeconds = 0;
    // The volume the user chose (0..100, the library's units; its own start
    // level until then), which every new player plays at and the slider
    // shows, also while nothing is heard (a video without sound, a file
    // that failed); and whether the current player took it yet (UI thread).
    int chosenVolume = 100;
    bool volumeApplied = false;

    static int dpiIndex;

    // For tests: the state of the current player (libvlc_state_t; -1 with
    // no player), its time in milliseconds and whether it is muted; waits
    // until every player let go has been released.
    int playerState();
    long long playerTimeMs();
    // The address the library was given for the current player ("": none).
    std::string playerLocation();
    // Changes the current player's volume (0..100) or mute (0/1) in the
    // library, as a sound server would from outside (-1: left as it is).
    void setLibraryLevel(int volume, int mute);
    // The current player's volume in the library (-1: no player or no
    // level).
    int libraryVolume();
    // The audio output of every player made from now on (null: the
    // instance's own).
    static const char* audioOutputForTesting;
    bool waitPlayersReleased(int limitMs);

private:
    VideoPlayer();
    void buildTopBar(CContainerUI* layout);
    void buildVideoArea(CContainerUI* layout);
    void buildControlPanel(CContainerUI* layout);
    void buildSeekRow(CContainerUI* panel);
    void buildButtonRow(CContainerUI* panel);
    bool load(const std::string& location, bool local);
    bool ensureInstance();
    void retireLocked();  // lock held
    void startLocked();   // lock held: surface handed over, then play
    void pauseLocked();   // lock held: the explicit pause, never the toggle
    void applyEvent(int type, long long value);
    void noteProgress();  // the current item's time moved
    void playEntry(bool forward);
    // The waiting panel with a failure's text, the spinner stopped.
    void showFailure(const wchar_t* text);
    // The item played to its end.
    void showEnd();
    // MediaRelay::Failure of the current player's stream (0: none).
    int streamFailure();
    // The text of a stream the relay refused.
    const wchar_t* refusedText() const;
    bool hasLength();
    // The current player takes the chosen volume unless it did (lock held).
    void applyChosenVolumeLocked();

    std::recursive_mutex m_lock;
    libvlc_instance_t* m_instance = nullptr;
    libvlc_media_player_t* m_player = nullptr;
    std::string m_stream;  // the relay's address m_player reads ("": a local file)
    std::atomic<std::uint64_t> m_generation{0};  // of m_player
    HWND m_hwnd = nullptr;
};
