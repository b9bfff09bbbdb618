/*
 * Holds each link table in a function-local static, one per type, made on first use and then set
 * or read whole.
 */
#include "helper/WindowLinks/WindowLinks.h"

#include "helper/ProcessHelper/FileServiceRecords.h"

namespace {
// Each instantiated type gets its own single instance.
template <typename T>
T& table()
{
    static T links;
    return links;
}
}  // namespace

void SetMainWindowLinks(const MainWindowLinks& links) { table<MainWindowLinks>() = links; }
const MainWindowLinks& GetMainWindowLinks() { return table<MainWindowLinks>(); }
BrowseLocation CurrentPlace() { return AskLink(GetMainWindowLinks().currentLocation, BrowseLocation()); }
