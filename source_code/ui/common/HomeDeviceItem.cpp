/*
 * Builds and updates one device card. buildCard creates the child controls: an icon, a name, a
 * storage panel with a usage bar, and a status row with a spinner. Every other member uses those
 * pointers, so buildCard must run first. setDevice fills in the name and picture from the host.
 * The state setters switch between the storage panel (online) and the status row (connecting,
 * offline, timed out, error), and each switch is reported to the host through deviceShown. The
 * card's online state is held only by the icon's active flag; isOnline reads it and PaintNormal
 * picks the background from it.
 */
#include "ui/common/HomeDeviceItem.h"

#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/ItemJson.h"
#include "ui/common/CAniButtonUI.h"
#include "ui/common/CommonImage.h"
#include "ui/common/UiTextHelpers.h"

#include <algorithm>
#include <cstdio>

namespace {

// Pixel sizes of one card at one DPI index: the tile, the inset, the icon side, the label heights,
// the bar height and the bar's full width.
struct CardSizes {
    SIZE tile;
    RECT inset;
    int iconSide, nameHeight, storageHeight, barHeight, barFullWidth;
};
constexpr CardSizes kCard[9] = {
    {{300, 104}, {12, 13, 12, 13}, 58, 21, 18, 12, 205},  {{375, 125}, {15, 16, 15, 16}, 73, 26, 23, 12, 255},
    {{450, 145}, {18, 20, 18, 20}, 87, 31, 28, 15, 320},  {{525, 165}, {21, 24, 21, 24}, 102, 36, 33, 18, 370},
    {{600, 185}, {24, 28, 24, 28}, 117, 41, 38, 22, 420}, {{675, 205}, {27, 32, 27, 32}, 132, 46, 43, 26, 470},
    {{750, 225}, {30, 36, 30, 36}, 147, 51, 48, 30, 520}, {{825, 245}, {33, 40, 33, 40}, 162, 56, 53, 34, 570},
    {{900, 265}, {36, 44, 36, 44}, 177, 61, 58, 40, 630},
};

// Shared by every card: each constructor overwrites it with the current scale index, and buildCard
// and setIcon read it later, so they use the index seen by the most recently constructed card.
int g_dpiIndex = 1;

constexpr DWORD kOnlineName = 0xFF1F1C1B;
constexpr DWORD kGrey = 0xFF868686;

const wchar_t* kVeil = L"png/background_color_12.png";

}  // namespace

SIZE HomeDeviceItem::tileSize(int dpiIndex) { return dpiValueAt(kCard, dpiIndex).tile; }

HomeDeviceItem::HomeDeviceItem(DeviceCardHost& host) : host_(host)
{
    g_dpiIndex = getDpiScaleIndex();
    // Fixed at construction; setStorageUsage scales the filled part against this width.
    barFullWidth = dpiValueAt(kCard, g_dpiIndex).barFullWidth;
}

void HomeDeviceItem::buildCard()
{
    const CardSizes& cs = dpiValueAt(kCard, g_dpiIndex);
    SetInset(cs.inset);
    auto* row = new CHorizontalLayoutUI();
    Add(row);

    auto* iconCell = addCenteredInColumn<CContainerUI>(row, cs.iconSide, cs.iconSide);
    icon = new CommonProfileIcon();
    icon->veilImage = kVeil;
    iconCell->Add(icon);
    icon->setImage(L"png/nas_4.png", cs.iconSide);
    // A new card starts inactive, so the PaintNormal call at the end of buildCard gives it the
    // offline background.
    icon->setActive(false);

    auto* gap = new CControlUI();
    gap->SetFixedWidth(15);
    row->Add(gap);

    auto* column = new CVerticalLayoutUI();
    row->Add(column);
    nameLabel = new CLabelUI();
    styleLabel(nameLabel, 2, kOnlineName, "left");
    nameLabel->SetFixedHeight(cs.nameHeight);
    column->Add(nameLabel);

    storagePanel = new CVerticalLayoutUI();
    column->Add(storagePanel);
    storagePanel->Add(newSpacer());
    storageLabel = new CLabelUI();
    styleLabel(storageLabel, 3, kGrey, "left");
    storageLabel->SetFixedHeight(cs.storageHeight);
    storagePanel->Add(storageLabel);
    addSpacer(storagePanel, 6);
    barTrack = new CHorizontalLayoutUI();
    barTrack->SetBkColor(0x0F000000);
    barTrack->SetBorderRound(SIZE{1, 1});
    barTrack->SetFixedHeight(cs.barHeight);
    barTrack->SetFixedWidth(barFullWidth);
    storagePanel->Add(barTrack);
    barFill = new CHorizontalLayoutUI();
    barFill->SetBkColor(0xFF47E297);
    barFill->SetBkColor2(0xFF22C05E);
    barFill->SetBorderRound(SIZE{1, 1});
    barFill->SetFixedHeight(cs.barHeight);
    // The fill starts at width 0 and sits before a spacer inside the track, so it grows from the
    // left edge as setStorageUsage widens it.
    barFill->SetFixedWidth(0);
    barTrack->Add(barFill);
    barTrack->Add(newSpacer());

    statusRow = new CHorizontalLayoutUI();
    statusRow->SetChildPadding(6);
    column->Add(statusRow);
    auto* spinner = addCenteredInColumn<CContainerUI>(statusRow, 14, 14);
    spinner->Add(createLoadingAnimation(L"gif/gif_4.png"));
    // The whole cell holding the spinner, not the animation itself, so setInactive can hide the
    // spinner's column together with its space.
    spinnerColumn = cellOf(spinner);
    statusLabel = new CLabelUI();
    styleLabel(statusLabel, 3, kGrey, "left");
    statusRow->Add(statusLabel);
    PaintNormal();
}

