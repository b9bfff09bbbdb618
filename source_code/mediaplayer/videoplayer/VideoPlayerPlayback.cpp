// Playback on the media library: loading an item, its events, the controls,
// previous and next through the page's playlist, and letting players go.
#include "mediaplayer/videoplayer/VideoPlayer.h"
#include "mediaplayer/videoplayer/PlayerFamily.h"

#include "engine/FileServiceRecords.h"
#include "engine/FileServiceUi.h"
#include "engine/ProcessHelper.h"
#include "results/DebugOutput.h"
#include "mediaplayer/videoplayer/MediaPlayerWindow.h"
#include "mediaplayer/videoplayer/PlayerPlaylist.h"
#include "mediaplayer/videoplayer/PlayerProgress.h"
#include "net/MediaRelay.h"
#include "platform/ui/UIWin32.h"
#include "platform/win/WinThread.h"
#include "quillmerecommon/Logger.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonWaitingUI.h"
#include "ui/common/CommonWindowButtons.h"

#include <QGuiApplication>

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <vlc/vlc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The device's play link of an item made now (with the token the client
// holds now); `made` when the item is no device's, has no id of its own or
// the device is gone.
std::string linkNow(const std::string& deviceId, const std::wstring& key, const std::string& made)
{
    // No device, or no id of the item's own: the link it came with.
    if (deviceId.empty() || key.empty()) return made;
    const std::string now = PlayerFamily::context().engine.getNasFileDownloadUrl(deviceId, key);
    return now.empty() ? made : now;
}

// Window messages of the player: a library event (wParam: generation << 12
// | event type; lParam: its value), a video surface whose player is gone.
constexpr UINT kPlayerEventMessage = WM_USER + 0x3A1;
constexpr UINT kSurfaceRetiredMessage = WM_USER + 0x3A2;
constexpr int kTypeBits = 12;

std::atomic<HWND> g_window{nullptr};

// Players let go are stopped and released here, in order, off the UI
// thread: stopping waits for the library's threads (and the network). The
// thread starts with the first player let go and is joined by stop(), once
// every player handed over is released; a later player starts it anew.
class Retirer {
public:
    struct Item {
        libvlc_media_player_t* player = nullptr;
        MediaPlayerWindow* surface = nullptr;
        std::string stream;  // the relay's address the player read
    };
    void add(Item item)
    {
        std::lock_guard<std::mutex> g(m_);
        if (!thread_.joinable()) {
            stopping_ = false;
            thread_ = std::thread([this] { run(); });
        }
        queue_.push_back(item);
        ++pending_;
        cv_.notify_all();
    }
    bool waitIdle(int limitMs)
    {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::milliseconds(limitMs), [this] { return pending_ == 0; });
    }
    void stop()
    {
        std::thread ending;
        {
            std::lock_guard<std::mutex> g(m_);
            stopping_ = true;
            ending = std::move(thread_);
        }
        cv_.notify_all();
        if (ending.joinable()) ending.join();
    }

