/*
 * Reads each file's size and last-change time, either on the caller's thread or on one reader
 * thread running ahead of the taker. take publishes the group it needs in wanted_ and frees
 * earlier files through taken_. readAll reads in list order, bounded by taken_ + ahead_ or
 * wanted_, and reports its progress in read_. Both sides sleep on changed_, and readerWaits_ and
 * takerWaits_ let each skip notifies the other is not waiting for.
 */
#include "store/LocalFileFacts.h"

#include "platform/win/WinThread.h"
#include "quillmerecommon/FileHelpers.h"
#include "quillmerecommon/TextConvert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

LocalFileFacts readLocalFileFacts(const std::wstring& path)
{
    LocalFileFacts facts;
    if (path.empty()) return facts;
    const std::string p = WideToUtf8(path);
    struct stat st {};
    // O_NONBLOCK keeps the open of a FIFO or device from hanging; only a successful open yields a
    // change time.
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        if (::fstat(fd, &st) == 0) {
            facts.size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
            facts.modifyTime = static_cast<int64_t>(st.st_mtim.tv_sec);
        } else {
            SetLastFileError(errno);
        }
        ::close(fd);
        return facts;
    }
    SetLastFileError(errno);
    // The file cannot be opened, so modifyTime stays 0, but a regular file still gets its size
    // from stat.
    if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) facts.size = static_cast<int64_t>(st.st_size);
    return facts;
}

LocalFactsReader::LocalFactsReader(const std::vector<std::wstring>& files, size_t ahead)
    : files_(files), facts_(files.size()), ahead_(std::max<size_t>(ahead, 1))
{
    // Lists of 200 files or fewer get no thread; take then reads each group in place.
    if (files_.size() <= kReadInPlaceUpTo) return;
    try {
        thread_ = std::thread([this] {
            NameThisThread("file-facts");
            readAll();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the files are read as they are taken.
    }
}

LocalFactsReader::~LocalFactsReader()
{
    // Setting stop_ under the lock keeps the reader from missing the wakeup between its predicate
    // check and its sleep.
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void LocalFactsReader::readAll()
{
    for (size_t i = 0; i < files_.size(); ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            readerWaits_ = true;
            // File i is read only while it lies under ahead_ past the taken files or inside the
            // group asked for; with ahead_ 50 and taken_ 100, files up to 149 may be read.
            changed_.wait(lock, [&] { return stop_ || i < taken_ + ahead_ || i < wanted_; });
            readerWaits_ = false;
            if (stop_) return;
        }
        facts_[i] = readLocalFileFacts(files_[i]);
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            read_ = i + 1;
            wake = takerWaits_ && read_ >= wanted_;
        }
        if (wake) changed_.notify_all();
    }
}

const LocalFileFacts* LocalFactsReader::take(size_t first, size_t end)
{
    end = std::min(end, files_.size());
    if (first >= end) return facts_.data() + first;
    if (!thread_.joinable()) {
        for (size_t i = first; i < end; ++i) facts_[i] = readLocalFileFacts(files_[i]);
        return facts_.data() + first;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The files before `first` are done with: the reader may go on. It is
    // woken when this group is not read yet or when half of its distance
    // ahead is free again, not for every group.
    taken_ = first;
    wanted_ = end;
    // With ahead_ 100, read_ 150 and taken_ 100, 200 >= 200 wakes the reader; taken_ 90 gives 190
    // and does not, unless read_ < end.
    if (readerWaits_ && (read_ < end || taken_ + ahead_ >= read_ + ahead_ / 2)) changed_.notify_all();
    takerWaits_ = true;
    // The reader writes facts_ before raising read_ under the mutex, so the facts returned after
    // this wait are complete.
    changed_.wait(lock, [&] { return read_ >= end; });
    takerWaits_ = false;
    return facts_.data() + first;
}
