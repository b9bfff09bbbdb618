// The two views of one pane kind V: the view the main window's layout shows
// (instance 0) and the stacked one (instance 1), each made on first use,
// and the one the layout byte picks. V derives from BrowsePair<V>.
#pragma once

#include "browse/BrowseSettings.h"

template <class V>
class BrowsePair {
public:
    static V* getInstance()
    {
        static V* instance = new V(0);
        return instance;
    }
    static V* getStackedInstance()
    {
        static V* instance = new V(1);
        return instance;
    }
    // The instance the layout byte picks.
    static V* picked() { return useLiveBrowseInstances() ? getInstance() : getStackedInstance(); }

    // On both instances.
    static void clearSelection()
    {
        getInstance()->clearOwnSelection();
        getStackedInstance()->clearOwnSelection();
    }
    static void clearSearchText()
    {
        getInstance()->clearOwnSearchText();
        getStackedInstance()->clearOwnSearchText();
    }
};
