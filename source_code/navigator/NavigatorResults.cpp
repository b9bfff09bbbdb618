// Navigation results: the history push and the breadcrumb nodes.
#include "engine/FileServiceRoutes.h"
#include "navigator/NavigatorFamily.h"
#include "navigator/NavigatorResults.h"

#include "engine/DeviceConnection.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "dispatch/ProcessUIHelper.h"
#include "navigator/NavigatorUI.h"
#include "quillmerecommon/TextConvert.h"

void NavigatorResultHandlers::routeResults(ResultRoutes& routes)
{
    // Binds kNavigated and kPathNodes results to the two handlers below, called on this object.
    routes.route<&NavigatorResultHandlers::pushNavigatorLocation>(kNavigated, *this);
    routes.route<&NavigatorResultHandlers::showNavigatorNodes>(kPathNodes, *this);
}

void NavigatorResultHandlers::pushNavigatorLocation(NavigateRequest& request)
{
    NavigatorUI* navigator = NavigatorUI::getInstance();
    // PC-hosted devices are addressed by path, all other devices by label ids.
    const bool pc = IsPcHostedDevice(request.facc_id);
    // No device, or a hardware device with no label, means the home page: a home history entry and
    // an empty breadcrumb.
    if (request.facc_id.empty() || (!pc && request.label_id.empty())) {
        // Home: no breadcrumb.
        navigator->pushLabelLocation("", "", "", L"");
        navigator->setPathNodes({});
        return;
    }
    // Only a device root can be drawn at once. For a deeper place the request is moved into a
    // kGetPathInfo job, which leaves the caller's request emptied, and its reply arrives later as
    // kPathNodes.
    const bool built = pc ? navigator->pushPathLocation(request.facc_id, request.parent_path, request.path,
                                                        request.top_path)
                          : navigator->pushLabelLocation(request.facc_id, WideToUtf8(request.parent_label_id),
                                                         WideToUtf8(request.label_id), request.top_path);
    // Deeper places ask the device for their path; the request goes on.
    if (!built)
        NavigatorFamily::context().engine.post(kGetPathInfo, std::make_unique<NavigateRequest>(std::move(request)),
                                          LINK_GROUP_NAVIGATOR);
}

void NavigatorResultHandlers::showNavigatorNodes(PathNodeList& list)
{
    // Replaces the breadcrumb with the device's nodes and hides the loading indicator.
    NavigatorUI::getInstance()->setPathNodes(list.nodes);
}
