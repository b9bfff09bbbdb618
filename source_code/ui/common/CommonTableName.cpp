#include "ui/common/CommonTableName.h"

#include "platform/ui/UIManager.h"
#include "quillmerecommon/VisibleText.h"
#include "quillmerecommon/FileHelpers.h"
#include "ui/base/LayoutHelpers.h"
#include "ui/base/WindowBaseUI.h"
#include "ui/common/CommonButton.h"
#include "ui/common/CommonEdit.h"
#include "ui/common/CommonImage.h"
#include "ui/common/UiTextHelpers.h"

namespace {
const int kIconSize[9] = {28, 32, 36, 40, 44, 48, 52, 62, 76};
const int kBadgeSize[9] = {14, 16, 18, 20, 22, 24, 26, 28, 32};
}  // namespace

int CommonTableName::iconSize(int dpiIndex) { return dpiValueAt(kIconSize, dpiIndex); }
int CommonTableName::badgeSize(int dpiIndex) { return dpiValueAt(kBadgeSize, dpiIndex); }

CommonTableName::CommonTableName()
{
    const int index = getDpiScaleIndex();
    const int side = iconSize(index);
    const int badgeSide = badgeSize(index);

    auto* row = appendRow(this, {.inset = MakeRect(24, 0, 10, 0), .padding = 6});

    iconCell = addCenteredInColumn<CContainerUI>(row, side, side);
    icon = new CommonImage();
    icon->SetFixedWidth(side);
    icon->SetFixedHeight(side);
    iconCell->Add(icon);
    // The badge sits in the bottom-right corner over the icon.
    auto* overlay = new CVerticalLayoutUI();
    overlay->SetMouseEnabled(false);
    overlay->Add(newSpacer());
    auto* badgeRow = new CHorizontalLayoutUI();
    badgeRow->SetFixedHeight(badgeSide);
    badgeRow->Add(newSpacer());
    badge = new CControlUI();
    badge->SetFixedWidth(badgeSide);
    badge->SetBkImage(L"png/file_icon_42.png");
    badgeRow->Add(badge);
    overlay->Add(badgeRow);
    iconCell->Add(overlay);
    badge->SetVisible(false);

    auto* stack = new CContainerUI();
    row->Add(stack);
    nameButton = new CommonButton();
    stack->Add(nameButton);
    renameEdit = newRenameEdit(&CommonTableName::onRenameCommit, &CommonTableName::onRenameCancel, this);
    stack->Add(renameEdit);
}

CommonEdit* newRenameEdit(void (*onCommit)(const std::wstring& text, void* context, bool changed),
                          void (*onCancel)(void* context), void* context)
{
    auto* edit = new CommonEdit();
    edit->editor->SetMaxChar(COMMON_EDIT_RENAME_MAX_CHARS);
    edit->onCommit = onCommit;
    edit->onCommitContext = context;
    edit->onCancel = onCancel;
    edit->SetVisible(false);
    return edit;
}

void CommonTableName::showName(const std::wstring& name)
{
    m_name = name;
    // Controls and bidi overrides shown as what they are, never obeyed. The
    // name fills its cell whatever the button's style: a longer name ends in
    // "…" and shows whole in the tooltip.
    const std::wstring shown = VisibleText(name);
    nameButton->setText(shown, 2, "left");
    nameButton->SetFixedWidth(0);
    nameButton->SetToolTip(shown.c_str());
}

void CommonTableName::setName(const std::wstring& name, bool keep)
{
    keepExtension = keep;
    showName(name);
    icon->setImage(getFileTypeInfo(name, FILE_TYPE_SMALL_ICON));
}

void CommonTableName::setBadgeVisible(bool visible) { badge->SetVisible(visible); }
void CommonTableName::setBadgeImage(const std::wstring& path) { badge->SetBkImage(imageDesc(path).c_str()); }

void CommonTableName::beginRename()
{
    nameButton->SetVisible(false);
    renameEdit->SetVisible(true);
    const std::wstring ext = GetNameExtension(m_name);
    std::wstring text = m_name;
    if (!ext.empty() && keepExtension)
        text = m_name.substr(0, m_name.size() - ext.size() - 1);
    renameEdit->setText(text, L"left");
    m_renaming = true;
    if (m_pManager)
        m_pManager->SetFocus(renameEdit->editor);
    // The edit holds the name before its extension (or the whole name):
    // selected, so typing replaces it.
    renameEdit->editor->SetSelAll();
}

void CommonTableName::endRename()
{
    m_renaming = false;
    nameButton->SetVisible(true);
    renameEdit->SetVisible(false);
}

void CommonTableName::onRenameCancel(void* context)
{
    auto* self = static_cast<CommonTableName*>(context);
    if (!self->m_renaming)
        return;
    self->endRename();
    if (self->m_pManager)
        self->m_pManager->SetFocus(nullptr);
}

void CommonTableName::onRenameCommit(const std::wstring& text, void* context, bool changed)
{
    auto* self = static_cast<CommonTableName*>(context);
    // Commits after the rename ended (the edit losing the focus as it is
    // hidden) belong to no rename.
    if (!self->m_renaming)
        return;
    if (!changed && !text.empty()) {
        // Typing in progress. A focus loss without any edit also reports
        // "unchanged": it ends the rename without a new name.
        if (!self->renameEdit->editor->IsFocused())
            self->endRename();
        return;
    }
    self->endRename();
    if (!isValidName(text))
        return;
    std::wstring newName = text;
    const std::wstring ext = GetNameExtension(self->m_name);
    if (self->keepExtension && !ext.empty())
        newName = text + L"." + ext;
    if (newName == self->m_name)
        return;
    if (isValidName(newName)) {
        self->showName(newName);
        if (self->onRenamed)
            self->onRenamed(newName, self->onRenamedContext);
    }
}
