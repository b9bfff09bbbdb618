#pragma once
// Tunnel set-up of one device (TASK_INIT_P2P): map the device's HTTP port to
// a local port, wait until the peer is reachable, record the mapping and hand
// over to the hello on the tunnel channel. The tunnel's start, its port
// numbering and poll wait stay in ProcessHelper.

#include "engine/JobKind.h"
#include "results/TaskRecords.h"

class P2pSetup : public JobKind {
public:
    using JobKind::JobKind;
    void initP2pMain(P2pInitJob& job);
};
