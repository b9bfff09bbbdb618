/*
 * Builds one browse tile as a vertical column: a centred square picture with a hidden badge laid
 * over its bottom row, then a name box holding both the name button and the rename edit. Only one
 * of the two is visible at a time. startRename swaps in the edit, and the edit's callbacks either
 * restore the button or commit. A commit checks the text, puts a file's extension back, shows the
 * new name at once and asks the engine to rename the file or the label/folder. The tile's sizes
 * come from a table picked by the DPI scale index.
 */
#include "browse/BrowseListItem.h"
#include "browse/BrowseFamily.h"

#include "engine/ProcessHelper.h"
#include "platform/ui/UIManager.h"
#include "quillmerecommon/VisibleText.h"
#include "quillmerecommon/FileHelpers.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonImage.h"
#include "ui/common/CommonTableName.h"
#include "ui/common/UiTextHelpers.h"
#include "ui/common/WeakHintUI.h"

namespace {

// One row per DPI scale index 1 to 9: picture side, badge side, name width and name height.
constexpr BrowseListItem::Sizes kSizes[9] = {
    {100, 32, 100, 25}, {110, 35, 110, 31}, {120, 38, 120, 38}, {130, 41, 130, 44}, {140, 44, 140, 50},
    {150, 47, 150, 56}, {160, 50, 160, 62}, {170, 53, 170, 68}, {180, 59, 190, 78},
};

void toast(const wchar_t* text, bool error)
{
    if (WeakHintUI* bar = WeakHintUI::getMainInstance()) bar->show(text, error);
}

}  // namespace

BrowseListItem::Sizes BrowseListItem::sizesFor(int dpiIndex)
{
    // An index outside 1..9 falls back to the second row {110, 35, 110, 31}; index 3, for example,
    // gives {120, 38, 120, 38}.
    return dpiIndex >= 1 && dpiIndex <= 9 ? kSizes[dpiIndex - 1] : kSizes[1];
}

// Called through the edit's onMaxChar hook; its context argument is not used.
void showNameTooLong(void*) { toast(L"名称长度不能超过64个字符", true); }

BrowseListItem::BrowseListItem()
{
    const Sizes s = sizesFor(getDpiScaleIndex());
    auto* column = new CVerticalLayoutUI();
    Add(column);
    column->Add(newSpacer());

    // The picture in a centred square with the badge over its bottom row.
    auto* box = addCenteredInRow<CContainerUI>(column, s.side, s.side);
    picture = new CommonImage();
    picture->SetFixedWidth(s.side);
    picture->SetFixedHeight(s.side);
    box->Add(picture);
    auto* overlay = new CVerticalLayoutUI();
    // The overlay ignores the mouse, so clicks pass through it to the picture and tile underneath.
    overlay->SetMouseEnabled(false);
    // The spacer pushes the badge row to the bottom of the square.
    overlay->Add(newSpacer());
    auto* badgeRow = new CHorizontalLayoutUI();
    badgeRow->SetFixedHeight(s.badge);
    overlay->Add(badgeRow);
    badge = addCenteredInColumn<CControlUI>(badgeRow, s.badge, s.badge);
    badge->SetBkImage(imageDesc(L"png/file_icon_42.png").c_str());
    // The badge stays hidden until some caller shows it.
    badge->SetVisible(false);
    box->Add(overlay);

    auto* nameBox = addCenteredInRow<CContainerUI>(column, s.nameWidth, s.nameHeight);
    nameButton = new CommonButton();
    nameButton->style = 2;
    // The button is disabled, so it only displays the name.
    nameButton->disabled = true;
    nameBox->Add(nameButton);
    // Passing this as context lets the static callbacks find the tile again.
    nameEdit = newRenameEdit(&BrowseListItem::onRenameEdited, &BrowseListItem::onRenameCancelled, this);
    nameEdit->onMaxChar = &showNameTooLong;
    nameBox->Add(nameEdit);
    column->Add(newSpacer());
}

BrowseListItem::~BrowseListItem() = default;

void BrowseListItem::setName(const std::wstring& name)
{
    // name_ keeps the raw name, which rename compares against and extends; only the displayed copy
    // is made visible.
    name_ = name;
    // Controls and bidi overrides shown as what they are, never obeyed.
    const std::wstring shown = VisibleText(name);
    nameButton->setText(shown, 2, "center");
    nameButton->SetToolTip(shown.c_str());
}

std::wstring BrowseListItem::getName() const { return name_; }

void BrowseListItem::setPicture(const std::wstring& path) { picture->setImage(path); }

bool BrowseListItem::isRenaming() const { return nameEdit->IsVisible(); }

void BrowseListItem::startRename()
{
    nameButton->SetVisible(false);
    nameEdit->SetVisible(true);
    const std::wstring name = getName();
    const std::wstring ext = GetNameExtension(name);
    // For "photo.jpg" the edit gets "photo"; the extra -1 drops the dot. A folder, or a file with
    // no extension, is edited whole.
    const std::wstring text = isFile && !ext.empty() ? name.substr(0, name.size() - ext.size() - 1) : name;
    nameEdit->setText(text, L"left");
    // With no manager attached, focus is skipped but the text is still selected.
    if (m_pManager) m_pManager->SetFocus(nameEdit->editor);
    nameEdit->editor->SetSelAll();
}

void BrowseListItem::endRename()
{
    nameButton->SetVisible(true);
    nameEdit->SetVisible(false);
}

void BrowseListItem::onRenameCancelled(void* context)
{
    auto* self = static_cast<BrowseListItem*>(context);
    // A cancel that arrives after the edit has already closed changes nothing.
    if (!self->isRenaming()) return;
    self->endRename();
    if (self->m_pManager) self->m_pManager->SetFocus(nullptr);
}

void BrowseListItem::onRenameEdited(const std::wstring& text, void* context, bool changed)
{
    auto* self = static_cast<BrowseListItem*>(context);
    if (!changed || !self->isRenaming()) return;
    self->endRename();
    // An invalid name just closes the edit, and the old name remains.
    if (!isValidName(text)) return;
    const std::wstring current = self->getName();
    const std::wstring ext = GetNameExtension(current);
    // "photo" plus "." plus "jpg" gives "photo.jpg"; a label or folder takes the typed text as is.
    const std::wstring newName = self->isFile && !ext.empty() ? text + L"." + ext : text;
    // An unchanged name sends no request to the engine.
    if (newName == current) return;
    // The tile shows the new name before the device answers.
    self->setName(newName);
    ProcessHelper& ph = BrowseFamily::context().engine;
    // A file id wins. When both ids are empty, only the shown name changes.
    if (!self->fileId.empty()) {
        ph.renameNasLabelOrFile(self->fileId, newName, true);
        toast(L"正在重命名文件...", false);
    } else if (!self->labelIdOrPath.empty()) {
        ph.renameNasLabelOrFile(self->labelIdOrPath, newName, false);
        toast(L"正在重命名目录...", false);
    }
}