private:
    void run()
    {
        NameThisThread("player-stop");
        for (;;) {
            Item item;
            {
                std::unique_lock<std::mutex> g(m_);
                cv_.wait(g, [this] { return !queue_.empty() || stopping_; });
                if (queue_.empty()) return;  // stopping, every player released
                item = queue_.front();
                queue_.pop_front();
            }
            if (item.player) {
                libvlc_media_player_stop(item.player);
                libvlc_media_player_release(item.player);
            }
            if (!item.stream.empty()) MediaRelay::instance().close(item.stream);
            // The surface the player drew into goes on the UI thread.
            if (item.surface) PostMessageW(g_window.load(), kSurfaceRetiredMessage, 0, reinterpret_cast<LPARAM>(item.surface));
            std::lock_guard<std::mutex> g(m_);
            --pending_;
            cv_.notify_all();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Item> queue_;
    int pending_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

Retirer& retirer()
{
    static auto* r = new Retirer();  // its thread is joined by VideoPlayer::endPlayback
    return *r;
}

// The libraries' own messages go to our day log, never to the terminal:
// warnings and errors only, with every address's query removed (a play link
// carries the device's token), and the same text at most once a minute (a
// sound output that cannot open retries for every block it is given).
class LibraryLog {
public:
    void write(const char* source, const char* text)
    {
        const std::string shown = StripLocationQueries(text);
        {
            std::lock_guard<std::mutex> g(m_);
            const auto now = std::chrono::steady_clock::now();
            if (last_.size() > 512) last_.clear();
            auto [it, added] = last_.try_emplace(shown, now);
            if (!added && now - it->second < std::chrono::minutes(1)) return;
            it->second = now;
        }
        QM_LOG("%s: %s", source, shown.c_str());
    }

private:
    std::mutex m_;
    std::map<std::string, std::chrono::steady_clock::time_point> last_;
};

LibraryLog& libraryLog()
{
    static auto* log = new LibraryLog();  // the libraries' threads may log to the end
    return *log;
}

void vlcLog(void*, int level, const libvlc_log_t*, const char* fmt, va_list args)
{
    if (level < LIBVLC_WARNING) return;
    char text[1024];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(text, sizeof text, fmt, copy);
    va_end(copy);
    libraryLog().write("VLC", text);
}

// The sound library (ALSA, which the media library's sound output uses)
// writes its errors to the standard error unless given a handler.
extern "C" void alsaError(const char* file, int line, const char* function, int err, const char* fmt, ...)
{
    char message[768];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    char text[1024];
    std::snprintf(text, sizeof text, "%s:%d:(%s) %s%s%s", file ? file : "", line, function ? function : "", message,
                  err ? ": " : "", err ? std::strerror(err < 0 ? -err : err) : "");
    libraryLog().write("ALSA", text);
}

void routeSoundLibraryErrors()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Loaded once and kept: the handler is the library's, set before
        // the media library's sound output first opens it.
        void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!alsa) return;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(&alsaError);
    });
}

// On the library's threads: hand the event to the window and return.
void onVlcEvent(const libvlc_event_t* event, void* data)
{
    const auto generation = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
    long long value = 0;
    switch (event->type) {
    case libvlc_MediaPlayerTimeChanged: value = event->u.media_player_time_changed.new_time; break;
    case libvlc_MediaPlayerPositionChanged:
        value = static_cast<long long>(event->u.media_player_position_changed.new_position * 10000.0);
        break;
    case libvlc_MediaPlayerLengthChanged: value = event->u.media_player_length_changed.new_length; break;
    case libvlc_MediaPlayerBuffering: value = static_cast<long long>(event->u.media_player_buffering.new_cache); break;
    case libvlc_MediaPlayerAudioVolume: {
        // 1.0 is 100 %; below 0 the output has no level.
        const float volume = event->u.media_player_audio_volume.volume;
        value = volume < 0 ? -1 : std::lround(volume * 100.0f);
        break;
    }
    default: break;
    }
    const WPARAM w = static_cast<WPARAM>((generation << kTypeBits) | (static_cast<unsigned>(event->type) & 0xFFF));
    PostMessageW(g_window.load(), kPlayerEventMessage, w, static_cast<LPARAM>(value));
}

constexpr libvlc_event_e kEvents[] = {
    libvlc_MediaPlayerPlaying,         libvlc_MediaPlayerPaused,          libvlc_MediaPlayerStopped,
    libvlc_MediaPlayerForward,         libvlc_MediaPlayerBackward,        libvlc_MediaPlayerPositionChanged,
    libvlc_MediaPlayerTimeChanged,     libvlc_MediaPlayerEndReached,      libvlc_MediaPlayerEncounteredError,
    libvlc_MediaPlayerLengthChanged,   libvlc_MediaPlayerBuffering,       libvlc_MediaPlayerAudioVolume,
    libvlc_MediaPlayerMuted,           libvlc_MediaPlayerUnmuted,
};

// Whether the X server lets its clients render with the graphics hardware
// (direct rendering: DRI2 or DRI3, or NVIDIA's own GLX). Without it (a
// virtual or remote X server) OpenGL runs on the CPU's software rasteriser.
bool displayRendersDirectly()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
        const xcb_query_extension_cookie_t cookie =
            xcb_query_extension(connection, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
        const bool present = reply && reply->present;
        std::free(reply);
        if (present) return true;
    }
    return false;
}

}  // namespace

const char* VideoPlayer::audioOutputForTesting = nullptr;

