// The pick-files-and-folders dialog of the upload command: one modal dialog
// (a folder's entries in a list with multiple selection, a path field and
// the caller's button, 取消 and 显示隐藏文件) in which the user selects any mix
// of files and folders and presses the button; the chosen local paths go to
// onPicked. The same dialog, listing folders alone, picks a local folder
// (PickFolder). Both are drawn at the client's DPI index.
#pragma once

#include "platform/ui/UIDefs.h"

#include <string>
#include <vector>

class QDialog;

// Id of the extra button that delivers the selection.
constexpr int FILE_PICKER_BUTTON_ID = 601;

class PickFilesDialog {
public:
    // withHidden: dot-entries were shown when the paths were picked, so the
    // picked folders are sent with theirs; otherwise a folder's hidden
    // entries stay behind (an entry picked by itself is always sent).
    typedef void (*PickedFn)(const std::vector<std::wstring>& paths, bool withHidden);

    static PickFilesDialog& getInstance();

    // Receives the chosen paths, in selection order; set by the caller
    // before show.
    PickedFn onPicked = nullptr;
    // The dialog while it is shown, else null.
    QDialog* dialog = nullptr;

    // Shows the dialog modally over parent (may be null) and returns when it
    // is closed. The button delivers the selection, or the folder shown
    // when nothing is selected and the user confirms it in a message box
    // naming the folder and its number of files, then closes the dialog;
    // 取消, Esc or the title bar deliver nothing. Starting folder: the user's
    // home folder, or startFolder when it is set; a delivery sets
    // startFolder to the folder it was picked from.
    void show(const std::wstring& buttonText, const std::wstring& title, HWND parent);

    // The folder the next dialog opens in (empty: the home folder); the
    // folder of the last pick.
    std::wstring startFolder;

    // Library internal: the button's handler.
    void onPickButton();

private:
    PickFilesDialog() = default;
};

// What a folder is picked for; each purpose opens where its own last pick
// was made.
enum class FolderPurpose { Download, Backup };

// The folder picker: the dialog above listing folders alone, with the
// buttons 确定 and 取消. 确定 gives the selected folder, or the folder shown
// when none is selected; 取消, Esc or the title bar give an empty text. It
// opens in the folder of the last pick for the purpose; the first time, a
// download opens in the user's Downloads folder (XDG user dirs) and a backup
// in the home folder (either falls back to the home folder when missing).
std::wstring PickFolder(FolderPurpose purpose, const std::wstring& title, HWND parent);

// The folder the next PickFolder for the purpose opens in; tests set and
// clear it (empty: the first-time folder).
std::wstring& LastPickedFolder(FolderPurpose purpose);
