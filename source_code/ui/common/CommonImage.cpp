#include "ui/common/CommonImage.h"

#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"
#include "quillmerecommon/DeviceKind.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"
#include "ui/base/LayoutHelpers.h"

#include <mutex>
#include <unordered_map>

namespace {
std::wstring slashes(std::wstring s)
{
    for (auto& c : s)
        if (c == L'\\') c = L'/';
    return s;
}

// The skin's own pictures ship with the client and do not change while it
// runs, and every tree row, check box and tile measures a few of them: the
// place and size of a name found in the skin folder are looked up once.
// Other pictures (thumbnails, the user's files) are checked each time, as
// is a name not (yet) in the skin folder.
struct SkinPicture {
    std::wstring path;
    SIZE size{};
    bool measured = false;
    CDuiString square;  // the description of its middle square, once made
};

constexpr std::size_t kSkinPicturesKept = 4096;
std::mutex g_skinMutex;
std::unordered_map<std::wstring, SkinPicture> g_skinPictures;  // by skin folder + '\n' + name

// The skin folder's file of a relative name, remembered once it exists.
bool skinPicture(const std::wstring& name, SkinPicture& out)
{
    if (name.empty() || name[0] == L'/') return false;
    const std::wstring folder(CPaintManagerUI::GetResourcePath());
    const std::wstring key = folder + L'\n' + name;
    {
        std::lock_guard<std::mutex> lock(g_skinMutex);
        auto it = g_skinPictures.find(key);
        if (it != g_skinPictures.end()) {
            out = it->second;
            return true;
        }
    }
    const std::wstring inSkin = folder + name;
    if (!FileExists(inSkin)) return false;
    out = SkinPicture{inSkin, SIZE{}, false, CDuiString()};
    std::lock_guard<std::mutex> lock(g_skinMutex);
    if (g_skinPictures.size() >= kSkinPicturesKept) g_skinPictures.clear();
    g_skinPictures.emplace(key, out);
    return true;
}

void rememberSize(const std::wstring& name, const SIZE& size)
{
    const std::wstring key = std::wstring(CPaintManagerUI::GetResourcePath()) + L'\n' + name;
    std::lock_guard<std::mutex> lock(g_skinMutex);
    auto it = g_skinPictures.find(key);
    if (it == g_skinPictures.end()) return;
    it->second.size = size;
    it->second.measured = true;
}

void rememberSquare(const std::wstring& name, const CDuiString& square)
{
    const std::wstring key = std::wstring(CPaintManagerUI::GetResourcePath()) + L'\n' + name;
    std::lock_guard<std::mutex> lock(g_skinMutex);
    auto it = g_skinPictures.find(key);
    if (it != g_skinPictures.end() && it->second.measured) it->second.square = square;
}

// The description of a picture's middle square as a picture box draws it;
// a picture that cannot be read shows its device kind's (named by the
// file). A skin picture's is made once.
// The skin picture whose square was asked for last (rows of a list ask for
// the same one thousands of times).
struct LastSquare {
    std::wstring folder, path;
    CDuiString square;
};
LastSquare g_lastSquare;

CDuiString pictureSquare(const std::wstring& path)
{
    const std::wstring folder(CPaintManagerUI::GetResourcePath());
    {
        std::lock_guard<std::mutex> lock(g_skinMutex);
        if (!g_lastSquare.square.empty() && g_lastSquare.path == path && g_lastSquare.folder == folder)
            return g_lastSquare.square;
    }
    const std::wstring name = slashes(path);
    SkinPicture skin;
    if (skinPicture(name, skin) && skin.measured && !skin.square.empty()) {
        std::lock_guard<std::mutex> lock(g_skinMutex);
        g_lastSquare = LastSquare{folder, path, skin.square};
        return skin.square;
    }
    const SIZE natural = measureImage(path);
    const long W = natural.cx, H = natural.cy;
    const RECT crop =
        H < W ? MakeRect((W - H) / 2, 0, (W - H) / 2 + H, H) : MakeRect(0, (H - W) / 2, W, (H - W) / 2 + W);
    CDuiString image = CRenderEngine::MakeImageString(probeImagePath(path), &crop);
    if (W == 0 || H == 0) {
        const size_t slash = name.rfind(L'/');
        if (slash != std::wstring::npos && slash > 0) {
            const std::wstring file = name.substr(slash + 1);
            const std::wstring fallback = std::wstring(CPaintManagerUI::GetResourcePath()) +
                                          (IsPcHostedDevice(WideToUtf8(file)) ? L"png/vkp.png" : L"png/vkh.png");
            const RECT full = MakeRect(0, 0, 800, 800);
            image = CRenderEngine::MakeImageString(fallback, &full);
        }
        return image;
    }
    rememberSquare(name, image);
    return image;
}
}  // namespace

