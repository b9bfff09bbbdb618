// File content of the simulated devices. A SimBytes is immutable and shared
// by all its copies, so handing a file from the tree to a listing, a copy or
// a download copies no bytes. Large content lives in an unlinked temporary
// file (nothing is left behind, even after a crash) and is read in pieces.
//
// A SimSpool gathers content that arrives in pieces (an upload) and turns
// into a SimBytes when whole; past a few MiB it writes to disk.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace qmsim {

class SimBytes {
public:
    SimBytes();
    SimBytes(std::string bytes);  // NOLINT: content is given as text everywhere
    SimBytes(const char* bytes);  // NOLINT

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Copies up to `length` bytes from `offset` into `out`; the count copied
    // (0 at or past the end, or when the file cannot be read).
    std::size_t read(std::size_t offset, char* out, std::size_t length) const;
    // The bytes themselves when held in memory, else null.
    const char* memory() const;
    // The whole content (a copy: for tests and small bodies).
    std::string str() const;
    operator std::string() const { return str(); }  // NOLINT
    // Lower-case hex MD5 of the content (of a whole content worked out once).
    std::string md5() const;
    // [offset, offset + length) of this content, sharing its bytes; clamped
    // to the end.
    SimBytes slice(std::size_t offset, std::size_t length) const;

    friend bool operator==(const SimBytes& a, const SimBytes& b);
    friend bool operator==(const SimBytes& a, const std::string& b) { return a == SimBytes(b); }
    friend bool operator==(const SimBytes& a, const char* b) { return a == SimBytes(b); }
    friend std::string operator+(const std::string& a, const SimBytes& b) { return a + b.str(); }
    friend std::string operator+(const SimBytes& a, const std::string& b) { return a.str() + b; }

private:
    friend class SimSpool;
    struct Blob;
    explicit SimBytes(std::shared_ptr<const Blob> blob);
    bool whole() const;
    std::shared_ptr<const Blob> blob_;
    std::size_t offset_ = 0;
    std::size_t length_ = 0;
};

class SimSpool {
public:
    SimSpool();
    ~SimSpool();
    SimSpool(SimSpool&&) noexcept;
    SimSpool& operator=(SimSpool&&) noexcept;

    // False when the disk refused the bytes (the spool keeps what it had).
    bool append(const char* data, std::size_t length);
    bool append(const SimBytes& bytes);
    std::size_t size() const;
    // The content so far (its MD5 already known); the spool starts empty again.
    SimBytes finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace qmsim
