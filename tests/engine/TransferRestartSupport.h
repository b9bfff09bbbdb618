#pragma once
// Support of the kill-and-restart tests: a gated TCP relay in front of a
// simulated device, and the client program started and killed as a process
// of its own.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peers/RawListener.h"
#include "peers/SimCloud.h"
#include "peers/SimDevice.h"
#include "peers/SimSecrets.h"
#include "peers/SimTransfer.h"
#include "support/PollUntil.h"
#include "support/TempDir.h"
#include "quillmerecommon/OwnedHandle.h"

extern char** environ;

namespace restarttest {

// Relays 127.0.0.1:port() to a target port on 127.0.0.1. Each direction
// counts the bytes it carried over all connections; holdAt(dir, n) lets that
// direction carry n bytes in all and then stop reading until release(). A
// held connection one of whose ends goes away is closed on both sides, so the
// device sees a killed client's request break off.
class GateRelay {
public:
    enum Dir { Up = 0, Down = 1 };  // Up: client to device

    ~GateRelay() { stop(); }

    bool start(int targetPort) {
        target_ = targetPort;
        listener_ = std::make_unique<qmsim::RawListener>([this](int c) { relay(c); });
        return listener_->port() != 0;
    }

    int port() const { return listener_ ? listener_->port() : 0; }
    long long carried(Dir d) const { return carried_[d]; }
    bool holding(Dir d) const { return holding_[d] > 0; }
    void holdAt(Dir d, long long total) { limit_[d] = total; }
    void release(Dir d) { limit_[d] = -1; }

    void stop() {
        if (stopping_.exchange(true)) return;
        {
            std::lock_guard<std::mutex> g(m_);
            for (int fd : devices_) ::shutdown(fd, SHUT_RDWR);
        }
        // Ends the client sides and joins every relay.
        if (listener_) listener_->stop();
    }

private:
    struct Link {
        int client = -1;
        int device = -1;
    };

    // Relays the client's connection `c` (closed by the listener) to a new
    // connection to the device, both ways, until both directions ended.
    void relay(int c) {
        OwnedFd d(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(target_));
        if (!d || ::connect(d.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        {
            std::lock_guard<std::mutex> g(m_);
            if (stopping_) return;
            devices_.push_back(d.get());
        }
        const Link link{c, d.get()};
        std::thread down([this, &link] { pump(link, Down); });
        pump(link, Up);
        down.join();
        std::lock_guard<std::mutex> g(m_);
        std::erase(devices_, d.get());
    }

    // One end of a held connection is gone (closed or reset).
    static bool gone(int fd) {
        pollfd p{fd, POLLRDHUP, 0};
        return ::poll(&p, 1, 20) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }

    void pump(const Link& link, Dir dir) {
        const int from = dir == Up ? link.client : link.device;
        const int to = dir == Up ? link.device : link.client;
        std::vector<char> buf(65536);
        bool abort = false;
        while (!stopping_) {
            long long room = static_cast<long long>(buf.size());
            bool held = false;
            while (!stopping_) {
                const long long limit = limit_[dir];
                room = limit < 0 ? static_cast<long long>(buf.size()) : limit - carried_[dir];
                if (room > 0) break;
                if (!held) ++holding_[dir];
                held = true;
                if (gone(from) || gone(to)) {
                    abort = true;
                    break;
                }
            }
            if (held) --holding_[dir];
            if (abort || stopping_) break;
            const ssize_t n = ::recv(from, buf.data(), static_cast<std::size_t>(std::min<long long>(room, buf.size())), 0);
            if (n < 0) abort = true;
            if (n <= 0) break;
            carried_[dir] += n;
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t k = ::send(to, buf.data() + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                if (k <= 0) {
                    abort = true;
                    break;
                }
                sent += k;
            }
            if (abort) break;
        }
        if (abort) {
            // A sender that went away mid-request: both sides see the break.
            ::shutdown(link.client, SHUT_RDWR);
            ::shutdown(link.device, SHUT_RDWR);
        } else {
            ::shutdown(to, SHUT_WR);
        }
    }

    int target_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<long long> carried_[2] = {0, 0};
    std::atomic<long long> limit_[2] = {-1, -1};
    std::atomic<int> holding_[2] = {0, 0};
    std::mutex m_;  // guards devices_
    std::vector<int> devices_;  // the device sides of the open relays
    std::unique_ptr<qmsim::RawListener> listener_;
};

// The client program, started without a shell; its output goes to `logPath`.
class ClientProcess {
public:
    ~ClientProcess() { kill(); }

    bool start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               const std::string& logPath) {
        std::vector<std::string> argv{QM_TRANSFER_CLIENT};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!env.count(entry.substr(0, entry.find('=')))) envs.push_back(entry);
        }
        for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
        std::vector<char*> av, ev;
        for (std::string& s : argv) av.push_back(s.data());
        av.push_back(nullptr);
        for (std::string& s : envs) ev.push_back(s.data());
        ev.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        const int rc = posix_spawn(&pid_, av[0], &fa, nullptr, av.data(), ev.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) pid_ = -1;
        return pid_ > 0;
    }

