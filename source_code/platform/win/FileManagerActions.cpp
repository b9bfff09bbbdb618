/*
 * Writes and removes the folder context-menu action files of several file managers under the
 * user's XDG data folder, and picks the icon those files name. PublishFolderAction checks the id,
 * removes the old folder handler entry, quotes the program once, renders one text per file format,
 * writes each through WriteFileIfChanged, and hands the Thunar part to PublishThunarAction;
 * RemoveFolderAction undoes the same set. FolderActionFiles fixes which path gets which text, so
 * its order and the writes in PublishFolderAction must stay in step. ProgramIconFor tries theme
 * icons first, then picture files.
 */
#include "platform/win/FileManagerActions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/win/AppData.h"
#include "platform/win/Registry.h"
#include "platform/win/ThunarActions.h"
#include "platform/win/WholeFile.h"

namespace fs = std::filesystem;

namespace {

// The id goes unescaped into file names and a group header, so only letters, digits, '_' and '-'
// up to 64 characters pass: "open here" is refused for its space.
bool plainId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// %f passes one path per run, and the "--" before it keeps a folder named like an option from
// being read as one. exec is already quoted for the Exec field; the whole value is then escaped as
// a desktop entry string.
std::string dolphinServiceMenu(const FolderAction& a, const std::string& exec) {
    std::string t = "[Desktop Entry]\nType=Service\nMimeType=inode/directory;\nActions=" + a.id + ";\n";
    t += "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\nX-KDE-Priority=TopLevel\n\n";
    t += "[Desktop Action " + a.id + "]\nName=" + EscapeDesktopValue(a.name) + "\n";
    if (!a.icon.empty()) t += "Icon=" + EscapeDesktopValue(a.icon) + "\n";
    t += "Exec=" + EscapeDesktopValue(exec + " -- %f") + "\n";
    return t;
}

std::string nemoAction(const FolderAction& a, const std::string& exec) {
    std::string t = "[Nemo Action]\nActive=true\nName=" + EscapeDesktopValue(a.name) + "\n";
    if (!a.icon.empty()) t += "Icon-Name=" + EscapeDesktopValue(a.icon) + "\n";
    // No Quote key: Nemo then puts each path in shell quotes of its own
    // (with Quote it only wraps the path in the quote character given, and a
    // path holding that character splits into more arguments).
    t += "Exec=" + EscapeDesktopValue(exec + " -- %F") + "\n";
    // Selection=s limits the action to one selected item, Extensions=dir to folders.
    t += "Selection=s\nExtensions=dir;\n";
    return t;
}

std::string fileManagerAction(const FolderAction& a, const std::string& exec) {
    std::string t = "[Desktop Entry]\nType=Action\nName=" + EscapeDesktopValue(a.name) + "\nToolbarLabel=" + EscapeDesktopValue(a.name) + "\n";
    if (!a.icon.empty()) t += "Icon=" + EscapeDesktopValue(a.icon) + "\n";
    t += "Profiles=folder;\n\n[X-Action-Profile folder]\nName=" + EscapeDesktopValue(a.name) + "\n";
    // SelectionCount==1 is the key SelectionCount with the value "=1", meaning exactly one item.
    t += "MimeTypes=inode/directory;\nSelectionCount==1\nExec=" + EscapeDesktopValue(exec + " -- %f") + "\n";
    return t;
}

bool hasThemeIcon(const fs::path& dataDir, const std::string& name) {
    std::error_code ec;
    const fs::path hicolor = dataDir / "icons" / "hicolor";
    // Only the hicolor theme is searched, one level of size folders deep:
    // icons/hicolor/48x48/apps/<name>.png or .svg counts.
    if (!fs::is_directory(hicolor, ec)) return false;
    for (const auto& size : fs::directory_iterator(hicolor, ec))
        for (const char* ext : {".png", ".svg"})
            if (fs::is_regular_file(size.path() / "apps" / (name + ext), ec)) return true;
    return false;
}

}  // namespace

std::vector<fs::path> FolderActionFiles(const std::string& id) {
    const fs::path data = GetXdgDataHome();
    return {data / "kio" / "servicemenus" / ("quillmere-" + id + ".desktop"),
            data / "nemo" / "actions" / ("quillmere-" + id + ".nemo_action"),
            data / "file-manager" / "actions" / ("quillmere-" + id + ".desktop")};
}

fs::path OldFolderHandlerEntry(const std::string& id) {
    return GetXdgDataHome() / "applications" / ("quillmere-" + id + ".desktop");
}

bool PublishFolderAction(const FolderAction& action) {
    if (!plainId(action.id) || action.program.empty()) return false;
    ::unlink(OldFolderHandlerEntry(action.id).c_str());
    const std::string exec = QuoteDesktopExecArg(action.program);
    const std::vector<fs::path> files = FolderActionFiles(action.id);
    // A service menu outside the system's folders is read only when it may
    // be run.
    bool ok = WriteFileIfChanged(files[0], dolphinServiceMenu(action, exec), 0700);
    // The call comes before && ok, so each file is still written after an earlier one failed.
    ok = WriteFileIfChanged(files[1], nemoAction(action, exec), 0600) && ok;
    ok = WriteFileIfChanged(files[2], fileManagerAction(action, exec), 0600) && ok;
    const ThunarActionWrite thunar = PublishThunarAction(action);
    // Thunar's part succeeds only when its file was written or needed no change; any other result
    // fails the whole call, while the files already written stay.
    return ok && (thunar == ThunarActionWrite::Unchanged || thunar == ThunarActionWrite::Written);
}

void RemoveFolderAction(const std::string& id) {
    if (!plainId(id)) return;
    // unlink errors are ignored, so removing an id whose files are already gone does nothing.
    for (const fs::path& f : FolderActionFiles(id)) ::unlink(f.c_str());
    RemoveThunarAction(id);
    ::unlink(OldFolderHandlerEntry(id).c_str());
}

std::string ProgramIconFor(const fs::path& exePath) {
    std::vector<fs::path> dataDirs = {GetXdgDataHome()};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS takes the default list. Empty and relative entries are
    // skipped: "/usr/share::rel:/opt/share" yields /usr/share and /opt/share.
    std::string list = (dirs && *dirs) ? dirs : "/usr/local/share:/usr/share";
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start && list[start] == '/') dataDirs.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    // A theme icon is returned by name, and XDG_DATA_HOME is searched before the system folders.
    for (const fs::path& d : dataDirs)
        if (hasThemeIcon(d, "quillmere")) return "quillmere";
    std::vector<fs::path> pictures;
    if (!exePath.empty()) {
        // Picture candidates, in order: beside the program, then an installed share folder one
        // level above the program's folder.
        pictures.push_back(exePath.parent_path() / "res" / "icon_101.png");
        pictures.push_back(exePath.parent_path().parent_path() / "share" / "quillmere" / "res" / "icon_101.png");
    }
#ifdef QM_RENDERED_RES_DIR
    pictures.push_back(fs::path(QM_RENDERED_RES_DIR) / "icon_101.png");
#endif
    std::error_code ec;
    for (const fs::path& p : pictures)
        if (fs::is_regular_file(p, ec)) return fs::weakly_canonical(p, ec).string();
    // Empty means no icon; each action text then leaves out its icon key.
    return std::string();
}
