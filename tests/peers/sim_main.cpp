// quillmere-sim: one simulated account with a hardware device and a
// PC-hosted device, on 127.0.0.1, for trying the client by hand.
//
// With --control it serves a program that drives it (the benchmarks): both
// devices get their files and transfer endpoints, and commands are read
// from stdin, one a line, each answered with one line on stdout:
//   cloud-url | hardware-url | hardware-token
//   find-file LABEL NAME   -> "ID MD5 SIZE" of that hardware file, or "none"
//   remove-file ID         -> "ok" or "none"
//   data-requests          -> upload data requests received by the hardware device
// The simulator stops at the end of stdin.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include "peers/SimSecrets.h"
#include "peers/SimTransfer.h"
#include "peers/SimWorld.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

std::string answer(qmsim::SimWorld& world, qmsim::SimTransfer& tx, const std::string& line) {
    const size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (command == "cloud-url") return world.cloud.baseUrl();
    if (command == "hardware-url") return world.hardware.baseUrl();
    if (command == "hardware-token") return world.hardware.accessToken();
    if (command == "data-requests") return std::to_string(tx.dataRequests());
    if (command == "find-file") {
        const size_t gap = rest.find(' ');
        if (gap == std::string::npos) return "none";
        auto file = tx.tree()->findFile(std::atoll(rest.substr(0, gap).c_str()), rest.substr(gap + 1));
        if (!file) return "none";
        return std::to_string(file->id) + " " + file->md5 + " " + std::to_string(file->bytes.size());
    }
    if (command == "remove-file") return tx.tree()->removeFile(std::atoll(rest.c_str())) ? "ok" : "none";
    return "unknown command";
}

// A few folders and files on each device, so that a person trying the
// client by hand has something to browse.
void addSampleFiles(qmsim::SimWorld& world) {
    auto hardware = qmsim::installTransferEndpoints(world.hardware)->tree();
    const long long photos = hardware->addLabel(1, "照片");
    hardware->addFile(photos, "海边.txt", "a day at the sea\n");
    hardware->addFile(1, "说明.txt", "files of the simulated hardware device\n");
    auto pc = qmsim::installTransferEndpoints(world.pc)->tree();
    pc->addPcRoot("D:\\");
    pc->addPcFile("D:\\文档\\readme.txt", "files of the simulated PC\n");
}

// Answers commands until stdin ends.
void serveCommands(qmsim::SimWorld& world) {
    auto tx = qmsim::installTransferEndpoints(world.hardware);
    qmsim::installTransferEndpoints(world.pc);
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) std::cout << answer(world, *tx, line) << std::endl;
}
}  // namespace

int main(int argc, char** argv) {
    int cloudPort = qmsim::kDefaultCloudPort;
    std::string tunnelDir;
    bool control = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--control") {
            control = true;
        } else if (arg == "--port" && i + 1 < argc) {
            cloudPort = std::atoi(argv[++i]);
        } else if (arg == "--tunnel-dir" && i + 1 < argc) {
            tunnelDir = argv[++i];
        } else {
            std::printf("usage: %s [--port CLOUD_PORT] [--tunnel-dir FOLDER] [--control]\n", argv[0]);
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }
    qmsim::SimWorld world;
    if (!world.start(cloudPort)) {
        std::fprintf(stderr, "quillmere-sim: cannot listen on 127.0.0.1\n");
        return 1;
    }
    if (control) {
        if (!tunnelDir.empty() && world.writeTunnelConfig(tunnelDir).empty()) return 1;
        serveCommands(world);
        world.stop();
        return 0;
    }
    addSampleFiles(world);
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
