// The device file services' own state: the player item, the numbered
// remote-desktop ports (each handed out once), and a reset to the first
// state.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/FileServiceState.h"

namespace {

TEST(FileServiceStateTest, ResetGivesTheFirstState) {
    FileServiceState s;
    // Each call hands out the next number from 16316, so two calls give 16316 and then 16317.
    EXPECT_EQ(s.nextRemoteDesktopPort(), 16316);
    EXPECT_EQ(s.nextRemoteDesktopPort(), 16317);
    s.setPlayerItem(PlayerItem{L"123", "http://127.0.0.1:1/f", 2, std::string(), L"123"});
    EXPECT_EQ(s.playerItem().key, L"123");
    s.setTimerStepMs(5);

    // The reset empties the player item, puts the timer step back to its default and restarts the
    // port numbering, so the next port is 16316 again.
    s.reset();
    EXPECT_TRUE(s.playerItem().key.empty());
    EXPECT_TRUE(s.playerItem().url.empty());
    EXPECT_EQ(s.timerStepMs(), FileServiceState::kTimerStepMs);
    EXPECT_EQ(s.nextRemoteDesktopPort(), 16316);
}

TEST(FileServiceStateTest, SeveralThreadsAtOnce) {
    FileServiceState s;
    std::mutex portsLock;
    std::vector<int> ports;
    std::vector<std::thread> threads;
    // Four threads take 50 ports each, 200 in all, while also replacing the player item.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                const int port = s.nextRemoteDesktopPort();
                {
                    std::lock_guard<std::mutex> g(portsLock);
                    ports.push_back(port);
                }
                s.setPlayerItem(PlayerItem{std::to_wstring(t), "u" + std::to_string(i), t, std::string(), std::wstring()});
                const PlayerItem seen = s.playerItem();
                // Each write sets the key and the media type to the same thread number, so a
                // mismatch here would show one item read half from one write and half from
                // another.
                EXPECT_EQ(seen.key, std::to_wstring(seen.mediaType));  // never half of one and half of another
            }
        });
    }
    for (auto& th : threads) th.join();
    // Once sorted, no equal neighbours means no port went out twice; 200 ports from 16316 end at
    // 16316 + 199 = 16515.
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(std::adjacent_find(ports.begin(), ports.end()), ports.end());
    EXPECT_EQ(ports.front(), 16316);
    EXPECT_EQ(ports.back(), 16316 + 199);
}

}  // namespace
