// quillmere-sim: one simulated account with a hardware device and a
// PC-hosted device, on 127.0.0.1, for trying the client by hand.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "peers/SimSecrets.h"
#include "peers/SimWorld.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    int cloudPort = qmsim::kDefaultCloudPort;
    std::string tunnelDir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            cloudPort = std::atoi(argv[++i]);
        } else if (arg == "--tunnel-dir" && i + 1 < argc) {
            tunnelDir = argv[++i];
        } else {
            std::printf("usage: %s [--port CLOUD_PORT] [--tunnel-dir FOLDER]\n", argv[0]);
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    qmsim::SimWorld world;
    if (!world.start(cloudPort)) {
        std::fprintf(stderr, "quillmere-sim: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("QuillMere simulator running on 127.0.0.1\n");
    std::printf("  cloud:             %s%s\n", world.cloud.baseUrl().c_str(),
                world.cloud.port() == cloudPort ? "" : "  (preferred port was taken)");
    std::printf("  account:           mobile %s, password %s\n", qmsim::kMobile, qmsim::kPassword);
    std::printf("  hardware device:   %s at 127.0.0.1:%d (internet address localhost:%d), peer %s\n",
                qmsim::kHardwareDeviceId, world.hardware.port(), world.hardware.port(), qmsim::kHardwarePeerId);
    std::printf("  PC-hosted device:  %s at 127.0.0.1:%d (internet address localhost:%d), peer %s\n",
                qmsim::kPcDeviceId, world.pc.port(), world.pc.port(), qmsim::kPcPeerId);
    std::printf("Point the client at it:\n");
    std::printf("  export QUILLMERE_CLOUD_URL=%s\n", world.cloud.baseUrl().c_str());
    if (!tunnelDir.empty()) {
        std::string path = world.writeTunnelConfig(tunnelDir);
        if (path.empty()) {
            std::fprintf(stderr, "quillmere-sim: cannot write the tunnel configuration into %s\n", tunnelDir.c_str());
        } else {
            std::printf("  export QUILLMERE_TUNNEL_DIR=%s   (tunnel configuration %s)\n", tunnelDir.c_str(),
                        path.c_str());
        }
    } else {
        std::printf("  tunnel configuration \"quillmereTunnel.cfg\": %s\n", world.tunnelConfigText().c_str());
        std::printf("  (or start with --tunnel-dir FOLDER and export QUILLMERE_TUNNEL_DIR=FOLDER)\n");
    }
    std::printf("The default ids and secrets of the client are accepted. Ctrl+C stops.\n");
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop) pause();
    world.stop();
    return 0;
}