std::wstring probeImagePath(const std::wstring& path)
{
    std::wstring name = slashes(path);
    SkinPicture skin;
    if (skinPicture(name, skin)) return skin.path;
    return name;
}

SIZE measureImage(const std::wstring& path)
{
    const std::wstring name = slashes(path);
    SkinPicture skin;
    if (skinPicture(name, skin)) {
        if (skin.measured) return skin.size;
        const SIZE size = CRenderEngine::GetImageFileSize(skin.path.c_str());
        // A picture that cannot be read (yet) is measured again next time.
        if (size.cx > 0 && size.cy > 0) rememberSize(name, size);
        return size;
    }
    if (name.empty()) return SIZE();
    return CRenderEngine::GetImageFileSize(name.c_str());
}

SIZE fitPictureSize(SIZE natural, long boxWidth, long boxHeight)
{
    const long W = natural.cx, H = natural.cy;
    if (H < W) return SIZE{boxWidth, H * boxWidth / W};
    if (H > 0) return SIZE{boxHeight * W / H, boxHeight};
    return SIZE{0, 0};
}

// --- CommonImage ---

CommonImage::CommonImage() = default;

void CommonImage::setImage(const std::wstring& path)
{
    const SIZE natural = measureImage(path);
    const SIZE fitted = fitPictureSize(natural, GetFixedWidth(), GetFixedHeight());
    const long w = fitted.cx, h = fitted.cy;
    naturalWidth = static_cast<int>(natural.cx);
    naturalHeight = static_cast<int>(natural.cy);
    if (path != m_path || !refit(static_cast<int>(w), static_cast<int>(h))) {
        RemoveAll();
        Add(newSpacer());
        m_picture = addCenteredInColumn<CControlUI>(this, static_cast<int>(w), static_cast<int>(h));
        Add(newSpacer());
        m_path = path;
    }
    m_picture->SetBkImage(imageDesc(path).c_str());
}

// The same picture again (a check box refits both faces on every resize, a
// tree row's box once it is first placed): its cells take the new size when
// they have the form it needs (centred at a height, or filling the column).
// Another picture gets cells of its own.
bool CommonImage::refit(int width, int height)
{
    if (!m_picture || GetCount() != 3) return false;
    auto* column = reinterpret_cast<CControlUI*>(m_picture->GetTag());
    if (!column || column != GetItemAt(1)) return false;
    auto* cells = static_cast<CContainerUI*>(column->GetInterface(L"Container"));
    const bool centred = height != 0;
    if (!cells || cells->GetCount() != (centred ? 3 : 1) || cells->GetItemAt(centred ? 1 : 0) != m_picture)
        return false;
    column->SetMinWidth(width);
    column->SetFixedWidth(width);
    m_picture->SetFixedHeight(height);
    return true;
}

// --- CommonProfileIcon ---

CommonProfileIcon::CommonProfileIcon() = default;

void CommonProfileIcon::setImage(const std::wstring& path, int size_)
{
    RemoveAll();
    veil = nullptr;
    // One cell of the picture's size, centred by LayoutChildren: a tree
    // shows thousands of these, and spacers around it would triple a row.
    m_picture = new CControlUI();
    m_picture->SetFixedWidth(size_);
    m_picture->SetMinWidth(size_);
    m_picture->SetFixedHeight(size_);
    Add(m_picture);
    m_picture->SetBkImage(pictureSquare(path).c_str());
    imagePath = path;
    size = size_;
    setActive(active);
}

void CommonProfileIcon::setImageWithMask(const std::wstring& maskImage)
{
    setImage(imagePath, size);
    auto* mask = new CControlUI();
    mask->SetBkImage(imageDesc(maskImage).c_str());
    Add(mask);
    if (veil) {
        // Keep the veil on top of the mask.
        Remove(veil);
        veil = nullptr;
    }
    setActive(active);
}

void CommonProfileIcon::setActive(bool active_)
{
    active = active_;
    // The veil is made the first time the icon goes inactive; an active
    // icon that never was needs none.
    if (!veil && active_) return;
    if (!veil) {
        veil = new CControlUI();
        Add(veil);
    }
    veil->SetBkImage(active_ ? L"" : imageDesc(veilImage).c_str());
}

SIZE CommonProfileIcon::LayoutChildren(const RECT& rc)
{
    const SIZE need = CContainerUI::LayoutChildren(rc);
    // A mask and the veil cover the icon; the picture sits in its middle.
    if (m_picture && GetItemIndex(m_picture) >= 0) {
        const long left = rc.left + (rc.right - rc.left - size) / 2, top = rc.top + (rc.bottom - rc.top - size) / 2;
        m_picture->SetPos(MakeRect(left, top, left + size, top + size), false);
    }
    return need;
}
