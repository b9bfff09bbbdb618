/*
 * Reads and writes the sort preferences of the label and file views through the window context's
 * store, one sort type and one ascending flag each. It also answers which browse instances are in
 * use, from the menus' side-by-side layout setting.
 */
#include "browse/BrowseSettings.h"
#include "browse/BrowseFamily.h"

#include "store/DBHelper.h"

void getLabelViewSort(std::int32_t& sortType, bool& ascending)
{
    DBHelper& db = BrowseFamily::context().store;
    sortType = db.getLabelSortType();
    ascending = db.isLabelSortAsc();
}

void setLabelViewSort(std::int32_t sortType, bool ascending)
{
    DBHelper& db = BrowseFamily::context().store;
    db.setLabelSortType(sortType);
    db.setLabelSortAsc(ascending);
}

void getFileViewSort(std::int32_t& sortType, bool& ascending)
{
    DBHelper& db = BrowseFamily::context().store;
    sortType = db.getFileSortType();
    ascending = db.isFileSortAsc();
}

void setFileViewSort(std::int32_t sortType, bool ascending)
{
    DBHelper& db = BrowseFamily::context().store;
    db.setFileSortType(sortType);
    db.setFileSortAsc(ascending);
}

// True means BrowsePair::picked returns instance 0; false means the stacked instance 1.
bool useLiveBrowseInstances()
{
    return BrowseFamily::context().menus.sideBySideLayout();
}
