// Registration of the file endpoints of a simulated device on its tree.
#pragma once

#include <memory>

#include "peers/SimDevice.h"
#include "peers/SimFileTree.h"

namespace qmsim {

// Every file endpoint of the device's kind; the handlers hold the tree.
void registerSimFileEndpoints(SimDevice& device, const std::shared_ptr<SimFileTree>& tree);

}  // namespace qmsim