std::string HomeDeviceItem::faccid() const
{
    return DeviceIdOf(device);
}

// False before buildCard has created the icon.
bool HomeDeviceItem::isOnline() const { return icon && icon->active; }

void HomeDeviceItem::setDevice(const Json::Value& entry)
{
    device = entry;
    const std::string id = faccid();
    // The control's name comes from the device id; an entry with no text id gives just the prefix.
    SetName(Utf8ToWide("card:" + id).c_str());
    const std::wstring name = host_.deviceName(id);
    nameLabel->SetText(name.c_str());
    nameLabel->SetToolTip(name.c_str());
    std::wstring path;
    // The picture is replaced only when the host has one for the device; otherwise the picture set
    // in buildCard stays.
    if (host_.deviceThumbnail(id, path)) setIcon(path);
}

void HomeDeviceItem::setIcon(const std::wstring& path)
{
    // A path that does not exist leaves the current picture untouched.
    if (!FileExists(path)) return;
    icon->setImage(path, dpiValueAt(kCard, g_dpiIndex).iconSide);
    // A new picture keeps the card's state.
    icon->setActive(icon->active);
}

void HomeDeviceItem::setStorageUsage(std::uint64_t used, std::uint64_t total)
{
    std::wstring text = L"已用" + formatByteSizeWide(used) + L"/共" + formatByteSizeWide(total);
    if (text.size() > 4095) text.resize(4095);
    storageLabel->SetText(text.c_str());
    // Counted in long double: the product of a width and a byte count near
    // 2^64 does not fit 64 bits.
    const long double share = total != 0 ? static_cast<long double>(std::min(used, total)) / total : 0;
    // Example: used 30 GiB of 120 GiB gives share 0.25; with a full width of 205 the fill is 51
    // px. A used value above total is clamped, so the bar is never longer than the track. A total
    // of 0 gives width 0, which hides the fill.
    const std::uint64_t width = static_cast<std::uint64_t>(share * barFullWidth);
    if (width == 0) {
        barFill->SetVisible(false);
        return;
    }
    // A bar that was empty before shows again once there is something used.
    barFill->SetFixedWidth(static_cast<int>(width > 1000000 ? 1000000 : width));
    barFill->SetVisible(true);
}

// Common body of the four inactive states. It reports the device offline to the host on every
// call, even if the card was already inactive. With greyName false the name keeps whatever colour
// it had before.
void HomeDeviceItem::setInactive(const wchar_t* text, DWORD textColor, bool spinner, bool greyName)
{
    storagePanel->SetVisible(false);
    statusRow->SetVisible(true);
    spinnerColumn->SetVisible(spinner);
    statusLabel->SetText(text);
    statusLabel->SetTextColor(textColor);
    if (greyName) nameLabel->SetTextColor(kGrey);
    icon->setActive(false);
    PaintNormal();
    host_.deviceShown(faccid(), false);
}

void HomeDeviceItem::setConnecting() { setInactive(L"正在连接...", kGrey, true, true); }
void HomeDeviceItem::setOffline() { setInactive(L"已离线", kGrey, false, true); }
void HomeDeviceItem::setTimeout() { setInactive(L"连接超时", kGrey, false, true); }

void HomeDeviceItem::setError(const std::wstring& text)
{
    // An error is drawn in red and leaves the name's colour unchanged; the tooltip carries the
    // same text as the label.
    setInactive(text.c_str(), 0xFFE95F5F, false, false);
    statusLabel->SetToolTip(text.c_str());
}

void HomeDeviceItem::setOnline()
{
    const std::string id = faccid();
    // A card with no device id stays as it is, and the host is not told.
    if (id.empty()) return;
    storagePanel->SetVisible(true);
    statusRow->SetVisible(false);
    icon->setActive(true);
    nameLabel->SetTextColor(kOnlineName);
    PaintNormal();
    host_.deviceShown(id, true);
}

void HomeDeviceItem::PaintNormal() { SetBkColor(isOnline() ? 0xFFF3F3F3 : 0xFFFAFAFA); }
void HomeDeviceItem::PaintHover() { SetBkColor(0xFFF5E6D7); }
void HomeDeviceItem::PaintPressed() { SetBkColor(0xFFF7DFC6); }
void HomeDeviceItem::PaintDisabled() { SetBkColor(0); }

void HomeDeviceItem::OnDoubleClick()
{
    if (onOpen) onOpen(faccid());
}

void HomeDeviceItem::OnRightClick()
{
    const std::string id = faccid();
    // The menu is offered in any state, but only for a card that has a device id.
    if (!id.empty()) host_.showDeviceMenu(id);
}