std::vector<const char*> VideoPlayer::libraryOptions(bool windowed, bool rendersDirectly, bool sessionBus)
{
    // The media's title is never drawn over the picture (it would show the
    // play link). Without a display (headless) the library's dummy outputs.
    // Quiet: nothing of the library reaches the terminal before its log is
    // routed to ours.
    std::vector<const char*> options{"--quiet", "--no-video-title-show"};
    // The library opens its input and nothing else: no scripts (the Lua
    // playlist parsers and meta fetchers read web pages and follow what
    // they name), no meta data or art from the network, no subtitle files
    // looked for beside the input. Playlists and streaming manifests never
    // reach it (the relay passes media only): its readers of those cannot
    // be left out by an option, as naming the readers to use forces each
    // named one, and a forced reader takes any bytes.
    options.insert(options.end(), {"--no-lua", "--no-metadata-network-access", "--no-sub-autodetect-file"});
    if (!windowed) {
        options.push_back("--vout=vdummy");
        options.push_back("--aout=adummy");
        return options;
    }
    if (!rendersDirectly) {
        // The library's OpenGL output would draw on the software rasteriser,
        // and it opens the output once per hardware decoder it tries (each
        // time initialising OpenGL): on a busy machine the first picture
        // came seconds late and every picture was dropped. The video and X11
        // outputs draw everywhere, cheaply. (Setting the window resets the
        // output's name, so OpenGL is turned off, not another output named.)
        options.push_back("--gl=none");
        options.push_back("--gles2=none");
    }
    if (!sessionBus) {
        // The library keeps the screen saver off while a video shows by
        // asking the session's message bus. With no bus named in the
        // environment it has the bus library start one: a helper program
        // forked from the decoder's thread while the first picture and the
        // time wait for it, seconds on a busy machine and unbounded. With no
        // session bus there is no screen saver to ask.
        options.push_back("--no-disable-screensaver");
    }
    return options;
}

bool VideoPlayer::ensureInstance()
{
    if (m_instance) return true;
    const bool windowed = QGuiApplication::platformName() == QStringLiteral("xcb");
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::vector<const char*> options =
        libraryOptions(windowed, windowed && displayRendersDirectly(), bus && *bus);
    routeSoundLibraryErrors();
    m_instance = libvlc_new(static_cast<int>(options.size()), options.data());
    if (!m_instance) return false;
    libvlc_log_set(m_instance, &vlcLog, nullptr);
    return true;
}

void VideoPlayer::retireLocked()
{
    if (!m_player) return;
    ++m_generation;  // its late events are dropped
    retirer().add({m_player, nullptr, m_stream});
    m_player = nullptr;
    m_stream.clear();
}

bool VideoPlayer::load(const std::string& location, bool local)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    g_window.store(m_hwnd);
    loadedLocation = local ? std::string() : location;
    if (!ensureInstance()) return false;
    // A device's stream reaches the library only through the client's
    // relay, which checks every hop of it.
    const std::string stream = local ? std::string() : MediaRelay::instance().open(location);
    libvlc_media_t* media = local ? libvlc_media_new_path(m_instance, location.c_str())
                            : stream.empty() ? nullptr
                                             : libvlc_media_new_location(m_instance, stream.c_str());
    libvlc_media_player_t* player = nullptr;
    if (media) {
        player = libvlc_media_player_new_from_media(media);
        libvlc_media_release(media);
    }
    if (!player) {
        if (!stream.empty()) MediaRelay::instance().close(stream);
        const std::string shown = StripLocationQueries(location);
        if (local)
            QM_LOG("INIT VLC LOCAL MEDIA EXCEPTION: local_path(%s), error_msg(%s)", shown.c_str(), "");
        else
            QM_LOG("INIT VLC LOCAL MEDIA EXCEPTION: url(%s), error_msg(%s)", shown.c_str(), "");
        return false;
    }
    retireLocked();
    m_player = player;
    m_stream = stream;
    const std::uint64_t generation = ++m_generation;
    if (audioOutputForTesting) libvlc_audio_output_set(player, audioOutputForTesting);
    // Our surface sees the mouse (the bars come back on a movement).
    libvlc_video_set_mouse_input(player, 0);
    libvlc_video_set_key_input(player, 0);
    libvlc_event_manager_t* events = libvlc_media_player_event_manager(player);
    for (libvlc_event_e type : kEvents)
        libvlc_event_attach(events, type, &onVlcEvent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(generation)));
    return true;
}

bool VideoPlayer::initNetMedia(const std::string& location) { return load(location, false); }

