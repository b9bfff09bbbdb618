/*
 * Turns an animimage description into a list of per-frame image descriptions, each a source
 * rectangle cut from one strip, and plays them on a timer. Parsing goes through a process-wide
 * cache keyed by the whole description text, so buttons built from the same text share one frame
 * vector through AnimFrames. A looping button advances on every tick, stops its timer when a tick
 * finds no paint since the last one, and DoPaint restarts it. A non-looping button steps forward
 * while hovered and back after the mouse leaves, stopping at either end.
 */
#include "ui/common/CAniButtonUI.h"

#include "platform/ui/UIManager.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace {
// Quotes a value for an image description (a backslash escapes a quote or
// a backslash), so a file name cannot end its value early.
std::wstring quoteValue(const std::wstring& v)
{
    // Each quote or backslash gains one backslash before it, so a'b becomes a\'b, which
    // parseAnimation reads back as a'b.
    std::wstring out;
    for (wchar_t c : v) {
        if (c == L'\'' || c == L'\\') out.push_back(L'\\');
        out.push_back(c);
    }
    return out;
}

// Clamped like every number of a description.
int toInt(const std::wstring& v)
{
    return uiattr::ParseInt(v.c_str());
}

// A strip longer than this many frames is cut there.
constexpr int kMaxFrames = 1000;
}  // namespace

CAniButtonUI::CAniButtonUI() = default;

// The library drops the control's timers when it is destroyed.
CAniButtonUI::~CAniButtonUI() = default;

// Clears waitingForPaint_ first so a later paint does not start the timer a second time. An
// interval of zero or less still ticks every 1 ms. Without a manager only the flag changes.
void CAniButtonUI::startTimer()
{
    waitingForPaint_ = false;
    if (m_pManager) m_pManager->SetTimer(this, kTimerId, static_cast<UINT>(interval > 0 ? interval : 1));
}

void CAniButtonUI::Init()
{
    // Only a looping, visible button that has a manager starts ticking here; a hover-driven one
    // waits for the mouse.
    if (loop && m_pManager && IsVisible()) startTimer();
}

void CAniButtonUI::SetVisible(bool visible)
{
    // The old visibility is read before the base call changes it, so a repeated call with the same
    // value neither restarts nor kills the timer. Before Init has run nothing is timed, which
    // leaves the start to Init.
    const bool changed = visible != IsVisible();
    CButtonUI::SetVisible(visible);
    if (!changed || !loop || !m_pManager || !m_bInited) return;
    if (visible) {
        startTimer();
    } else {
        // Clearing the flag keeps a paint of the hidden button from restarting the timer; showing
        // it again restarts the timer through startTimer.
        waitingForPaint_ = false;
        m_pManager->KillTimer(this, kTimerId);
    }
}

bool CAniButtonUI::DoPaint(HDC hDC, const RECT& rcPaint)
{
    // Marks the frame as drawn for the next tick's check, then restarts a timer that a tick
    // stopped for lack of drawing.
    drawnSinceTick_ = true;
    if (waitingForPaint_ && loop && IsVisible()) startTimer();
    return CButtonUI::DoPaint(hDC, rcPaint);
}

bool CAniButtonUI::IsTicking() const
{
    return m_pManager && m_pManager->HasTimer(const_cast<CAniButtonUI*>(this), kTimerId);
}

void CAniButtonUI::showFrame(int index)
{
    // Out-of-range indices are clamped: with 22 frames, -3 shows frame 0 and 30 shows frame 21.
    // With no frames the image is left as it is.
    if (frames.empty()) return;
    if (index < 0) index = 0;
    if (index >= static_cast<int>(frames.size())) index = static_cast<int>(frames.size()) - 1;
    SetNormalImage(frames[index].c_str());
}

void CAniButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    // Only animimage is intercepted. A null value is parsed as empty text, which clears the
    // frames; every other attribute goes to the button.
    if (name && std::wcscmp(name, L"animimage") == 0) {
        parseAnimImage(value ? value : L"");
        return;
    }
    CButtonUI::SetAttribute(name, value);
}

