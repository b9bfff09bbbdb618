// A small HTTP server on 127.0.0.1 for the client tests, with endpoints the
// simulator does not need: echo, redirect, held and dribbled answers.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <stdexcept>
#include <thread>

#include "support/PollUntil.h"

class LoopbackServer {
public:
    // All routes are registered before the port is bound and the listener thread starts. The
    // constructor throws unless the server reports running within 30 s, so a constructed object is
    // already serving.
    LoopbackServer() {
        // Echo of the request: method, headers and body, as plain lines.
        server_.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) { echo(req, res); });
        server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) { echo(req, res); });
        // A client that follows the 302 lands on /target and raises targetHits_, so a test can
        // tell whether the redirect was followed.
        server_.Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/target");
            res.set_content("moved", "text/plain");
        });
        server_.Get("/target", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++targetHits_;
            res.set_content("target", "text/plain");
        });
        // Body of N bytes ("x" repeated), with or without Content-Length.
        server_.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            // The route only matches digits. Every 97th byte becomes a letter that cycles a..z, so
            // a shifted or dropped block changes the body. For n = 200, bytes 0, 97 and 194 are
            // 'a', 'b' and 'c'.
            size_t n = std::stoul(req.matches[1]);
            std::string body(n, 'x');
            for (size_t i = 0; i < n; i += 97) body[i] = static_cast<char>('a' + (i / 97) % 26);
            if (req.has_param("chunked")) {
                // The provider runs after the handler has returned, so the body is held by a
                // shared_ptr that the lambda captures.
                auto shared = std::make_shared<std::string>(body);
                res.set_chunked_content_provider("text/plain", [shared](size_t offset, httplib::DataSink& sink) {
                    // offset counts the bytes written so far. Each call writes at most 4096 bytes:
                    // 10000 bytes go out as 4096, 4096 and 1808, and then done() ends the stream.
                    if (offset >= shared->size()) {
                        sink.done();
                        return true;
                    }
                    size_t len = std::min<size_t>(4096, shared->size() - offset);
                    sink.write(shared->data() + offset, len);
                    return true;
                });
            } else {
                res.set_content(body, "text/plain");
            }
        });
        server_.Get("/text", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("body"), req.get_param_value("type"));
        });
        server_.Post("/text", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_param_value("body"), req.get_param_value("type"));
        });
        // Held: answers only when released (or after 60 s).
        server_.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            // The arrival is counted and announced before the wait, so waitHeld(n) sees the
            // request as parked. wait_for drops the mutex while it sleeps, so release() and the
            // other handlers can take it.
            std::unique_lock<std::mutex> lock(mutex_);
            ++heldArrived_;
            cv_.notify_all();
            cv_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
            res.set_content("late", "text/plain");
        });
        // Dribble: sends one chunk, then holds until released.
        server_.Get("/dribble", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
                // The first call sends the 11-byte chunk and bumps dribbleStarted_. The next call
                // (offset 11) blocks until release() and then ends the stream.
                if (offset == 0) {
                    sink.write("first-chunk", 11);
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++dribbleStarted_;
                    cv_.notify_all();
                    return true;
                }
                std::unique_lock<std::mutex> lock(mutex_);
                cv_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
                sink.done();
                return true;
            });
        });
        // Upload sink: answers the byte count and a checksum of the body.
        server_.Post("/upload", [](const httplib::Request& req, httplib::Response& res) {
            // The unsigned long hash wraps on overflow. For the body "ab", the sum is 97 first,
            // then 97*31 + 98 = 3105.
            unsigned long sum = 0;
            for (unsigned char c : req.body) sum = sum * 31 + c;
            res.set_content("{\"size\":" + std::to_string(req.body.size()) + ",\"sum\":" + std::to_string(sum) + "}",
                            "application/json");
        });
        // The thread serves until server_.stop(). A failed start is caught by the poll, which
        // checks every 2 ms for up to 30 s.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        if (!qmtest::pollUntil([this] { return server_.is_running(); }, std::chrono::seconds(30),
                               std::chrono::milliseconds(2)))
            throw std::runtime_error("the loopback server did not start");
    }

    // Releasing first lets handlers parked on cv_ return, instead of making the join wait out
    // their 60 s.
    ~LoopbackServer() {
        release();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    std::wstring url(const std::string& path) const {
        // Each byte is widened to one wchar_t, so only ASCII paths come out right.
        std::string u = "http://127.0.0.1:" + std::to_string(port_) + path;
        return std::wstring(u.begin(), u.end());
    }

    // There is no way back to false: once released, the server stays released for its whole life.
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }

    // Waits (up to 30 s) until the counter reaches n.
    bool waitHeld(int n) { return waitFor([&] { return heldArrived_ >= n; }); }
    // The predicate reads the counters while waitFor holds the mutex. Both wait helpers return
    // false if the count is not reached within 30 s.
    bool waitDribble(int n) { return waitFor([&] { return dribbleStarted_ >= n; }); }

    int targetHits() {
        std::lock_guard<std::mutex> lock(mutex_);
        return targetHits_;
    }
    std::string lastEcho() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastEcho_;
    }

private:
    template <typename Pred>
    bool waitFor(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex_);
        // This returns the predicate's value when the wait ends, so a timeout yields false.
        return cv_.wait_for(lock, std::chrono::seconds(30), pred);
    }

    void echo(const httplib::Request& req, httplib::Response& res) {
        // The echo is the method line, one "name: value" line per header, an empty line, and then
        // the body. A POST with body "hi" ends in "\n\nhi".
        std::string text = req.method + "\n";
        for (const auto& [name, value] : req.headers) text += name + ": " + value + "\n";
        text += "\n" + req.body;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The copy is stored under the lock because lastEcho() may read it from the test
            // thread while this handler runs on the server thread.
            lastEcho_ = text;
        }
        res.set_header("X-Server", "loopback");
        res.set_content(text, "text/plain; charset=UTF-8");
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    int heldArrived_ = 0;
    int dribbleStarted_ = 0;
    int targetHits_ = 0;
    std::string lastEcho_;
};
