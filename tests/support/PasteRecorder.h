#pragma once
// Stands in, while it lives, for the process engine's handlers of the three
// routes a paste posts to (an upload, an operation on a device's own queue,
// a copy between devices): each job that reaches the engine is kept with the
// id it was served on instead of being carried out; one can be held, so that
// the posts after it queue up. The handlers it replaced
// are put back when it ends.

#include "engine/FileServiceRoutes.h"
#include "engine/ProcessHelper.h"
#include "engine/TransferRoutes.h"
#include "results/TaskIds.h"
#include "support/QtTestApp.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qmtest {

class PasteRecorder {
public:
    struct Post {
        int taskId = 0;  // the route's id, or the device queue's for an operation
        TaskPayload payload;
    };

    // `devices`: those whose operation queues a paste in the test may post to.
    explicit PasteRecorder(const std::vector<std::string>& devices = {})
    {
        for (const std::string& device : devices) queues_.push_back(operationQueue(device));
        TaskEngine& engine = ProcessHelper::getInstance().engine();
        for (std::size_t i = 0; i < kRoutes.size(); ++i) {
            saved_[i] = engine.handler(kRoutes[i]);
            engine.setHandler(kRoutes[i], &record);
        }
        std::lock_guard<std::mutex> g(lock());
        store().clear();
    }
    ~PasteRecorder()
    {
        release();
        EXPECT_TRUE(settled());
        TaskEngine& engine = ProcessHelper::getInstance().engine();
        for (std::size_t i = 0; i < kRoutes.size(); ++i) engine.setHandler(kRoutes[i], saved_[i]);
        std::lock_guard<std::mutex> g(lock());
        store().clear();
    }
    PasteRecorder(const PasteRecorder&) = delete;
    PasteRecorder& operator=(const PasteRecorder&) = delete;

    // The posts served since the last take, once every queue a paste posts
    // to is idle (the UI thread's events run meanwhile).
    std::vector<Post> take()
    {
        EXPECT_TRUE(settled());
        std::lock_guard<std::mutex> g(lock());
        return std::exchange(store(), {});
    }

    // The next job served waits until release(): the posts made meanwhile
    // queue up behind it. holding() waits until that job is being served.
    void holdNext()
    {
        std::lock_guard<std::mutex> g(lock());
        hold() = Hold::Armed;
    }
    bool holding() const
    {
        return waitFor(
            [] {
                std::lock_guard<std::mutex> g(lock());
                return hold() == Hold::Holding;
            },
            60000);
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> g(lock());
            hold() = Hold::Off;
        }
        released().notify_all();
    }

    // The queue of a device's operations on its own items.
    static int operationQueue(const std::string& device)
    {
        return ProcessHelper::getInstance().registerTaskQueue(device + QueueSuffix::NAS_FILE_OR_LABEL_OPERATION,
                                                              kNasFileOrLabelOperation.id);
    }

private:
    static constexpr std::array<int, 3> kRoutes{kAddUpload.id, kNasFileOrLabelOperation.id, kTransferToDevice.id};

    bool settled() const
    {
        TaskEngine& engine = ProcessHelper::getInstance().engine();
        return waitFor(
            [&] {
                for (int id : kRoutes)
                    if (engine.isQueueBusy(id)) return false;
                for (int id : queues_)
                    if (engine.isQueueBusy(id)) return false;
                return true;
            },
            60000);
    }
    enum class Hold { Off, Armed, Holding };

    static void record(TaskEngine&, int taskId, TaskPayload& payload)
    {
        std::unique_lock<std::mutex> g(lock());
        store().push_back({taskId, std::move(payload)});
        if (hold() != Hold::Armed) return;
        hold() = Hold::Holding;
        released().wait(g, [] { return hold() == Hold::Off; });
    }
    static Hold& hold()
    {
        static Hold h = Hold::Off;
        return h;
    }
    static std::condition_variable& released()
    {
        static std::condition_variable cv;
        return cv;
    }
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<Post>& store()
    {
        static std::vector<Post> posts;
        return posts;
    }

    std::vector<int> queues_;
    std::array<TaskHandler, 3> saved_{};
};

}  // namespace qmtest
