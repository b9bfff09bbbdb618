// FileBrowse: the file pane, listing the files of the current label or
// folder one page at a time, as tiles and as table rows. It rebuilds the
// playlist of the page and asks for the thumbnails it lacks.
#pragma once

#include "browse/BrowsePair.h"
#include "browse/BrowseView.h"

#include <array>

class FileBrowse : public BrowseView, public BrowsePair<FileBrowse> {
public:
    explicit FileBrowse(int instance);

    void showLabelFiles(const LabelListResult& result);
    void showFolderFiles(const PathListResult& result);
    // The first page of a label / folder of the view's device.
    void listLabelFiles(const std::string& label);
    void listFolderFiles(const std::wstring& folder);
    void updateNasFileThumbnail(const ThumbnailResult& result);

    void clearSearch() override { clearSearchText(); }
    static void updateColumnWidths(int windowWidth, int devicePaneWidth);
    // The widths of 名称, 修改时间, 类型 and 大小 for a window and device-pane
    // width: the names take what the other three leave. Where that is less
    // than the names' first width, all four shrink in proportion (none below
    // 100), so the rows fit the pane beside a vertical scroll bar instead of
    // cutting the size column off behind a sideways scroll.
    static std::array<int, 4> columnWidthsFor(int dpiIndex, int windowWidth, int devicePaneWidth);

protected:
    BrowseView* pickInstance() override { return picked(); }
    void openItem(const std::wstring& id) override;
    void openFile(const std::string& device, const Json::Value& item) override;
    void afterSelectionChanged(bool ownSelectionEmpty) override;

private:
    void showFiles(const std::string& device, const Json::Value& answer, std::int64_t offset, std::int64_t limit);
};
