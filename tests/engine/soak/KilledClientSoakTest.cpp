// The client process killed and started again at random moments of seeded
// uploads and downloads, on a device of each kind: each item ends whole on
// the device or on disk, with no ".tmp" left. Seed and size as the fault
// soak: QM_SOAK_SEED, and QM_SOAK_KILL_ITEMS for the items of each kind.

#include <json/writer.h>

#include <cstdlib>
#include <iostream>

#include "engine/TransferRestartSupport.h"
#include "engine/TransferTestSupport.h"

using namespace txtest;
using namespace restarttest;

namespace {

class KilledClientSoakTest : public RestartFixture {
protected:
    void SetUp() override {
        keepOnFailure_ = true;
        RestartFixture::SetUp();
    }

    void makeDevice(bool pc) {
        device_ = addDevice(pc, "killsoak");
        tx_ = device_.tx;
        files_ = device_.files;
    }

    bool startClient(const std::vector<std::string>& args) { return RestartFixture::startClient(device_, args); }

    // Kills the client once `more` further bytes went through the relay in
    // the transfer's direction; false when it ended by itself first.
    bool killAfter(GateRelay::Dir dir, long long more) {
        const long long mark = relay_->carried(dir) + more;
        waitUntil([&] { return !client_.running() || relay_->carried(dir) >= mark; });
        if (!client_.running()) return false;
        client_.kill();
        return true;
    }

    Device device_;
    std::shared_ptr<qmsim::SimTransfer> tx_;
    fs::path files_;
};

TEST_F(KilledClientSoakTest, ItemsEndWholeAfterRandomKills) {
    unsigned seed = 20261214;
    int items = 2;
    if (const char* s = std::getenv("QM_SOAK_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    if (const char* s = std::getenv("QM_SOAK_KILL_ITEMS")) items = std::max(1, std::atoi(s));
    std::mt19937 rng(seed);
    std::cout << "kill soak seed " << seed << ", " << items << " items of each kind" << std::endl;
    int restarts = 0, uploads = 0, downloads = 0;
    std::vector<std::string> losses;

    for (bool pc : {false, true}) {
        makeDevice(pc);
        const std::string kind = pc ? "pc" : "hw";
        for (int i = 0; i < items; ++i) {
            const bool up = rng() % 2 == 0;
            const std::size_t size = 200000 + rng() % (3u * 1024 * 1024);
            const std::string name = (up ? "u" : "g") + std::to_string(i) + ".bin";
            const std::string bytes = bytesOf(size, rng());
            std::vector<std::string> first;
            if (up) {
                ++uploads;
                writeFile(files_ / name, bytes);
                first = {"upload", (files_ / name).string(), pc ? "D:\\" : "1"};
            } else {
                ++downloads;
                Json::Value item;
                if (pc) {
                    tx_->tree()->addPcFile("D:\\" + name, bytes);
                    item["path"] = "D:\\" + name;
                    item["name"] = name;
                    item["size"] = static_cast<Json::Int64>(size);
                } else {
                    const long long id = tx_->tree()->addFile(1, name, bytes);
                    item["file_id"] = static_cast<Json::Int64>(id);
                    item["file_name"] = name;
                    item["file_size"] = static_cast<Json::Int64>(size);
                    item["hash"] = tx_->tree()->file(id)->md5;
                    item["is_exists_in_nas"] = true;
                }
                Json::StreamWriterBuilder w;
                w["indentation"] = "";
                first = {"download", Json::writeString(w, item), files_.string()};
            }
            // One to three kills at random points of the data, then a run
            // to the end.
            const int kills = 1 + static_cast<int>(rng() % 3);
            std::vector<std::string> args = first;
            bool ended = false;
            for (int k = 0; k < kills && !ended; ++k) {
                ASSERT_TRUE(startClient(args));
                // Past the first 64 KiB the row is in the client's store (the
                // requests before the data are far smaller).
                const long long more = 65536 + static_cast<long long>(rng() % size);
                if (killAfter(up ? GateRelay::Up : GateRelay::Down, more)) {
                    ++restarts;
                    args = {"resume"};
                } else {
                    ended = true;
                    const int rc = client_.wait(std::chrono::seconds(5));
                    if (rc != 0) losses.push_back(kind + " " + name + ": client ended with " + std::to_string(rc));
                }
            }
            if (!ended) {
                ASSERT_TRUE(startClient({"resume"}));
                const int rc = client_.wait(std::chrono::seconds(180));
                if (rc != 0) losses.push_back(kind + " " + name + ": client ended with " + std::to_string(rc));
            }
            std::optional<std::string> got;
            if (!up) {
                if (fs::exists(files_ / name)) got = readFile(files_ / name);
                if (fs::exists(files_ / (name + ".tmp"))) losses.push_back(kind + " " + name + ": .tmp left");
            } else if (pc) {
                got = tx_->tree()->readPc("D:\\" + name);
            } else if (auto f = tx_->tree()->findFile(1, name)) {
                got = std::string(f->bytes);
            }
            if (!got || *got != bytes)
                losses.push_back(kind + " " + name + (up ? " upload" : " download") + ": " +
                                 (got ? std::to_string(got->size()) + " of " + std::to_string(size) + " bytes, differs"
                                      : std::string("missing")));
        }
    }
    std::cout << "kill soak: " << uploads << " uploads, " << downloads << " downloads, client restarts " << restarts
              << ", lost " << losses.size() << std::endl;
    for (const std::string& l : losses) std::cout << "  " << l << std::endl;
    EXPECT_TRUE(losses.empty()) << "seed " << seed;
}

}  // namespace
