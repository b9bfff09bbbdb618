#include "browse/BrowseSettings.h"
#include "browse/BrowseFamily.h"

#include "helper/dbhelper/DBHelper.h"

void getLabelViewSort(std::int32_t& sortType, bool& ascending)
{
    DBHelper& db = DBHelper::getInstance();
    sortType = db.getLabelSortType();
    ascending = db.isLabelSortAsc();
}

void setLabelViewSort(std::int32_t sortType, bool ascending)
{
    DBHelper& db = DBHelper::getInstance();
    db.setLabelSortType(sortType);
    db.setLabelSortAsc(ascending);
}

void getFileViewSort(std::int32_t& sortType, bool& ascending)
{
    DBHelper& db = DBHelper::getInstance();
    sortType = db.getFileSortType();
    ascending = db.isFileSortAsc();
}

void setFileViewSort(std::int32_t sortType, bool ascending)
{
    DBHelper& db = DBHelper::getInstance();
    db.setFileSortType(sortType);
    db.setFileSortAsc(ascending);
}

bool useLiveBrowseInstances()
{
    return BrowseFamily::context().menus.sideBySideLayout();
}