bool VideoPlayer::initLocalMedia(const std::string& path) { return load(path, true); }

void VideoPlayer::releasePlayer()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    g_window.store(m_hwnd);
    MediaPlayerWindow* old = surface;
    surface = nullptr;
    if (old) {
        old->SetVisible(false);
        videoArea->Remove(old, true);
    }
    if (m_player || old) {
        ++m_generation;
        retirer().add({m_player, old, m_stream});
        m_player = nullptr;
        m_stream.clear();
    }
    closed = true;
}

bool VideoPlayer::waitPlayersReleased(int limitMs) { return retirer().waitIdle(limitMs); }

void VideoPlayer::endPlayback()
{
    if (VideoPlayer* w = existingInstance()) w->releasePlayer();
    // Stopping a player waits for the library's threads, never for the
    // message loop: its events and the surfaces it drew into are posted.
    retirer().stop();
    // The surfaces go now, on this (the UI) thread.
    QCoreApplication::sendPostedEvents();
    MediaRelay::instance().stop();
}

void VideoPlayer::startLocked()
{
    if (!m_player) return;
    if (surface && QGuiApplication::platformName() == QStringLiteral("xcb")) {
        if (const std::uintptr_t id = surface->nativeWindowId())
            libvlc_media_player_set_xwindow(m_player, static_cast<std::uint32_t>(id));
    }
    const bool started = libvlc_media_player_play(m_player) == 0;
    if (started) std::fputs("play ok\n", stdout);
    QM_LOG("VIDEO PLAYER: play %s", started ? "started" : "refused");
}

void VideoPlayer::pauseLocked()
{
    // The explicit pause: a paused player stays paused.
    if (m_player) libvlc_media_player_set_pause(m_player, 1);
}

void VideoPlayer::playLoaded(int mediaType)
{
    if (mediaType != MEDIA_TYPE_MUSIC && mediaType != MEDIA_TYPE_MOVIE) return;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    startLocked();
}

LRESULT VideoPlayer::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    if (uMsg == kSurfaceRetiredMessage) {
        delete reinterpret_cast<MediaPlayerWindow*>(lParam);
        bHandled = TRUE;
        return 0;
    }
    if (uMsg == kPlayerEventMessage) {
        bHandled = TRUE;
        // Events of a player let go never touch the current item's window.
        if ((static_cast<std::uint64_t>(wParam) >> kTypeBits) != m_generation.load()) return 0;
        applyEvent(static_cast<int>(wParam & 0xFFF), static_cast<long long>(lParam));
        return 0;
    }
    return WindowBaseUI::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void VideoPlayer::showFailure(const wchar_t* text)
{
    waitingPanel->setText(text);
    // Nothing loads any more.
    waitingPanel->spinner->SetVisible(false);
    if (surface) surface->SetVisible(false);
    audioPanel->SetVisible(false);
    topBar->SetVisible(true);
    controlPanel->SetVisible(true);
}

void VideoPlayer::showEnd()
{
    // The whole length has played: the clock and the seek bar say so (the
    // last time event came a moment before the end).
    if (totalSeconds > 0) setCurrentTime(totalSeconds);
    seekSlider->setValue(10000);
    topBar->SetVisible(true);
    controlPanel->SetVisible(true);
}

const wchar_t* VideoPlayer::refusedText() const
{
    // No location at all: the device had no usable address (it is offline).
    return loadedLocation.empty() ? unreachableText() : failedText();
}

int VideoPlayer::streamFailure()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_stream.empty() ? 0 : static_cast<int>(MediaRelay::instance().failure(m_stream));
}

bool VideoPlayer::hasLength()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_player && libvlc_media_player_get_length(m_player) > 0;
}

void VideoPlayer::noteProgress()
{
    if (!progressSeen) QM_LOG("VIDEO PLAYER: the time moves");
    progressSeen = true;
}

