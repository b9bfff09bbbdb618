// quillmere-sim: one simulated account with a hardware device and a
// PC-hosted device, on 127.0.0.1, for trying the client by hand.
// `quillmere-sim --help` lists every switch, command, signal and
// environment variable below (kUsage).
//
// It prints a banner (addresses, account, where its request log goes) and
// then every request it answered, to standard output and standard error;
// with --control the banner goes to standard error too, which then holds
// the request log as well, and standard output carries only the answers.
//
// With --control it serves a program that drives it (the benchmarks): both
// devices get their files and transfer endpoints, and commands are read
// from stdin, one a line, each answered with one line on stdout:
//   cloud-url | hardware-url | hardware-token
//   find-file LABEL NAME   -> "ID MD5 SIZE" of that hardware file, or "none"
//   remove-file ID         -> "ok" or "none"
//   data-requests          -> upload data requests received by the hardware device
//   add-label-files N      -> "ID" of a new label in the hardware device's
//                             private space holding N small files
//   ignore-page-size on|off -> "ok": listings answer every entry, or the page
//   listed-entries         -> entries the hardware device's last listing held
//   announce-hardware PORT -> "ok": the cloud names that port of 127.0.0.1 as
//                             the hardware device's address
// The simulator stops at the end of stdin.
//
// With --ignore-page-size both devices answer a listing like a device that
// ignores the page size: every entry from the offset on.
//
// With --state-file PATH it writes what its hardware device holds to PATH on
// each SIGUSR1 (a test looking from outside; written whole, then renamed):
//   renames N                 -> rename requests received so far
//   file LABEL ID NAME        -> one line per file, below every label
//   held LABEL\tNAME\tSIZE\tMD5 -> the same files with their size and MD5
//
// On SIGUSR2 the cloud ends the session it gave out: the signed-in token is
// revoked and later requests with it are answered 1019 (a test ending the
// session from outside).
//
// With --offer-installer PATH the cloud offers a newer version whose
// installer is PATH's content, served with PATH.sig's content as its
// detached signature (the end-to-end test of the upgrade window). Without
// it, the default world offers a newer version whose installer is a harmless
// script (it installs nothing), signed with a publisher key made at start;
// the public half is written beside the tunnel configuration (or into a
// private temporary folder) and printed, for the client's
// QUILLMERE_PUBLISHER_KEY_FILE. QM_SIM_NO_UPGRADE=1 leaves the offer out
// (the end-to-end tests).
//
// The default world's hardware device holds a short piece of music and a
// short video (made at build time by qm-sim-media) in the folder "影音" of
// its private space.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "peers/SimSecrets.h"
#include "peers/SimTransfer.h"
#include "peers/SimWorld.h"

// What --help prints: every switch, the control commands, the signals and
// the environment it reads.
const char kUsage[] =
    "usage: quillmere-sim [SWITCH]...\n"
    "One simulated cloud account with a hardware device and a PC-hosted device, on 127.0.0.1.\n"
    "It prints where to point the client and then every request it answered (its request log).\n"
    "\n"
    "Switches:\n"
    "  --port CLOUD_PORT        the cloud's port (default 18080; 0: any free port)\n"
    "  --tunnel-dir FOLDER      write the tunnel configuration there (for QUILLMERE_TUNNEL_DIR),\n"
    "                           and the default upgrade's installer and publisher.pem\n"
    "  --offer-installer PATH   offer a newer version whose installer is PATH, signed by PATH.sig\n"
    "  --pc-raw-utf8            the PC-hosted device sends non-ASCII names as plain UTF-8,\n"
    "                           not as \\uXXXX escapes\n"
    "  --ignore-page-size       both devices answer every entry of a listing from its offset on,\n"
    "                           whatever page was asked for (a device that ignores the page size)\n"
    "  --state-file PATH        on SIGUSR1 write what the hardware device holds to PATH\n"
    "  --control                be driven through standard input (the benchmarks): one command a\n"
    "                           line, one answer line each on standard output; the banner and the\n"
    "                           request log go to standard error; stops at the end of the input\n"
    "  -h, --help               this text\n"
    "With --control the devices hold no sample files and no upgrade is offered; --offer-installer,\n"
    "--pc-raw-utf8, --state-file, the signals and the QM_SIM_ variables count only without it.\n"
    "\n"
    "Commands with --control:\n"
    "  cloud-url, hardware-url, hardware-token\n"
    "  find-file LABEL NAME     \"ID MD5 SIZE\" of that hardware file, or \"none\"\n"
    "  remove-file ID           \"ok\" or \"none\"\n"
    "  data-requests            upload data requests the hardware device received\n"
    "  add-label-files N        id of a new label of the private space holding N small files\n"
    "  ignore-page-size on|off  the hardware device answers every entry of a listing, or the page\n"
    "  listed-entries           entries the hardware device's last listing answer held\n"
    "  announce-hardware PORT   the cloud names that port of 127.0.0.1 as the hardware device's address\n"
    "\n"
    "Signals:\n"
    "  SIGUSR1                  write the state file (with --state-file)\n"
    "  SIGUSR2                  the cloud ends the session it gave out (later requests get 1019)\n"
    "  SIGINT, SIGTERM          stop\n"
    "\n"
    "Environment:\n"
    "  QM_SIM_HARDWARE_FILES=FOLDER  the files of FOLDER join the hardware device's private space\n"
    "  QM_SIM_NO_UPGRADE=1           no upgrade is offered (unless --offer-installer)\n"
    "  TMPDIR                        where large uploads are spooled and, without --tunnel-dir,\n"
    "                                the default upgrade's files are kept\n";

