// MediaRelay: the loopback HTTP server through which the media player reads
// a device's stream. The media library is given only the relay's own
// address ("http://127.0.0.1:<port>/media/<random id>"): it never sees the
// device's address or token, and never follows an answer of the device by
// itself. The relay fetches the stream with the client's HTTP class (http
// and https only, no redirect followed by the library) and resolves each
// redirect itself, refusing one that leaves http(s). It passes on media
// bytes only (MediaGate): an answer that is a playlist or a manifest, which
// would have the library fetch the addresses it names, or anything else
// that is no music or video, is refused. A stream cut off in
// the middle (a device that gave up on a paused reader, a dropped
// connection) is taken up again from the byte it broke at; a stream that
// cannot be taken up because the device no longer answers is reported as
// unreachable.
//
// The relay serves its own addresses first: any local process may connect
// to it, so a connection must send its whole request head, naming a stream
// the relay knows, within a short time (Timing::headLimit) or is closed,
// and the limit on connections counts only those that hold a stream. A
// stream that keeps breaking off is taken up again after a wait that
// doubles each time, and given up after a few breaks in a row.
//
// Threads: one thread that accepts connections and reads their request
// heads, and one thread per connection that holds a stream (each serves one
// request, "Connection: close"). stop() joins them all. Every call may come
// from any thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>

class MediaRelay {
public:
    // What became of a stream's requests, the last failure first.
    enum class Failure {
        None,         // nothing failed (yet)
        Refused,      // an answer led away from http(s), or the address was none
        NotMedia,     // an answer was no music or video (a playlist, a manifest, a page...)
        Unreachable,  // the device (or the host a redirect named) did not answer
        Rejected,     // the device answered with an error status
    };

    // How long the relay waits (tests shorten it).
    struct Timing {
        // A connection's whole request head, naming a known stream.
        std::chrono::milliseconds headLimit{1000};
        // The wait before a stream that broke off again without headway is
        // taken up, doubled for each such break in a row...
        std::chrono::milliseconds firstResumeWait{100};
        // ... and the breaks in a row after which it is given up.
        int maxResumes = 5;
        // An answer that lasted this long made headway (a reader that
        // paused for long holds the answer that long), as does one that
        // brought a quarter of a mebibyte.
        std::chrono::milliseconds steadyAnswer{10000};
    };

    // The process's relay (made on first use; never freed: the program's
    // end stops it).
    static MediaRelay& instance();

    // Registers `upstream` and returns the address the library opens, or
    // "" when the relay cannot listen. An address that is not http(s) is
    // registered too: every request of it is refused.
    std::string open(const std::string& upstream);
    // Forgets a stream (its open connections end).
    void close(const std::string& local);
    // The stream's last failure (None for an unknown stream).
    Failure failure(const std::string& local) const;

    // Stops listening, ends every connection and joins every thread; the
    // next open() listens again (on a new port). Streams are forgotten.
    void stop();

    // The redirect target `location` resolved against `base`; "" when it is
    // not an http or https address.
    static std::string resolveRedirect(const std::string& base, const std::string& location);

    MediaRelay();
    explicit MediaRelay(const Timing& timing);
    ~MediaRelay();
    MediaRelay(const MediaRelay&) = delete;
    MediaRelay& operator=(const MediaRelay&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
