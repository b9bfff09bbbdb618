// TCP forwarder of one tunnel mapping: listens on a local address and joins
// every accepted connection to the target address, bytes both ways.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qm_tunnel {

// "host:port" -> host and port; false when malformed. Port 0 (any free
// port) only when `anyPort` allows it.
bool splitHostPort(const std::string& address, std::string& host, int& port, bool anyPort = false);

class TunnelForwarder {
public:
    // Called on the forwarder's threads: (event, detail text).
    using Notify = std::function<void(uint32_t, const std::string&)>;

    TunnelForwarder();
    ~TunnelForwarder();
    TunnelForwarder(const TunnelForwarder&) = delete;
    TunnelForwarder& operator=(const TunnelForwarder&) = delete;

    // Binds and listens on listenHost:listenPort (port 0: a free port the
    // system chooses); returns false when the address cannot be listened on.
    // Connections go to targetHost:targetPort.
    bool start(const std::string& listenHost, int listenPort, const std::string& targetHost,
               int targetPort, Notify notify);
    // The port listened on since start (0 before).
    int listenPort() const { return listenPort_; }
    // Closes the listener and every open connection, and waits for them.
    void stop();

    struct Shared;  // state shared with the connection threads

private:
    std::shared_ptr<Shared> shared_;
    std::thread acceptThread_;
    int listenPort_ = 0;
};

}  // namespace qm_tunnel
