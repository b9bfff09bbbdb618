// Renewals of refused device tokens: requests refused together share one
// token request; a newer token is used at once; a stopped queue or the wait
// limit ends the wait; a reset restores the default wait.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "engine/TokenRenewals.h"
#include "support/PollUntil.h"

namespace {

// A device whose token requests the test answers.
struct FakeDevice {
    std::atomic<std::uint64_t> generation{1};
    std::atomic<int> requests{0};
    std::atomic<bool> stopped{false};
    std::atomic<int> stopChecks{0};  // the waits' checks, one before each look at the limit
    TokenRenewals::Calls calls() {
        return {[this] { return generation.load(); }, [this] { ++requests; },
                [this] {
                    ++stopChecks;
                    return stopped.load();
                }};
    }
};

TEST(TokenRenewalsTest, RequestsRefusedTogetherShareOneTokenRequest) {
    TokenRenewals r;
    FakeDevice d;
    std::atomic<int> renewed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (r.renew("vkh1", 1, d.calls())) ++renewed;
        });
    ASSERT_TRUE(qmtest::pollUntil([&] { return d.requests.load() == 1; }));
    d.generation = 2;  // the token worker stored a new token
    r.requestDone("vkh1");
    for (auto& t : waiters) t.join();
    EXPECT_EQ(renewed.load(), 4);
    EXPECT_EQ(d.requests.load(), 1);

    // A request sent with the old token, refused after the renewal, takes
    // the newer token without asking again.
    EXPECT_TRUE(r.renew("vkh1", 1, d.calls()));
    EXPECT_EQ(d.requests.load(), 1);
}

TEST(TokenRenewalsTest, RefusedRequestStoppedQueueAndWaitLimitEndTheWait) {
    TokenRenewals r;
    FakeDevice d;
    // The token request was refused: no newer token.
    std::thread refused([&] {
        ASSERT_TRUE(qmtest::pollUntil([&] { return d.requests.load() == 1; }));
        r.requestDone("vkh1");
    });
    EXPECT_FALSE(r.renew("vkh1", 1, d.calls()));
    refused.join();

    d.stopped = true;
    EXPECT_FALSE(r.renew("vkh1", 1, d.calls()));
    EXPECT_EQ(d.requests.load(), 2);
    d.stopped = false;

    r.setWaitMs(20);
    EXPECT_FALSE(r.renew("vkh1", 1, d.calls()));
    // Nobody ended that renewal: the next refusal asks again.
    EXPECT_FALSE(r.renew("vkh1", 1, d.calls()));
    EXPECT_EQ(d.requests.load(), 4);
}

TEST(TokenRenewalsTest, ResetRestoresTheDefaultWait) {
    TokenRenewals r;
    FakeDevice d;
    r.setWaitMs(1);
    r.reset();
    std::thread answer([&] {
        ASSERT_TRUE(qmtest::pollUntil([&] { return d.requests.load() == 1; }));
        // The wait has looked at its limit after a pause of its own: a wait
        // of 1 ms would have ended there.
        ASSERT_TRUE(qmtest::pollUntil([&] { return d.stopChecks.load() >= 3; }));
        d.generation = 2;
        r.requestDone("vkh1");
    });
    EXPECT_TRUE(r.renew("vkh1", 1, d.calls()));
    answer.join();
}

}  // namespace
