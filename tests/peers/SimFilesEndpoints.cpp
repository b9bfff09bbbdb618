// File endpoints of the simulated devices.
#include "peers/SimFilesEndpoints.h"

namespace qmsim {

void registerSimFileEndpoints(SimDevice& device, const std::shared_ptr<SimFileTree>& tree) {
    // Endpoint handlers hold the tree so it lives as long as the device.
    device.addDeviceEndpoint("__fileTree", [tree](SimRequest&, SimReply& rp) { rp.json["code"] = 0; });
}

}  // namespace qmsim
