/*
 * Checks how NewcomerReplies spaces its answers to users who arrive, and when a running mute-all
 * should reach them. The fixture records each answer in order, and step feeds arrivals then moves
 * the process clock so held answers can fall due. The last test stores identity and mute-all
 * sender in QVAccount, which the check reads.
 */
#include "rooms/common/NewcomerReplies.h"
#include "services/account/QVAccount.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Users = std::vector<std::string>;

class NewcomerRepliesTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        // Answers are collected in the order they are given, so step can compare whole sequences.
        replies.setAnswer([this](const std::string& user) { answered.push_back(user); });
    }
    // Arrivals then a move of the clock; what was answered in that step.
    Users step(const Users& arrivals, double seconds)
    {
        // Cleared first, so a step returns only the answers given during it.
        answered.clear();
        for (const auto& user : arrivals)
            replies.arrived(user);
        // With zero seconds, only answers given at once on arrival appear.
        advance(seconds);
        return answered;
    }

    NewcomerReplies replies;
    Users answered;
};

// Times trace as 0.5, 1.0, 2.0, 3.0, 4.0: an answer held in one second is sent at its end and uses
// up the next second's turn, so an arrival at 1.0 waits until 2.0.
TEST_F(NewcomerRepliesTest, EachUserIsAnsweredAtMostOnceAnIntervalAndAnAnnouncementTooSoonWaitsForItsEnd)
{
    struct Step {
        Users arrivals;
        double then;
        Users answered;
    } steps[] = {
        { { "2010" }, 0.5, { "2010" } },
        // Again within the second: kept, however often, for the second's end.
        { { "2010", "2010", "2011" }, 0.499, { "2011" } },
        { {}, 0.001, { "2010" } },
        // The waiting answer counts as the one of the next second.
        { { "2010" }, 0.999, {} },
        { {}, 0.001, { "2010" } },
        // Quiet for a second: answered at once again.
        { {}, 1.0, {} },
        { { "2010" }, 0, { "2010" } },
        // The unnamed newcomer is one user too.
        { { "", "" }, 1.0, { "", "" } },
    };
    for (std::size_t index = 0; index < std::size(steps); ++index)
        EXPECT_EQ(step(steps[index].arrivals, steps[index].then), steps[index].answered) << "step " << index;
}

TEST_F(NewcomerRepliesTest, ManyUsersTogetherAreAnsweredAtMostTheBoundAnIntervalAndNoneIsLost)
{
    Users crowd;
    for (int user = 0; user < 25; ++user)
        crowd.push_back(std::to_string(3000 + user));
    // The slices below assume 2 × limit ≤ 25 ≤ 3 × limit; with a bound of 10 the steps give
    // 3000–3009, 3010–3019, 3020–3024 with 3000–3004, then 3005–3009.
    const auto limit = NewcomerReplies::kAnswersPerInterval;

    auto first = step(crowd, 0.999);
    EXPECT_EQ(first, Users(crowd.begin(), crowd.begin() + limit));
    EXPECT_EQ(replies.waiting().size(), crowd.size() - limit);
    // Repeating themselves neither moves the waiting forward nor doubles
    // them; those answered already queue behind them.
    EXPECT_EQ(step(crowd, 0.001), Users(crowd.begin() + limit, crowd.begin() + 2 * limit));
    Users third(crowd.begin() + 2 * limit, crowd.end());
    // Users answered already and arriving again join the queue behind those still waiting, in
    // arrival order.
    third.insert(third.end(), crowd.begin(), crowd.begin() + (3 * limit - crowd.size()));
    EXPECT_EQ(step({}, 1.0), third);
    EXPECT_EQ(step({}, 1.0), Users(crowd.begin() + (3 * limit - crowd.size()), crowd.begin() + limit));
    EXPECT_TRUE(replies.waiting().empty());

    // Leaving drops what still waits.
    step(crowd, 0);
    // Reset drops the queue and who was answered, so five quiet seconds give nothing and 3000 is
    // answered at once.
    replies.reset();
    EXPECT_TRUE(step({}, 5.0).empty());
    EXPECT_EQ(step({ "3000" }, 0), Users { "3000" }) << "and forgets who was answered";
}

TEST_F(NewcomerRepliesTest, OnlyTheTeachersOwnMuteAllInForceReachesNewcomers)
{
    using Text = std::optional<std::string>;
    const struct {
        const char* what;
        Text identity;
        Text muteAllSender;
        bool shownInForce;
        bool reaches;
    } cases[] = {
        { "the teacher's own mute-all", "1", "2001", true, true },
        { "shown lifted", "1", "2001", false, false },
        { "another lead sent the last one", "1", "2003", true, false },
        { "nobody sent one", "1", std::nullopt, true, false },
        { "an assistant's bar", "3", "2001", true, false },
        { "a student's", "0", "2001", true, false },
        { "no identity stored", std::nullopt, "2001", true, false },
        { "an identity that is no number", "teacher", "2001", true, false },
    };
    for (const auto& c : cases) {
        // Both values are process-wide account state; each case overwrites both before the check.
        QVAccount::saveUserIdentity(c.identity);
        QVAccount::saveMuteAllUserID(c.muteAllSender);
        EXPECT_EQ(NewcomerReplies::runningMuteAllReachesNewcomers(Text { "2001" }, c.shownInForce), c.reaches) << c.what;
    }
    // An empty own id matches an empty sender but still reaches nobody.
    QVAccount::saveUserIdentity(Text { "1" });
    QVAccount::saveMuteAllUserID(Text { "" });
    EXPECT_FALSE(NewcomerReplies::runningMuteAllReachesNewcomers(Text { "" }, true)) << "a missing own id is nobody";
}

} // namespace
