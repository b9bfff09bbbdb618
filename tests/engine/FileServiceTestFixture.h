#pragma once
// Shared set-up of the device file service tests: one connected hardware
// device and one connected PC-hosted device with file trees, and a
// dispatcher that keeps every typed result for inspection.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ProcessSim.h"
#include "engine/FileServiceRecords.h"
#include "engine/ProcessHelper.h"
#include "engine/UiHooks.h"
#include "support/ResultSinks.h"
#include "peers/SimFileTree.h"

namespace fstest {

struct Result {
    int taskId = 0;
    std::shared_ptr<TaskPayload> payload;
    template <class T>
    T* as() const {
        return payload ? payload->as<T>() : nullptr;
    }
};

struct Toast {
    std::wstring text;
    bool error = false;
};

// Everything the windows were asked to do during one test.
class Outbox {
public:
    void addResult(int taskId, TaskPayload& payload);
    void addToast(const std::wstring& text, bool error);
    void addTreeReload(const std::string& device, const std::wstring& node);
    std::vector<Result> results(int taskId);
    std::vector<Toast> toasts();
    std::vector<std::pair<std::string, std::wstring>> treeReloads();
    // Waits (at most 60 s) until `pred` holds.
    bool waitFor(const std::function<bool()>& pred);
    // Waits for `n` results of the id; returns them.
    std::vector<Result> waitResults(int taskId, std::size_t n = 1);
    void clear();

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Result> results_;
    std::vector<Toast> toasts_;
    std::vector<std::pair<std::string, std::wstring>> reloads_;
};

Outbox& outbox();
// What the player hook answers.
void setPlayerOpens(bool opens);
std::vector<std::string> playerUrls();

// The two devices (made and bound on first use; the fixture connects them
// for each test).
struct Devices {
    std::string hwId;
    std::string pcId;
    qmsim::SimDevice* hw = nullptr;
    qmsim::SimDevice* pc = nullptr;
    std::shared_ptr<qmsim::SimFileTree> hwTree;
    std::shared_ptr<qmsim::SimFileTree> pcTree;
};
Devices& devices();

class FileServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static ProcessHelper& ph() { return ProcessHelper::getInstance(); }
    // A fresh label below the shared space with a unique name (hardware) /
    // a fresh folder below the PC root "Q:\" (PC-hosted).
    long long freshLabel(const std::string& stem);
    std::string freshFolder(const std::string& stem);
    UiHooks saved_;
    std::optional<qmtest::ResultsAttached> results_;
};

// Decrypted parameters of the last request to a PC-hosted endpoint.
Json::Value lastPcParams(const std::string& endpoint);
// Query value (raw) of the last request to a hardware endpoint.
std::string lastQueryValue(const std::string& endpoint, const std::string& name);

}  // namespace fstest