namespace {

// What one description says: the frames and the settings it names (a
// setting it leaves out keeps the control's own value).
struct ParsedAnimation {
    // Shared, so the cache and every button made from this description hold the same vector.
    std::shared_ptr<const std::vector<std::wstring>> frames;
    // Empty when the description leaves the setting out, so parseAnimImage keeps the button's own
    // value.
    std::optional<int> interval;
    std::optional<bool> loop, mouseLeaveAnimation;
};

// Reads key='value' pairs from left to right and stops at the first malformed pair, keeping what
// was read before it. Unknown keys and empty values are skipped.
ParsedAnimation parseAnimation(const std::wstring& text)
{
    ParsedAnimation out;
    std::wstring base;
    std::wstring dest;
    int width = 0, height = 0, count = 0;
    size_t i = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text[i] <= 32) ++i;
    };
    while (true) {
        skipBlanks();
        if (i >= n) break;
        std::wstring key;
        while (i < n && text[i] != L'=' && text[i] > 32) key.push_back(text[i++]);
        skipBlanks();
        if (i >= n || text[i] != L'=') break;
        ++i;
        skipBlanks();
        // Values must be single-quoted; an unquoted value ends parsing.
        if (i >= n || text[i] != L'\'') break;
        ++i;
        std::wstring value;
        bool closed = false;
        while (i < n) {
            wchar_t c = text[i++];
            // A backslash takes the next character literally, so \' puts a quote into the value
            // instead of ending it.
            if (c == L'\\' && i < n) {
                value.push_back(text[i++]);
                continue;
            }
            if (c == L'\'') {
                closed = true;
                break;
            }
            value.push_back(c);
        }
        // An unterminated value is dropped whole and ends parsing.
        if (!closed) break;
        if (!value.empty()) {
            // Values are quoted again because reading removed their backslashes. restype is the
            // only part appended with a leading blank.
            if (key == L"file" || key == L"res") {
                base += key + L"='" + quoteValue(value) + L"'";
            } else if (key == L"restype") {
                base += L" " + key + L"='" + quoteValue(value) + L"'";
            } else if (key == L"width") {
                width = toInt(value);
            } else if (key == L"height") {
                height = toInt(value);
            } else if (key == L"frame") {
                count = toInt(value);
            } else if (key == L"dest") {
                dest = value;
            } else if (key == L"interval") {
                out.interval = toInt(value);
            } else if (key == L"loop") {
                // Only the exact text true sets true; any other text, such as TRUE or 1, sets
                // false.
                out.loop = value == L"true";
            } else if (key == L"mouseleaveani") {
                out.mouseLeaveAnimation = value == L"true";
            }
        }
        // The next pair follows after exactly one blank.
        if (i + 1 < n && text[i] == L' ' && text[i + 1] > 32) {
            ++i;
            continue;
        }
        // Two blanks, a tab or any other character after a closing quote ends parsing, and later
        // pairs are ignored.
        break;
    }
    // A vector is made even when it stays empty, so the frames of a result are never null.
    auto frames = std::make_shared<std::vector<std::wstring>>();
    // Frames are made only when frame, width and height are all at least 1; otherwise the list
    // stays empty.
    if (count >= 1 && width >= 1 && height >= 1) {
        for (int f = 0; f < std::min(count, kMaxFrames); ++f) {
            // Frames side by side with a 1-px gap; none starts past the
            // largest coordinate a description can hold.
            const long long x = static_cast<long long>(f) * (width + 1);
            // Example: width 95, height 97, frame 22 gives frame 0 the source 0,0,95,97; frame 1
            // starts at 96, and frame 21 starts at 2016 and ends at 2111. The long long arithmetic
            // keeps the product from overflowing before the comparison.
            if (x + width > uiattr::kMaxNumber) break;
            std::wstring part = L"source='" + std::to_wstring(x) + L",0," + std::to_wstring(x + width) + L"," +
                                std::to_wstring(height) + L"'";
            // The same dest is added to every frame.
            if (!dest.empty()) part += L" dest='" + quoteValue(dest) + L"'";
            frames->push_back(base + L" " + part);
        }
    }
    out.frames = std::move(frames);
    return out;
}

// Descriptions already parsed, a few kinds of spinner in all; the bound only
// keeps a flood of different ones from piling up.
constexpr std::size_t kAnimationsKept = 64;
// The mutex lets parsedAnimation run from more than one thread.
std::mutex g_animationsMutex;
std::unordered_map<std::wstring, ParsedAnimation> g_animations;

// Looks up the exact text first. On a miss it parses outside the lock, so two threads may parse
// the same text; emplace then keeps the entry that was stored first.
ParsedAnimation parsedAnimation(const std::wstring& text)
{
    {
        std::lock_guard<std::mutex> lock(g_animationsMutex);
        auto it = g_animations.find(text);
        // Returns a copy of the entry; the frame vector itself is shared through its shared_ptr.
        if (it != g_animations.end()) return it->second;
    }
    ParsedAnimation parsed = parseAnimation(text);
    // A strip is many frames wide and decodes slowly: the first spinner of
    // a kind has it decoded aside before its first frame is drawn.
    if (!parsed.frames->empty()) CRenderEngine::PrefetchImage(parsed.frames->front().c_str());
    std::lock_guard<std::mutex> lock(g_animationsMutex);
    // At 64 entries the whole cache is emptied rather than trimmed. Buttons keep their frames
    // because each holds its own shared_ptr.
    if (g_animations.size() >= kAnimationsKept) g_animations.clear();
    g_animations.emplace(text, parsed);
    return parsed;
}

}  // namespace

