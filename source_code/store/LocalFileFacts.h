// What a queued upload row records of its local file, and a reader that
// gathers it for a long list on a thread of its own while the rows of the
// files before go into the store.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The size (0 unless it is a regular file) and the time of the last change
// (0 when the file cannot be opened for reading, as a later hash of it
// would fail too).
struct LocalFileFacts {
    int64_t size = 0;
    int64_t modifyTime = 0;
};

// One open and one status read of the file.
LocalFileFacts readLocalFileFacts(const std::wstring& path);

// The facts of `files` in the list's order. A long list is read by a thread
// of its own that stays at most `ahead` files in front of the last one
// taken, so what is stored is read shortly before, as for a short list,
// which is read on the caller's thread as it is taken. The list must
// outlive the reader.
class LocalFactsReader {
public:
    LocalFactsReader(const std::vector<std::wstring>& files, size_t ahead);
    LocalFactsReader(const LocalFactsReader&) = delete;
    LocalFactsReader& operator=(const LocalFactsReader&) = delete;
    ~LocalFactsReader();

    // The facts of files [first, end), waiting until they are read. Groups
    // are taken in order, each once.
    const LocalFileFacts* take(size_t first, size_t end);

    // Lists up to this long are read on the caller's thread.
    static constexpr size_t kReadInPlaceUpTo = 200;

private:
    void readAll();

    const std::vector<std::wstring>& files_;
    std::vector<LocalFileFacts> facts_;
    const size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t read_ = 0;    // files read so far
    size_t taken_ = 0;   // files done with by the taker
    size_t wanted_ = 0;  // the end of the group the taker asked for last
    bool readerWaits_ = false;
    bool takerWaits_ = false;
    bool stop_ = false;
    std::thread thread_;
};
