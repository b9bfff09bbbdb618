// LabelBrowse: the folder/label pane beside the file pane, listing the
// sub-labels (hardware device) or sub-folders (PC-hosted device) of the
// current place. SingleBrowse: the device-root view, listing a device's
// top-level labels or folders alone.
#pragma once

#include "browse/BrowsePair.h"
#include "browse/BrowseView.h"

class LabelBrowse : public BrowseView, public BrowsePair<LabelBrowse> {
public:
    explicit LabelBrowse(int instance);

    void showLabels(const LabelListResult& result);
    void showFolders(const PathListResult& result);
    void openLabel(const std::string& parentLabelId, const std::string& label);
    void openFolder(const std::wstring& parentPath, const std::wstring& folder);

    bool getTargetFolder(std::string& deviceOut, std::wstring& locationOut) const override;
    bool isSystemLabel(const std::string& label, bool strict) const override;
    bool canCreateFolder(const std::string& label) const override;

    // The path of the folder last opened from the device-root view.
    std::wstring entryPath;
    std::wstring topPath() const override { return entryPath; }
    void setTopPath(const std::wstring& folder) override { entryPath = folder; }

    void clearSearch() override { clearSearchText(); }
    static void updateColumnWidths(int windowWidth, int devicePaneWidth);

protected:
    BrowseView* pickInstance() override { return picked(); }
    void openItem(const std::wstring& id) override;
    void afterSelectionChanged(bool ownSelectionEmpty) override;

private:
    const Json::Value& jsonOf(const std::string& label, Json::Value& holder) const;
};

class SingleBrowse : public BrowseView {
public:
    static SingleBrowse* getInstance();

    SingleBrowse();

    void showLabels(const LabelListResult& result);
    void showFolders(const PathListResult& result);
    static void updateColumnWidths(int windowWidth, int devicePaneWidth);

protected:
    BrowseView* pickInstance() override { return this; }
    void openItem(const std::wstring& id) override;
    void afterSelectionChanged(bool ownSelectionEmpty) override;
};

