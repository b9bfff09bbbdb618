// A thread's name as the system shows it: at most 15 bytes, cut before a
// character that would not fit whole.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/win/WinThread.h"
#include "support/ThreadNames.h"

TEST(WinThreadTest, NamesTheCallingThreadCutToFifteenBytesOnACharacter) {
    const struct {
        std::string given, shown;
    } cases[] = {
        {"download-md5", "download-md5"},
        {"a-name-longer-than-fifteen", "a-name-longer-t"},
        {"ab\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94", "ab\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b"},
    };
    for (const auto& c : cases) {
        std::string shown;
        std::thread([&] {
            NameThisThread(c.given);
            shown = qmtest::thisThreadName();
        }).join();
        EXPECT_EQ(shown, c.shown) << c.given;
    }
}