// Applies only the settings the description names, then replaces the frames. It shows frame 0 with
// currentFrame set to 1, so the next step shows frame 1. With no frames the old ones are released
// and currentFrame becomes 0, but the normal image is left as it was.
void CAniButtonUI::parseAnimImage(const std::wstring& text)
{
    const ParsedAnimation parsed = parsedAnimation(text);
    if (parsed.interval) interval = *parsed.interval;
    if (parsed.loop) loop = *parsed.loop;
    if (parsed.mouseLeaveAnimation) mouseLeaveAnimation = *parsed.mouseLeaveAnimation;
    frames.clear();
    if (parsed.frames->empty()) {
        currentFrame = 0;
        return;
    }
    // Shares the cached vector instead of copying it.
    frames.share(parsed.frames);
    SetNormalImage(frames[0].c_str());
    currentFrame = 1;
}

void CAniButtonUI::DoEvent(TEventUI& event)
{
    const int count = static_cast<int>(frames.size());
    // Mouse events reaching a button that is mouse-disabled or disabled in its tree go to the
    // parent, or to the base button when there is no parent, so no hover animation starts.
    if ((!IsMouseEnabled() || !IsEnabledInTree()) && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
        if (m_pParent) m_pParent->DoEvent(event);
        else CButtonUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        // A looping button ignores enter and leave; the return also keeps these events from the
        // base button.
        if (loop) return;
        hovered = true;
        if (count > 0) {
            // A currentFrame outside 0..count-1 resumes from the last frame. Otherwise, entering
            // during a leave animation continues forward from where it is.
            if (currentFrame < 0 || currentFrame >= count) currentFrame = count - 1;
            showFrame(currentFrame);
            ++currentFrame;
        }
        Invalidate();
        // The timer is armed even with no frames; its first tick then kills it.
        if (m_pManager) m_pManager->SetTimer(this, kTimerId, static_cast<UINT>(interval > 0 ? interval : 1));
        break;
    case UIEVENT_MOUSELEAVE:
        if (loop) return;
        hovered = false;
        // Without a leave animation, frame 0 returns at once. A timer still running from the hover
        // stops on its next tick because currentFrame is 0.
        if (!mouseLeaveAnimation) {
            currentFrame = 0;
            showFrame(0);
            return;
        }
        // currentFrame points one past the frame shown. After frames 0..4 on hover it is 5, so
        // leaving redraws frame 4, and later ticks step down from there.
        if (currentFrame > 0) --currentFrame;
        if (currentFrame >= count) currentFrame = count > 0 ? count - 1 : 0;
        showFrame(currentFrame);
        Invalidate();
        if (m_pManager) m_pManager->SetTimer(this, kTimerId, static_cast<UINT>(interval > 0 ? interval : 1));
        break;
    case UIEVENT_TIMER:
        // Ticks of other timers fall through to the base button.
        if (event.wParam != kTimerId) break;
        if (count == 0) {
            if (m_pManager) m_pManager->KillTimer(this, kTimerId);
            return;
        }
        if (loop) {
            // Not drawn since the last tick (hidden by a part around it, or
            // its window is): no frame to advance until it is drawn again.
            if (m_pManager && !drawnSinceTick_) {
                m_pManager->KillTimer(this, kTimerId);
                waitingForPaint_ = true;
                return;
            }
            drawnSinceTick_ = false;
            // An index past the end, or a negative one, wraps to frame 0 and continues from 1.
            // With 22 frames, the tick after frame 21 shows frame 0.
            if (currentFrame >= 0 && currentFrame < count) {
                showFrame(currentFrame);
                ++currentFrame;
            } else {
                showFrame(0);
                currentFrame = 1;
            }
        } else if (currentFrame >= count || currentFrame <= 0) {
            if (currentFrame > count) currentFrame = count;
            if (currentFrame < 0) currentFrame = 0;
            if (m_pManager) m_pManager->KillTimer(this, kTimerId);
            return;
        } else if (hovered) {
            showFrame(currentFrame);
            ++currentFrame;
        } else {
            --currentFrame;
            showFrame(currentFrame);
        }
        // Timer ticks are consumed here and never reach the base button.
        Invalidate();
        return;
    default:
        break;
    }
    CButtonUI::DoEvent(event);
}

CAniButtonUI* createLoadingAnimation(const std::wstring& file)
{
    // Returns a new button for the caller to place. Through the parse cache, every spinner of the
    // same file shares one frame list, and the quoted file name keeps a quote in it inside the
    // value.
    auto* button = new CAniButtonUI();
    std::wstring value = L"file='" + quoteValue(file) + L"' width='95' height='97' frame='22' interval='100' loop='true'";
    button->SetAttribute(L"animimage", value.c_str());
    return button;
}
