// One simulated account with one device of each kind, ready to use:
//
//   qmsim::SimWorld world;
//   ASSERT_TRUE(world.start());
//   world.cloud.baseUrl()            -> point the client's cloud base URL here
//   world.hardware / world.pc        -> the devices (ports, faults, endpoints)
//   world.writeTunnelConfig(folder)  -> "quillmereTunnel.cfg" for the tunnel
//
// The cloud's device list holds both devices (accountType 100), each with
// lanIp "127.0.0.1", ip "localhost", the device's port, online, and a peer id
// registered with the rendezvous whose service "127.0.0.1:18315" is the
// device's HTTP port (type 0x80).
#pragma once

#include <string>

#include "peers/SimCloud.h"
#include "peers/SimDevice.h"
#include "peers/SimSecrets.h"

namespace qmsim {

class SimWorld {
public:
    SimWorld();
    ~SimWorld();

    // cloudPort: the cloud's preferred port (0: any free port).
    bool start(int cloudPort = 0);
    void stop();

    // Writes "<folder>/quillmereTunnel.cfg" naming the rendezvous; returns
    // its full path ("" on failure).
    std::string writeTunnelConfig(const std::string& folder) const;
    // The configuration text itself.
    std::string tunnelConfigText() const;

    // Re-announces a device's addresses after tests changed them.
    void announce(SimDevice& device);

    SimCloud cloud;
    SimDevice hardware;
    SimDevice pc;
};

}  // namespace qmsim
