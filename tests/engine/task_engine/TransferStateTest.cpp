// The transfer engine's own state: per-device pause flags kept apart, and a
// reset that clears them and the re-upload wait.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/TransferState.h"

namespace {

// The marks are kept per device id and per kind: setting uploads for vkh1 leaves its downloads
// unset, setting downloads for vkh2 leaves its uploads unset, and clearUploadsFor changes only the
// upload mark of the device it names.
TEST(TransferStateTest, PauseFlagsArePerDeviceAndKindAndResetClearsThem) {
    TransferState s;
    // m is held across s.reset(), so the checks after the reset show that reset clears the very
    // marker that stopMarker() handed out before it.
    TransferStopMarker& m = s.stopMarker();
    m.setUploads("vkh1", true);
    m.setDownloads("vkh2", true);
    EXPECT_TRUE(m.uploadsStoppedFor("vkh1"));
    EXPECT_FALSE(m.downloadsStoppedFor("vkh1"));
    EXPECT_TRUE(m.downloadsStoppedFor("vkh2"));
    EXPECT_FALSE(m.uploadsStoppedFor("vkh2"));
    m.clearUploadsFor("vkh1");
    EXPECT_FALSE(m.uploadsStoppedFor("vkh1"));
    EXPECT_TRUE(m.downloadsStoppedFor("vkh2"));

    m.setUploads("vkh3", true);
    s.setAutoReuploadWaitMs(5);
    s.reset();
    EXPECT_FALSE(m.uploadsStoppedFor("vkh3"));
    EXPECT_FALSE(m.downloadsStoppedFor("vkh2"));
    // The wait set to 5 just before is gone; reset puts back TransferState::kAutoReuploadWaitMs.
    EXPECT_EQ(s.autoReuploadWaitMs(), TransferState::kAutoReuploadWaitMs);
}

// Four threads each write only their own device's marks, while all of them read vkh0's mark and
// write the one shared wait; the wait's final value is not checked, since which thread writes it
// last is not known.
TEST(TransferStateTest, SeveralThreadsAtOnce) {
    TransferState s;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string id = "vkh" + std::to_string(t);
            for (int i = 0; i < 200; ++i) {
                s.stopMarker().setUploads(id, i % 2 == 0);
                s.stopMarker().setDownloads(id, true);
                s.stopMarker().uploadsStoppedFor("vkh0");
                s.setAutoReuploadWaitMs(i);
            }
        });
    }
    for (auto& th : threads) th.join();
    // Every thread's last pass has an odd i, so i % 2 == 0 is false and its upload mark ends
    // cleared, while downloads were set true on every pass.
    for (int t = 0; t < 4; ++t) {
        EXPECT_FALSE(s.stopMarker().uploadsStoppedFor("vkh" + std::to_string(t)));  // last write: i = 199
        EXPECT_TRUE(s.stopMarker().downloadsStoppedFor("vkh" + std::to_string(t)));
    }
}

}  // namespace
