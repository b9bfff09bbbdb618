/*
 * Builds a test world of one simulated cloud and two devices, one of each kind, under fixed ids.
 * start brings up the cloud and then both devices, links them to the cloud, sets the account,
 * serves fixed image and setup files, and announces each device. stop tears them down in reverse
 * order. announce publishes a device both in the cloud's device list and as a rendezvous peer
 * whose service maps to the device's HTTP port.
 */
#include "peers/SimWorld.h"

#include "peers/SimPicture.h"

#include <fstream>

namespace qmsim {

SimWorld::SimWorld()
    : hardware(SimDeviceKind::Hardware, kHardwareDeviceId), pc(SimDeviceKind::PcHosted, kPcDeviceId) {}

SimWorld::~SimWorld() { stop(); }

bool SimWorld::start(int cloudPort) {
    // Short-circuits: a device is not started when the cloud or an earlier device failed, and
    // whatever did start is left for the destructor's stop.
    if (!cloud.start(cloudPort) || !hardware.start() || !pc.start()) return false;
    hardware.setCloud(&cloud);
    pc.setCloud(&cloud);
    cloud.setAccount(kMobile, kPassword);
    cloud.addFile("files/avatar.png", AvatarPng("-avatar-"), "image/png");
    cloud.addFile(std::string("files/device_") + kHardwareDeviceId + ".png", DevicePng(false, "-hw-"), "image/png");
    cloud.addFile(std::string("files/device_") + kPcDeviceId + ".png", DevicePng(true, "-pc-"), "image/png");
    cloud.addFile("files/QuillMere-setup.bin", std::string(4096, 'Q'));
    announce(hardware);
    announce(pc);
    return true;
}

void SimWorld::stop() {
    pc.stop();
    hardware.stop();
    cloud.stop();
}

void SimWorld::announce(SimDevice& device) {
    bool isHw = device.kind() == SimDeviceKind::Hardware;
    SimCloudDevice entry;
    entry.faccid = device.faccid();
    entry.nickname = isHw ? "QuillMere Box" : "QuillMere PC";
    entry.port = device.port();
    entry.peerId = isHw ? kHardwarePeerId : kPcPeerId;
    entry.icon = cloud.fileUrl("device_" + device.faccid() + ".png");
    cloud.addDevice(entry);
    SimPeer peer;
    peer.peerId = entry.peerId;
    peer.type = 0x80;
    peer.services["127.0.0.1:18315"] = "127.0.0.1:" + std::to_string(device.port());
    cloud.registerPeer(peer);
}

std::string SimWorld::tunnelConfigText() const {
    return "(Type){P2P}(DevID){quillmere_pc_0}(SvrAddr){127.0.0.1:" + std::to_string(cloud.port()) + "}";
}

std::string SimWorld::writeTunnelConfig(const std::string& folder) const {
    std::string path = folder + "/quillmereTunnel.cfg";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return std::string();
    out << tunnelConfigText() << "\n";
    // Returns "" when the file cannot be opened or the write failed.
    return out ? path : std::string();
}

}  // namespace qmsim
