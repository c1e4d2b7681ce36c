/*
 * Checks JanusAccessRefresh on the manual clock: when it asks for a renewal, that a fresh token is
 * adopted and counted down from its own lifetime, that a failed renewal is asked again only while
 * enough of the token is left, and that an answer arriving after stop() is dropped. The fixture
 * leaves each renewal request open until answer() calls its completion with a fresh address or
 * nullopt.
 */
#include "platform/rtc/janus/JanusAccessRefresh.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The refresh on the manual clock, with a renewal the test answers by hand.
class JanusAccessRefreshTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        // The first callback only stores the completion, so a renewal stays open until the test
        // answers it; the second records each adopted token.
        refresh = std::make_shared<JanusAccessRefresh>(
            [this](std::function<void(std::optional<SfuAddress>)> done) { asked.push_back(std::move(done)); },
            [this](const SfuAddress& fresh) { adopted.push_back(fresh.token); });
    }
    void answer(std::optional<SfuAddress> fresh)
    {
        ASSERT_FALSE(asked.empty());
        auto done = std::move(asked.back());
        // The list is cleared before done runs, so a renewal asked for from inside done survives
        // for the next answer.
        asked.clear();
        done(std::move(fresh));
    }

    std::shared_ptr<JanusAccessRefresh> refresh;
    std::vector<std::function<void(std::optional<SfuAddress>)>> asked;
    std::vector<std::string> adopted;
};

TEST_F(JanusAccessRefreshTest, RenewsAheadOfTheEndAndCountsDownEachFreshToken)
{
    struct Case {
        double lifetime;
        double renewedAfter;
    } cases[] = { { 8, 4 }, { 4 * 3600, 4 * 3600 - 60 } };
    for (const auto& row : cases) {
        adopted.clear();
        refresh->start(row.lifetime);
        // One millisecond early nothing has been asked; at the exact time one request is open.
        advance(row.renewedAfter - 0.001);
        EXPECT_TRUE(asked.empty()) << row.lifetime;
        advance(0.001);
        ASSERT_EQ(asked.size(), 1u) << row.lifetime;
        // The fresh address carries the same lifetime, so the second countdown expects the same
        // time.
        answer(SfuAddress { "http://sfu", "fresh", static_cast<std::int64_t>(row.lifetime) });
        EXPECT_EQ(adopted, std::vector<std::string> { "fresh" });
        // The fresh token is counted down from its own lifetime.
        advance(row.renewedAfter - 0.001);
        EXPECT_TRUE(asked.empty()) << row.lifetime;
        advance(0.001);
        EXPECT_EQ(asked.size(), 1u) << row.lifetime;
        // Stopped and cleared, so the next row starts with no open request.
        refresh->stop();
        asked.clear();
    }
}

TEST_F(JanusAccessRefreshTest, AFailedRenewalIsAskedAgainWhileTheTokenHoldsAndAStoppedOneIsDropped)
{
    refresh->start(20); // renewed after 10 s
    advance(10);
    answer(std::nullopt);
    advance(JanusAccessRefresh::kRetryInterval);
    answer(std::nullopt); // 8 s left: asked again
    advance(JanusAccessRefresh::kRetryInterval * 3);
    // After three more retry intervals, exactly one request is open.
    ASSERT_EQ(asked.size(), 1u);
    answer(std::nullopt); // 2 s left: no more
    advance(10);
    EXPECT_TRUE(asked.empty());
    // With too little of the token left, the refresh stops counting.
    EXPECT_FALSE(refresh->isCounting());

    refresh->start(20);
    advance(10);
    ASSERT_EQ(asked.size(), 1u);
    refresh->stop();
    answer(SfuAddress { "http://sfu", "late", 20 });
    EXPECT_TRUE(adopted.empty()) << "a renewal that ends after stop() is dropped";

    // A lifetime of 0 starts no countdown, even after an hour.
    refresh->start(0);
    advance(3600);
    EXPECT_TRUE(asked.empty()) << "a token whose end is not said is not renewed";
}

} // namespace
