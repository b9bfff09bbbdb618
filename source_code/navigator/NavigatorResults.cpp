// Navigation results: the history push and the breadcrumb nodes.
#include "helper/ProcessHelper/FileServiceRoutes.h"
#include "navigator/NavigatorResults.h"

#include "helper/ProcessHelper/DeviceConnection.h"
#include "helper/ProcessHelper/FileServiceRecords.h"
#include "helper/ProcessHelper/ProcessHelper.h"
#include "helper/ProcessUIHelper/ProcessUIHelper.h"
#include "navigator/NavigatorUI.h"
#include "quillmerecommon/TextConvert.h"

void NavigatorResultHandlers::pushNavigatorLocation(TaskPayload& payload)
{
    const NavigateRequest* request = payload.as<NavigateRequest>();
    if (!request) return;
    NavigatorUI* navigator = NavigatorUI::getInstance();
    const bool pc = IsPcHostedDevice(request->facc_id);
    if (request->facc_id.empty() || (!pc && request->label_id.empty())) {
        // Home: no breadcrumb.
        navigator->pushLabelLocation("", "", "", L"");
        navigator->setPathNodes({});
        return;
    }
    const bool built = pc ? navigator->pushPathLocation(request->facc_id, request->parent_path, request->path,
                                                        request->top_path)
                          : navigator->pushLabelLocation(request->facc_id, WideToUtf8(request->parent_label_id),
                                                         WideToUtf8(request->label_id), request->top_path);
    // Deeper places ask the device for their path; the request goes on.
    if (!built)
        ProcessHelper::getInstance().post(kGetPathInfo, payload.take<NavigateRequest>(),
                                              LINK_GROUP_NAVIGATOR);
}

void NavigatorResultHandlers::showNavigatorNodes(TaskPayload& payload)
{
    if (const PathNodeList* list = payload.as<PathNodeList>()) NavigatorUI::getInstance()->setPathNodes(list->nodes);
}