namespace {
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_writeState = 0;
volatile std::sig_atomic_t g_revokeToken = 0;
void onSignal(int) { g_stop = 1; }
void onStateSignal(int) { g_writeState = 1; }
void onRevokeSignal(int) { g_revokeToken = 1; }

void writeState(qmsim::SimWorld& world, const qmsim::SimFileTree& tree, const std::string& path) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << "renames " << world.hardware.requestCount("renameFile") << "\n";
        std::set<long long> seen;
        for (const qmsim::SimLabelNode& label : tree.allLabels())
            for (const qmsim::SimFileNode& file : tree.filesIn(label.id))
                if (seen.insert(file.id).second) out << "file " << label.id << " " << file.id << " " << file.name << "\n";
        for (const qmsim::SimLabelNode& label : tree.allLabels())
            for (const qmsim::SimFileNode& file : tree.filesIn(label.id))
                out << "held " << label.id << '\t' << file.name << '\t' << file.bytes.size() << '\t' << file.md5 << "\n";
    }
    std::rename(part.c_str(), path.c_str());
}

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
    if (command == "add-label-files") {
        const long long count = std::atoll(rest.c_str());
        auto tree = tx.tree();
        const long long label = tree->addLabel(1, "listing-" + std::to_string(tree->nextTime()));
        const qmsim::SimBytes content(std::string("x"));
        for (long long i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "file-%08lld.txt", i);
            tree->addFile(label, name, content);
        }
        return std::to_string(label);
    }
    if (command == "ignore-page-size") {
        tx.tree()->ignorePageSize(rest == "on");
        return "ok";
    }
    if (command == "listed-entries") return std::to_string(tx.tree()->lastListed());
    // The cloud names another port of 127.0.0.1 as the hardware device's
    // address (a benchmark's own front in place of the device).
    if (command == "announce-hardware") {
        world.cloud.setDeviceAddress(qmsim::kHardwareDeviceId, "127.0.0.1", "localhost", std::atoi(rest.c_str()));
        return "ok";
    }
    return "unknown command";
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The music and video made at build time, in the folder "影音" of the
// private space: the video older than the music, so that a sort by time
// and a sort by name give different orders.
void addSampleMedia(qmsim::SimFileTree& hardware) {
#ifdef QM_SIM_MEDIA_DIR
    const std::filesystem::path dir = QM_SIM_MEDIA_DIR;
    const std::string music = readFile(dir / "旋律.wav");
    const std::string video = readFile(dir / "海浪.avi");
    if (music.empty() || video.empty()) {
        std::fprintf(stderr, "quillmere-sim: no sample media in %s\n", dir.string().c_str());
        return;
    }
    const long long media = hardware.addLabel(1, "影音");
    hardware.addFile(media, "旋律.wav", music, 1767312000);  // 2026-01-02
    hardware.addFile(media, "海浪.avi", video, 1767225600);  // 2026-01-01
#else
    (void)hardware;
#endif
}

