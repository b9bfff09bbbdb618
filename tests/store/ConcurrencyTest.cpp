/*
 * Runs store writers, claimers and readers at once, with deliveries sent to a UI thread that reads
 * the store while each sender waits. Producers queue files in small requests, and workers claim
 * waiting rows and mark them finished. A reader pages the lists the whole time. The test fails if
 * any thread stays stuck, if a row is claimed twice, or if the final counts disagree with what was
 * queued. UiThread serialises deliveries with a ticket count so that each deliver call returns
 * only after its own job has been handled.
 */
#include "StoreFixture.h"

#include "results/TaskIds.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <set>

using namespace storetest;

namespace {

// A stand-in UI thread: deliveries are handed to it and the sender waits
// until it has run the handler, which reads the store as the transfer list
// does. A sender that kept a store lock would dead-lock here.
class UiThread {
public:
    // thread_ is declared last, so the mutex, condition variable and queue are built before run
    // starts.
    explicit UiThread(DBHelper& store) : store_(store), thread_([this] { run(); }) {}
    // Setting stop_ under the lock, then notifying, lets run finish the jobs already queued and
    // return once the queue is empty.
    ~UiThread()
    {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Each call takes the next ticket number and waits until handled_ reaches it, so the caller
    // blocks until its own job has run; payload is moved out and so is left empty.
    void deliver(int taskId, TaskPayload& payload)
    {
        std::unique_lock<std::mutex> g(m_);
        const uint64_t ticket = ++posted_;
        jobs_.push_back({taskId, std::move(payload)});
        cv_.notify_all();
        cv_.wait(g, [&] { return handled_ >= ticket; });
    }
    std::atomic<int> updates{0};
    std::atomic<int> added{0};

private:
    // The lock is released while a job runs, so other threads can keep queueing and the handler's
    // store reads do not hold m_.
    void run()
    {
        std::unique_lock<std::mutex> g(m_);
        for (;;) {
            cv_.wait(g, [&] { return stop_ || !jobs_.empty(); });
            // The wait ends for a job or for stop; returning only when the queue is empty means
            // queued jobs are never dropped.
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            g.unlock();
            if (auto* u = job.second.as<FileTaskUpdate>()) {
                store_.getUploadFileStatus(u->deviceId, u->fileId);
                ++updates;
            } else if (auto* r = job.second.as<TaskRowsResult>()) {
                store_.countUnfinishedUploads(r->deviceId);
                added += static_cast<int>(r->uploadFiles.size());
            }
            // The payload is released before the job is counted as handled, so a sender never sees
            // its job finished while its payload is still held.
            job.second.reset();
            g.lock();
            ++handled_;
            cv_.notify_all();
        }
    }
    DBHelper& store_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::pair<int, TaskPayload>> jobs_;
    uint64_t posted_ = 0;
    uint64_t handled_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

// The delivery callback set below has no captures and reaches the UI thread through this pointer.
UiThread* g_ui = nullptr;

} // namespace

class ConcurrencyTest : public StoreTest {};

TEST_F(ConcurrencyTest, WorkersInsertClaimAndFinishWhileReadersPage)
{
    UiThread ui(db());
    g_ui = &ui;
    StoreHooks hooks = recordingHooks();
    // The count-refresh hook is made a no-op, so only deliveries go through the UI thread.
    hooks.refreshTransferCounts = [](const std::string&) {};
    SetStoreHooks(hooks);
    storeResults().to = [](int id, TaskPayload& p) { g_ui->deliver(id, p); };

    constexpr int kProducers = 3;
    constexpr int kFilesEach = 60;
    std::vector<std::vector<std::wstring>> files(kProducers);
    for (int p = 0; p < kProducers; ++p)
        for (int i = 0; i < kFilesEach; ++i)
            files[p].push_back(makeFile("P" + std::to_string(p) + "/f" + std::to_string(i) + ".txt"));

    std::atomic<bool> producing{true};
    std::atomic<int> producersLeft{kProducers};
    std::mutex sentLock;
    std::multiset<int64_t> sent;
    std::atomic<bool> stopReaders{false};
    std::atomic<int64_t> pages{0};

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            // Small requests, so that claiming starts while rows still arrive.
            for (int i = 0; i < kFilesEach; i += 7) {
                UploadRequest r;
                r.faccId = kDevice;
                r.rootParentLabelId = L"1";
                r.rootParentLocalPath = (home() / "local").wstring();
                r.paths.assign(files[p].begin() + i, files[p].begin() + std::min(kFilesEach, i + 7));
                db().addUploadFiles(r, 1);
            }
            // Only the last producer to finish clears the flag.
            if (--producersLeft == 0) producing = false;
        });
    }
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&] {
            for (;;) {
                UploadFileInfo row;
                // A claim moves one waiting row to transferring and fills row, so two workers
                // cannot receive the same row.
                if (db().claimNextUploadFile(kDevice, TRANSFER_STATUS_WAITING, TRANSFER_STATUS_TRANSFERRING, &row)) {
                    {
                        std::lock_guard<std::mutex> g(sentLock);
                        sent.insert(row.fileId);
                    }
                    db().setUploadFileOffset(kDevice, row.fileId, row.fileBytes, row.fileBytes);
                    db().setUploadFileStatus(kDevice, row.fileId, TRANSFER_STATUS_FINISHED, "");
                } else if (!producing) {
                    // After producers stop, one more claim picks up rows added between the failed
                    // claim and the flag check; the worker exits only when that claim also finds
                    // nothing.
                    if (!db().claimNextUploadFile(kDevice, TRANSFER_STATUS_WAITING, TRANSFER_STATUS_TRANSFERRING, &row))
                        return;
                    std::lock_guard<std::mutex> g(sentLock);
                    sent.insert(row.fileId);
                    db().setUploadFileStatus(kDevice, row.fileId, TRANSFER_STATUS_FINISHED, "");
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    // Reads the lists and counts as the transfer list would, for as long as the workers run.
    std::thread reader([&] {
        while (!stopReaders) {
            auto page = db().getUploadFiles(kDevice, 0, TRANSFER_LIST_PAGE_SIZE);
            const int64_t unfinished = db().countUnfinishedUploads(kDevice);
            db().getTransferStatusCounts(kDevice);
            db().getTransferHistory(kDevice, 0, 50);
            (void)page;
            (void)unfinished;
            ++pages;
        }
    });

    // A deadlock would leave a thread stuck: fail instead of hanging.
    std::atomic<int> joined{0};
    std::thread joiner([&] {
        for (auto& t : threads) t.join();
        stopReaders = true;
        reader.join();
        joined = 1;
    });
    // The wait is bounded at 240 seconds. A stuck thread cannot be joined, so the process exits at
    // once instead of hanging.
    const bool finished = Recorder::waitFor([&] { return joined.load() == 1; }, std::chrono::seconds(240));
    if (!finished) {
        ADD_FAILURE() << "store workers did not finish: dead-lock";
        joiner.detach();
        std::_Exit(1);
    }
    joiner.join();

    const int total = kProducers * kFilesEach;
    std::set<int64_t> unique(sent.begin(), sent.end());
    // A multiset keeps repeats, so a row claimed twice would make it larger than the set of unique
    // ids.
    EXPECT_EQ(unique.size(), sent.size()) << "a row was sent twice";
    EXPECT_EQ(static_cast<int>(sent.size()), total);
    EXPECT_EQ(db().countFinishedTransfers(kDevice), total);
    EXPECT_EQ(db().countUnfinishedUploads(kDevice), 0);
    // Every queued file reached the UI in a rows delivery, and each status change may send an
    // update, so the update count is at least the number of files.
    EXPECT_EQ(ui.added.load(), total);
    EXPECT_GE(ui.updates.load(), total);
    EXPECT_GT(pages.load(), 0);
    g_ui = nullptr;
}
