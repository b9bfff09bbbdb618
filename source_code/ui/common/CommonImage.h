// Picture widgets. CommonImage shows an image scaled to fit its own fixed box
// without distortion, centred, and keeps the image's natural size.
// CommonProfileIcon shows the centre square of an image in a size x size
// square, falls back to the device-kind picture when the image cannot be
// read, can lay a mask over it and grey itself out with a veil.
//
// Relative names are looked up in the skin folder first, then as given.
#pragma once

#include "platform/ui/UIContainer.h"

#include <string>

// The path under which an image name is measured: the skin folder's file
// when it exists there, else the name as given ('\\' becomes '/').
std::wstring probeImagePath(const std::wstring& path);
// Natural size of an image (0 x 0 when it cannot be read).
SIZE measureImage(const std::wstring& path);
// The size a picture of that natural size is drawn at in a box of boxWidth
// x boxHeight without distortion: a wide picture takes the box's width, any
// other its height (0 x 0 for a picture that could not be read).
SIZE fitPictureSize(SIZE natural, long boxWidth, long boxHeight);

class CommonImage : public CHorizontalLayoutUI {
public:
    CommonImage();

    int naturalWidth = 0;
    int naturalHeight = 0;

    // Shows the image fitted into the box (own fixed width and height, set
    // before), centred; records the natural size.
    void setImage(const std::wstring& path);
    // The picture cell of the last setImage (null before).
    CControlUI* picture() const { return m_picture; }

private:
    bool refit(int width, int height);

    CControlUI* m_picture = nullptr;
    std::wstring m_path;
};

class CommonProfileIcon : public CContainerUI {
public:
    CommonProfileIcon();

    std::wstring imagePath;
    int size = 0;
    std::wstring veilImage = L"png/background_color_11.png";
    CControlUI* veil = nullptr;
    bool active = true;

    void setImage(const std::wstring& path, int size);
    void setImageWithMask(const std::wstring& maskImage);
    void setActive(bool active);

    // The picture cell and the image description it shows.
    CControlUI* picture() const { return m_picture; }

protected:
    SIZE LayoutChildren(const RECT& rc) override;

private:
    CControlUI* m_picture = nullptr;
};