// A few folders and files on each device, so that a person trying the
// client by hand has something to browse; the hardware device's tree.
// With `pcRawUtf8` the PC-hosted device sends non-ASCII names as plain UTF-8
// rather than as \uXXXX escapes.
std::shared_ptr<qmsim::SimFileTree> addSampleFiles(qmsim::SimWorld& world, bool pcRawUtf8) {
    auto hardware = qmsim::installTransferEndpoints(world.hardware)->tree();
    const long long photos = hardware->addLabel(1, "照片");
    hardware->addFile(photos, "海边.txt", "a day at the sea\n");
    hardware->addFile(1, "说明.txt", "files of the simulated hardware device\n");
    addSampleMedia(*hardware);
    // Files a test made (media, say) join the private space:
    // QM_SIM_HARDWARE_FILES names their folder.
    if (const char* dir = std::getenv("QM_SIM_HARDWARE_FILES")) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            hardware->addFile(1, entry.path().filename().string(), bytes);
        }
    }
    auto pc = qmsim::installTransferEndpoints(world.pc)->tree();
    pc->addPcRoot("D:\\");
    pc->addPcFile("D:\\文档\\readme.txt", "files of the simulated PC\n");
    pc->addPcFile("D:\\文档\\笔记.txt", "notes kept on the simulated PC: 第一页\n");
    pc->setPcRawUtf8(pcRawUtf8);
    return hardware;
}

// Answers commands until stdin ends.
void serveCommands(qmsim::SimWorld& world, bool ignorePageSize) {
    auto tx = qmsim::installTransferEndpoints(world.hardware);
    auto pc = qmsim::installTransferEndpoints(world.pc);
    tx->tree()->ignorePageSize(ignorePageSize);
    pc->tree()->ignorePageSize(ignorePageSize);
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) std::cout << answer(world, *tx, line) << std::endl;
}
}  // namespace

// The cloud offers a version above any installed one, with PATH's content
// as "QuillMere-setup.sh" and PATH.sig's as its signature.
bool offerInstaller(qmsim::SimWorld& world, const std::string& path) {
    auto read = [](const std::string& file, std::string& out) {
        std::ifstream in(file, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return in.good() || in.eof();
    };
    std::string bytes, sig;
    if (!read(path, bytes) || !read(path + ".sig", sig) || bytes.empty() || sig.empty()) return false;
    world.cloud.addFile("files/QuillMere-setup.sh", bytes);
    world.cloud.addFile("files/QuillMere-setup.sh.sig", sig);
    Json::Value data(Json::objectValue);
    data["versionCode"] = 999999;
    data["minVersionCode"] = 0;
    data["maxVersionCode"] = 999998;
    data["dlUrl"] = world.cloud.fileUrl("QuillMere-setup.sh");
    data["upgradeContent"] = "1. 新的传输列表\n2. 更快的上传\n3. 修复了若干问题";
    world.cloud.setUpgradeData(data);
    return true;
}

// The default world's upgrade: a harmless script as the installer, signed
// with a fresh Ed25519 publisher key whose public half goes to
// `folder`/publisher.pem. The path of that file, or "" when it could not be
// made.
std::string offerHarmlessUpgrade(qmsim::SimWorld& world, const std::filesystem::path& folder) {
    const std::string script =
        "#!/bin/sh\n"
        "# The simulated cloud's installer of a newer version: it installs nothing.\n"
        "echo \"QuillMere (simulated upgrade): this installer installs nothing; the client was asked to quit for it.\"\n";
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) return std::string();
    std::string sig;
    if (EVP_MD_CTX* ctx = EVP_MD_CTX_new()) {
        std::size_t len = 0;
        const auto* bytes = reinterpret_cast<const unsigned char*>(script.data());
        if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestSign(ctx, nullptr, &len, bytes, script.size()) == 1) {
            sig.resize(len);
            if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len, bytes, script.size()) == 1)
                sig.resize(len);
            else
                sig.clear();
        }
        EVP_MD_CTX_free(ctx);
    }
    const std::filesystem::path pem = folder / "publisher.pem";
    bool written = false;
    if (std::FILE* f = std::fopen(pem.c_str(), "wb")) {
        written = PEM_write_PUBKEY(f, key) == 1;
        written = std::fclose(f) == 0 && written;
    }
    EVP_PKEY_free(key);
    const std::filesystem::path installer = folder / "QuillMere-setup.sh";
    std::ofstream(installer, std::ios::binary) << script;
    std::ofstream(installer.string() + ".sig", std::ios::binary) << sig;
    if (!written || sig.empty() || !offerInstaller(world, installer.string())) return std::string();
    return pem.string();
}