    bool running() {
        if (pid_ <= 0) return false;
        int st = 0;
        const pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == 0) return true;
        if (r == pid_) {
            status_ = st;
            pid_ = -1;
        }
        return false;
    }

    // Waits (at most `limit`) for the process to end; its exit code, or -1
    // when it was ended by a signal or did not end in time (then killed).
    int wait(std::chrono::seconds limit) {
        if (!qmtest::pollUntil([this] { return !running(); }, limit, std::chrono::milliseconds(20))) {
            kill();
            return -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int st = 0;
        ::waitpid(pid_, &st, 0);
        status_ = st;
        pid_ = -1;
    }

    bool killedBySignal(int sig) const { return WIFSIGNALED(status_) && WTERMSIG(status_) == sig; }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

// One case's world: its own cloud, devices of either kind each behind a
// relay the cloud names as its address, a data folder and a folder of local
// files for each, and the client program started on them.
class RestartFixture : public ::testing::Test {
protected:
    struct Device {
        qmsim::SimDevice* device = nullptr;
        std::shared_ptr<qmsim::SimTransfer> tx;
        std::string id;
        std::filesystem::path home;   // the client's data folder
        std::filesystem::path files;  // local files
    };

    void SetUp() override {
        root_ = qmtest::makeTempDir("qm-restart-");
        ASSERT_FALSE(root_.empty());
        ASSERT_TRUE(cloud_.start());
        cloud_.setAccount(qmsim::kMobile, qmsim::kPassword);
    }
    void TearDown() override {
        client_.kill();
        relay_.reset();
        for (auto& d : devices_) d->stop();
        cloud_.stop();
        // A device's transfer state is keyed by its address: the objects
        // stay alive so that no later device reuses one.
        static auto* parked = new std::vector<std::unique_ptr<qmsim::SimDevice>>();
        for (auto& d : devices_) parked->push_back(std::move(d));
        if (keepOnFailure_ && HasFailure()) {
            std::cout << "failed: the clients' data folders (day logs, stores) and files are kept in " << root_
                      << std::endl;
            return;
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // A failed case keeps its folders.
    bool keepOnFailure_ = false;

    // A new device of the kind (a PC-hosted one shares "D:\"), behind a new
    // relay; `tag` goes into its id and name.
    Device addDevice(bool pc, const std::string& tag) {
        static int n = 0;
        Device d;
        d.id = std::string(pc ? "vkp" : "vkh") + tag + std::to_string(getpid()) + "x" + std::to_string(++n);
        devices_.push_back(std::make_unique<qmsim::SimDevice>(
            pc ? qmsim::SimDeviceKind::PcHosted : qmsim::SimDeviceKind::Hardware, d.id));
        d.device = devices_.back().get();
        EXPECT_TRUE(d.device->start());
        d.device->setCloud(&cloud_);
        d.tx = qmsim::installTransferEndpoints(*d.device);
        if (pc) d.tx->tree()->addPcRoot("D:\\");
        relay_ = std::make_unique<GateRelay>();
        EXPECT_TRUE(relay_->start(d.device->port()));
        qmsim::SimCloudDevice entry;
        entry.faccid = d.id;
        entry.nickname = tag + " " + d.id;
        entry.port = relay_->port();
        entry.peerId = "peer_" + d.id;
        cloud_.addDevice(entry);
        d.home = root_ / d.id / "home";
        d.files = root_ / d.id / "files";
        std::filesystem::create_directories(d.home);
        std::filesystem::create_directories(d.files);
        return d;
    }

    // Starts the client on the device's data folder with `args` after its
    // id; its output goes to the device's "client.log".
    bool startClient(const Device& d, const std::vector<std::string>& args) {
        std::vector<std::string> all{"--limit", "150", d.id};
        all.insert(all.end(), args.begin(), args.end());
        return client_.start(all,
                             {{"QUILLMERE_HOME", d.home.string()},
                              {"QUILLMERE_TUNNEL_DIR", d.home.string()},
                              {"QUILLMERE_CLOUD_URL", cloud_.baseUrl()},
                              {"QM_CLIENT_MOBILE", qmsim::kMobile},
                              {"QM_CLIENT_PASSWORD", qmsim::kPassword}},
                             (root_ / d.id / "client.log").string());
    }

    std::string clientLog(const Device& d) {
        std::ifstream in(root_ / d.id / "client.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    qmsim::SimCloud cloud_;
    std::unique_ptr<GateRelay> relay_;
    ClientProcess client_;
    std::filesystem::path root_;
    std::vector<std::unique_ptr<qmsim::SimDevice>> devices_;
};

}  // namespace restarttest