void VideoPlayer::applyEvent(int type, long long value)
{
    switch (type) {
    case libvlc_MediaPlayerPlaying: {
        QM_LOG("VIDEO PLAYER: playing");
        stopped = false;
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (closed) {
            ::ShowWindow(GetHWND(), SW_HIDE);
            pauseLocked();
        }
        if (surface)
            surface->SetVisible(true);
        else
            audioPanel->SetVisible(true);
        playPauseBox->setChecked(true);
        if (m_player) {
            setTotalTime(static_cast<int>(libvlc_media_player_get_length(m_player) / 1000));
            applyChosenVolumeLocked();
        }
        if (!volumeSlider->pressed) volumeSlider->setValue(sliderForVolume(chosenVolume));
        break;
    }
    case libvlc_MediaPlayerPaused:
        QM_LOG("VIDEO PLAYER: paused");
        stopped = false;
        playPauseBox->setChecked(false);
        break;
    case libvlc_MediaPlayerStopped:
        std::fputs("stop\n", stdout);
        QM_LOG("VIDEO PLAYER: stopped");
        playPauseBox->setChecked(false);
        stopped = true;
        break;
    case libvlc_MediaPlayerEndReached: {
        QM_LOG("VIDEO PLAYER: end reached, time seen: %s", progressSeen ? "yes" : "no");
        // An ended player does not play again: play loads the item anew.
        playPauseBox->setChecked(false);
        stopped = true;
        const auto why = static_cast<MediaRelay::Failure>(streamFailure());
        if (why == MediaRelay::Failure::Unreachable)
            showFailure(unreachableText());  // the device went away: the stream broke off
        else if (why == MediaRelay::Failure::Refused)
            showFailure(refusedText());
        // Nothing of it ever played and it has no length: the device refused
        // the link, or the content is none the library decodes.
        else if (!progressSeen && !hasLength()) {
            if (!retryWithFreshLink()) showFailure(failedText());
        } else {
            showEnd();
        }
        break;
    }
    case libvlc_MediaPlayerEncounteredError: {
        QM_LOG("VIDEO PLAYER: error");
        playPauseBox->setChecked(false);
        stopped = true;
        const auto why = static_cast<MediaRelay::Failure>(streamFailure());
        if (why == MediaRelay::Failure::Unreachable)
            showFailure(unreachableText());
        else if (why == MediaRelay::Failure::Refused)
            showFailure(refusedText());
        else if (progressSeen || !retryWithFreshLink())
            showFailure(failedText());
        break;
    }
    // After the end (or a failure) the clock and the seek bar keep what
    // they show: the library's last position and time events come late.
    case libvlc_MediaPlayerPositionChanged:
        if (stopped) break;
        if (value > 0) noteProgress();
        if (!seekSlider->pressed) seekSlider->setValue(static_cast<int>(value));
        break;
    case libvlc_MediaPlayerTimeChanged:
        if (stopped) break;
        if (value > 0) noteProgress();
        setCurrentTime(static_cast<int>(value / 1000));
        break;
    case libvlc_MediaPlayerLengthChanged:
        if (value > 0) setTotalTime(static_cast<int>(value / 1000));
        break;
    case libvlc_MediaPlayerBuffering:
        // Once the library holds enough of the stream the time starts.
        if (value >= 100) QM_LOG("VIDEO PLAYER: buffered");
        break;
    // The sound output's level, known to the library only once it plays
    // (a sound server tells it late) and changed from outside too: the
    // controls follow it, and the next player takes it. A new player's own
    // start level is not the user's: until the player took the chosen
    // volume it is given that instead.
    case libvlc_MediaPlayerAudioVolume:
        if (!volumeApplied) {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            applyChosenVolumeLocked();
            break;
        }
        if (value >= 0 && !volumeSlider->pressed) {
            chosenVolume = static_cast<int>(std::min<long long>(value, 200));
            volumeSlider->setValue(sliderForVolume(chosenVolume));
        }
        break;
    case libvlc_MediaPlayerMuted: muteBox->setChecked(true); break;
    case libvlc_MediaPlayerUnmuted: muteBox->setChecked(false); break;
    default: break;
    }
}

void VideoPlayer::onPlayPauseToggled(void*, bool)
{
    VideoPlayer* w = getInstance();
    if (w->playPauseBox->checked) {
        std::lock_guard<std::recursive_mutex> g(w->m_lock);
        w->pauseLocked();
        return;
    }
    if (w->stopped) {
        w->reopenCurrent();
        return;
    }
    std::lock_guard<std::recursive_mutex> g(w->m_lock);
    if (w->m_player && libvlc_media_player_play(w->m_player) == 0) std::fputs("play ok\n", stdout);
}