// Where this process's standard error (the request log) goes: a file's
// path, or the terminal.
std::string requestLogPlace() {
    if (::isatty(2)) return "this terminal (standard error)";
    char target[4096];
    const ssize_t n = ::readlink("/proc/self/fd/2", target, sizeof target - 1);
    if (n > 0 && target[0] == '/') return std::string(target, static_cast<std::size_t>(n));
    return "standard error";
}

// Where the client finds the simulated world, and where the request log
// goes, on `out`: standard output by hand, standard error under --control
// (standard output carries the answers to the commands there).
void printBanner(std::FILE* out, const qmsim::SimWorld& world, int cloudPort, const std::string& tunnelDir,
                 const std::string& tunnelConfig, const std::string& publisherKey, bool control) {
    std::fprintf(out, "QuillMere simulator running on 127.0.0.1%s\n",
                 control ? " (driven through standard input: one answer line a command on standard output)" : "");
    // Port 0 asks for any free port: no preferred port was taken then.
    std::fprintf(out, "  cloud:             %s%s\n", world.cloud.baseUrl().c_str(),
                 cloudPort == 0 || world.cloud.port() == cloudPort ? "" : "  (preferred port was taken)");
    std::fprintf(out, "  account:           mobile %s, password %s\n", qmsim::kMobile, qmsim::kPassword);
    std::fprintf(out, "  hardware device:   %s at 127.0.0.1:%d (internet address localhost:%d), peer %s\n",
                 qmsim::kHardwareDeviceId, world.hardware.port(), world.hardware.port(), qmsim::kHardwarePeerId);
    std::fprintf(out, "  PC-hosted device:  %s at 127.0.0.1:%d (internet address localhost:%d), peer %s\n",
                 qmsim::kPcDeviceId, world.pc.port(), world.pc.port(), qmsim::kPcPeerId);
    std::fprintf(out, "Point the client at it:\n");
    std::fprintf(out, "  export QUILLMERE_CLOUD_URL=%s\n", world.cloud.baseUrl().c_str());
    if (!tunnelConfig.empty()) {
        std::fprintf(out, "  export QUILLMERE_TUNNEL_DIR=%s   (tunnel configuration %s)\n", tunnelDir.c_str(),
                     tunnelConfig.c_str());
    } else if (tunnelDir.empty()) {
        std::fprintf(out, "  tunnel configuration \"quillmereTunnel.cfg\": %s\n", world.tunnelConfigText().c_str());
        std::fprintf(out, "  (or start with --tunnel-dir FOLDER and export QUILLMERE_TUNNEL_DIR=FOLDER)\n");
    }
    if (!publisherKey.empty()) {
        std::fprintf(out, "  upgrade:           a newer version whose installer is a harmless script, signed with\n");
        std::fprintf(out, "  publisher key:     %s\n", publisherKey.c_str());
        std::fprintf(out, "  export QUILLMERE_PUBLISHER_KEY_FILE=%s   (the client accepts that installer)\n",
                     publisherKey.c_str());
    }
    std::fprintf(out, "  request log:       %s\n", requestLogPlace().c_str());
    std::fprintf(out, "The default ids and secrets of the client are accepted. %s\n",
                 control ? "It stops at the end of its standard input." : "Ctrl+C stops.");
    std::fflush(out);
}

