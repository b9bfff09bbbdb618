#include "ui/common/CommonImage.h"

#include "platform/ui/UIManager.h"
#include "platform/ui/UIRender.h"
#include "quillmerecommon/FileHelpers.h"
#include "ui/base/LayoutHelpers.h"

namespace {
std::wstring slashes(std::wstring s)
{
    for (auto& c : s)
        if (c == L'\\') c = L'/';
    return s;
}
}  // namespace

std::wstring probeImagePath(const std::wstring& path)
{
    std::wstring name = slashes(path);
    if (!name.empty() && name[0] != L'/') {
        std::wstring inSkin = std::wstring(CPaintManagerUI::GetResourcePath()) + name;
        if (FileExists(inSkin)) return inSkin;
    }
    return name;
}

SIZE measureImage(const std::wstring& path)
{
    std::wstring probe = probeImagePath(path);
    if (probe.empty()) return SIZE();
    return CRenderEngine::GetImageFileSize(probe.c_str());
}

// --- CommonImage ---

CommonImage::CommonImage() = default;

void CommonImage::setImage(const std::wstring& path)
{
    SIZE natural = measureImage(path);
    const long W = natural.cx, H = natural.cy;
    const long bw = GetFixedWidth(), bh = GetFixedHeight();
    long w = 0, h = 0;
    if (H < W) {
        w = bw;
        h = H * bw / W;
    } else if (H > 0) {
        h = bh;
        w = bh * W / H;
    }
    naturalWidth = static_cast<int>(W);
    naturalHeight = static_cast<int>(H);
    RemoveAll();
    Add(newSpacer());
    m_picture = addCenteredInColumn<CControlUI>(this, static_cast<int>(w), static_cast<int>(h));
    Add(newSpacer());
    m_picture->SetBkImage(imageDesc(path).c_str());
}

// --- CommonProfileIcon ---

CommonProfileIcon::CommonProfileIcon() = default;

void CommonProfileIcon::setImage(const std::wstring& path, int size_)
{
    RemoveAll();
    veil = nullptr;
    SIZE natural = measureImage(path);
    const long W = natural.cx, H = natural.cy;
    std::wstring probe = probeImagePath(path);

    m_picture = new CContainerUI();
    RECT crop;
    if (H < W) {
        auto* column = new CVerticalLayoutUI();
        Add(column);
        column->Add(newSpacer());
        auto* row = new CHorizontalLayoutUI();
        row->SetFixedHeight(size_);
        column->Add(row);
        column->Add(newSpacer());
        row->Add(newSpacer());
        m_picture->SetFixedWidth(size_);
        row->Add(m_picture);
        row->Add(newSpacer());
        crop = MakeRect((W - H) / 2, 0, (W - H) / 2 + H, H);
    } else {
        auto* row = new CHorizontalLayoutUI();
        Add(row);
        row->Add(newSpacer());
        auto* column = new CVerticalLayoutUI();
        column->SetFixedWidth(size_);
        row->Add(column);
        row->Add(newSpacer());
        column->Add(newSpacer());
        m_picture->SetFixedHeight(size_);
        column->Add(m_picture);
        column->Add(newSpacer());
        crop = MakeRect(0, (H - W) / 2, W, (H - W) / 2 + W);
    }
    CDuiString image = CRenderEngine::MakeImageString(probe, &crop);
    if (W == 0 || H == 0) {
        // Unreadable: the picture of the device kind named by the file.
        std::wstring name = slashes(path);
        size_t slash = name.rfind(L'/');
        if (slash != std::wstring::npos && slash > 0) {
            std::wstring file = name.substr(slash + 1);
            std::wstring fallback = std::wstring(CPaintManagerUI::GetResourcePath()) +
                                    (file.compare(0, 3, L"vkp") == 0 ? L"png/vkp.png" : L"png/vkh.png");
            RECT full = MakeRect(0, 0, 800, 800);
            image = CRenderEngine::MakeImageString(fallback, &full);
        }
    }
    m_picture->SetAttribute(L"bkimage", image.c_str());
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
    if (!veil) {
        veil = new CControlUI();
        Add(veil);
    }
    veil->SetBkImage(active_ ? L"" : imageDesc(veilImage).c_str());
    active = active_;
}