void VideoPlayer::reopenCurrent()
{
    PlayerItem item = PlayerFamily::context().engine.fileServices().playerItem();
    item.url = linkNow(item.deviceId, item.linkKey, item.url);
    PlayerFamily::context().engine.fileServices().setPlayerItem(item);
    preparePlayer(currentTitle, item.mediaType == MEDIA_TYPE_MUSIC);
    if (!initNetMedia(item.url)) return;
    std::lock_guard<std::recursive_mutex> g(m_lock);
    startLocked();
}

bool VideoPlayer::retryWithFreshLink()
{
    if (freshLinkTried || closed || loadedLocation.empty()) return false;
    const PlayerItem item = PlayerFamily::context().engine.fileServices().playerItem();
    const std::string now = linkNow(item.deviceId, item.linkKey, std::string());
    if (now.empty() || now == loadedLocation) return false;
    QM_LOG("VIDEO PLAYER: loading the item again with the device's current token");
    reopenCurrent();
    freshLinkTried = true;
    return true;
}

void VideoPlayer::onMuteToggled(void*, bool)
{
    VideoPlayer* w = getInstance();
    if (w->muteBox->checked)
        w->unmute();
    else
        w->mute();
}

void VideoPlayer::mute()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!m_player) return;
    muteBox->setChecked(true);
    libvlc_audio_set_mute(m_player, 1);
}

void VideoPlayer::unmute()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!m_player) return;
    muteBox->setChecked(false);
    libvlc_audio_set_mute(m_player, 0);
}

void VideoPlayer::onSeekReleased(int value)
{
    VideoPlayer* w = getInstance();
    std::lock_guard<std::recursive_mutex> g(w->m_lock);
    if (w->m_player) libvlc_media_player_set_position(w->m_player, positionForSlider(value));
}

void VideoPlayer::onVolumeReleased(int value)
{
    VideoPlayer* w = getInstance();
    w->chosenVolume = volumeForSlider(value);
    std::lock_guard<std::recursive_mutex> g(w->m_lock);
    if (w->m_player) libvlc_audio_set_volume(w->m_player, w->chosenVolume);
}

void VideoPlayer::applyChosenVolumeLocked()
{
    if (m_player && !volumeApplied) volumeApplied = libvlc_audio_set_volume(m_player, chosenVolume) == 0;
}

void VideoPlayer::playEntry(bool forward)
{
    const PlaylistStep step = stepPlaylist(ProcessPlaylist(), PlayerFamily::context().engine.fileServices().playerItem().key, forward);
    DebugOutput("=== next_play === " + WideToUtf8(step.targetKey) + "\n");
    const PlaylistEntry& entry = step.candidate;
    // The entry the step names plays with its own link, made now with the
    // entry's own id (the page's links were made when it was listed); the
    // key kept as the current one is the step's, empty when the playing item
    // was not on the page.
    const std::string url = linkNow(entry.deviceId, entry.key, entry.url);
    preparePlayer(entry.title, entry.mediaType == MEDIA_TYPE_MUSIC);
    if (!initNetMedia(url)) return;
    PlayerFamily::context().engine.fileServices().setPlayerItem(PlayerItem{step.targetKey, url, entry.mediaType, entry.deviceId, entry.key});
    std::lock_guard<std::recursive_mutex> g(m_lock);
    startLocked();
}

void VideoPlayer::playNext(void*) { getInstance()->playEntry(true); }

void VideoPlayer::playPrevious(void*) { getInstance()->playEntry(false); }

int VideoPlayer::playerState()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_player ? static_cast<int>(libvlc_media_player_get_state(m_player)) : -1;
}

long long VideoPlayer::playerTimeMs()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_player ? static_cast<long long>(libvlc_media_player_get_time(m_player)) : -1;
}

std::string VideoPlayer::playerLocation()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    libvlc_media_t* media = m_player ? libvlc_media_player_get_media(m_player) : nullptr;
    if (!media) return std::string();
    char* mrl = libvlc_media_get_mrl(media);
    std::string location = mrl ? mrl : "";
    libvlc_free(mrl);
    libvlc_media_release(media);
    return location;
}

int VideoPlayer::libraryVolume()
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_player ? libvlc_audio_get_volume(m_player) : -1;
}

void VideoPlayer::setLibraryLevel(int volume, int mute)
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (!m_player) return;
    if (volume >= 0) libvlc_audio_set_volume(m_player, volume);
    if (mute >= 0) libvlc_audio_set_mute(m_player, mute);
}