int main(int argc, char** argv) {
    int cloudPort = qmsim::kDefaultCloudPort;
    std::string tunnelDir;
    std::string stateFile;
    std::string installer;
    bool control = false;
    bool pcRawUtf8 = false;
    bool ignorePageSize = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--control") {
            control = true;
        } else if (arg == "--pc-raw-utf8") {
            pcRawUtf8 = true;
        } else if (arg == "--ignore-page-size") {
            ignorePageSize = true;
        } else if (arg == "--port" && i + 1 < argc) {
            cloudPort = std::atoi(argv[++i]);
        } else if (arg == "--tunnel-dir" && i + 1 < argc) {
            tunnelDir = argv[++i];
        } else if (arg == "--state-file" && i + 1 < argc) {
            stateFile = argv[++i];
        } else if (arg == "--offer-installer" && i + 1 < argc) {
            installer = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "quillmere-sim: unknown switch or missing value: %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    qmsim::SimWorld world;
    if (!world.start(cloudPort)) {
        std::fprintf(stderr, "quillmere-sim: cannot listen on 127.0.0.1\n");
        return 1;
    }
    // Every answered request goes to the standard error (the end-to-end
    // test keeps it as the simulator's log), so that a stalled transfer or
    // stream can be read there.
    world.cloud.logRequestsTo(stderr, "cloud");
    world.hardware.logRequestsTo(stderr, "hardware");
    world.pc.logRequestsTo(stderr, "pc");
    if (control) {
        std::string tunnelConfig;
        if (!tunnelDir.empty() && (tunnelConfig = world.writeTunnelConfig(tunnelDir)).empty()) {
            std::fprintf(stderr, "quillmere-sim: cannot write the tunnel configuration into %s\n", tunnelDir.c_str());
            return 1;
        }
        printBanner(stderr, world, cloudPort, tunnelDir, tunnelConfig, std::string(), true);
        serveCommands(world, ignorePageSize);
        world.stop();
        return 0;
    }
    std::shared_ptr<qmsim::SimFileTree> hardware = addSampleFiles(world, pcRawUtf8);
    if (ignorePageSize) {
        hardware->ignorePageSize();
        qmsim::installTransferEndpoints(world.pc)->tree()->ignorePageSize();
    }
    if (!installer.empty() && !offerInstaller(world, installer)) {
        std::fprintf(stderr, "quillmere-sim: cannot read %s and %s.sig\n", installer.c_str(), installer.c_str());
        return 1;
    }
    // The default upgrade's files: beside the tunnel configuration, or in a
    // private folder of their own that goes when the simulator stops.
    std::string publisherKey;
    std::filesystem::path upgradeDir;
    const char* noUpgrade = std::getenv("QM_SIM_NO_UPGRADE");
    if (installer.empty() && !(noUpgrade && std::string(noUpgrade) == "1")) {
        if (!tunnelDir.empty()) {
            publisherKey = offerHarmlessUpgrade(world, tunnelDir);
        } else {
            std::string made = (std::filesystem::temp_directory_path() / "quillmere-sim-upgrade.XXXXXX").string();
            if (::mkdtemp(made.data())) {
                upgradeDir = made;
                publisherKey = offerHarmlessUpgrade(world, upgradeDir);
            }
        }
        if (publisherKey.empty()) std::fprintf(stderr, "quillmere-sim: the default upgrade could not be offered\n");
    }
    std::string tunnelConfig;
    if (!tunnelDir.empty()) {
        tunnelConfig = world.writeTunnelConfig(tunnelDir);
        if (tunnelConfig.empty())
            std::fprintf(stderr, "quillmere-sim: cannot write the tunnel configuration into %s\n", tunnelDir.c_str());
    }
    printBanner(stdout, world, cloudPort, tunnelDir, tunnelConfig, publisherKey, false);

    // The signals wait blocked and are taken only inside sigsuspend, so none
    // is missed between a look at the flags and the wait.
    sigset_t wake, before;
    sigemptyset(&wake);
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&wake, s);
    sigprocmask(SIG_BLOCK, &wake, &before);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGUSR1, stateFile.empty() ? SIG_IGN : onStateSignal);
    std::signal(SIGUSR2, onRevokeSignal);
    while (!g_stop) {
        if (g_revokeToken) {
            g_revokeToken = 0;
            world.cloud.revokeToken();
            std::fprintf(stderr, "quillmere-sim: session ended (token revoked)\n");
            continue;
        }
        if (g_writeState) {
            g_writeState = 0;
            writeState(world, *hardware, stateFile);
            continue;
        }
        sigsuspend(&before);
    }
    world.stop();
    if (!upgradeDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(upgradeDir, ec);
    }
    return 0;
}
