#include "tools/broker-limits/LogInLimits.h"

#include <gtest/gtest.h>

using brokerlimits::LogInLimits;

namespace {

// A burst of log-ins passes at once, then one per refill period; a refused
// log-in takes nothing from the bucket, so a client that keeps trying gets
// in as soon as the bucket holds one again. Users do not share a bucket.
TEST(LogInLimitsTest, ABurstPassesThenTheSteadyRateAndRefusalsCostNothing)
{
    LogInLimits limits({ 0.5, 3 }); // one log-in every 2 s, three at once
    struct Step {
        double at;
        const char* user;
        bool admitted;
    } steps[] = {
        { 0, "1010", true },
        { 0, "1010", true },
        { 0, "1010", true },
        { 0, "1010", false },
        { 0, "1011", true },
        { 1.9, "1010", false },
        { 1.95, "1010", false },
        { 2, "1010", true }, // refusals before took nothing
        { 2, "1010", false },
        { 3.9, "1010", false },
        { 4, "1010", true },
        { 100, "1010", true }, // refilled, but only up to the burst
        { 100, "1010", true },
        { 100, "1010", true },
        { 100, "1010", false },
    };
    for (const auto& step : steps)
        EXPECT_EQ(limits.admit(step.user, step.at), step.admitted) << step.user << " at " << step.at;
    EXPECT_EQ(limits.report(100), "log-in limits: refused 6 log-ins above their user's rate (1010: 6)");
}

// The broker asks before it checks the password and the plugin gives the
// log-in back when the password was wrong: someone who does not know the
// user's token cannot use up his log-ins, while the user's own log-ins count.
TEST(LogInLimitsTest, LogInsGivenBackForAWrongPasswordDoNotCount)
{
    LogInLimits limits({ 0.1, 2 });
    for (int attempt = 0; attempt < 1000; ++attempt) {
        ASSERT_TRUE(limits.admit("1001", 0)) << attempt;
        limits.refund("1001");
    }
    EXPECT_EQ(limits.trackedUsers(), 0u) << "a full bucket is forgotten";
    EXPECT_TRUE(limits.admit("1001", 0));
    EXPECT_TRUE(limits.admit("1001", 0));
    EXPECT_FALSE(limits.admit("1001", 0));
    limits.refund("1001");
    EXPECT_TRUE(limits.admit("1001", 0)) << "the last one failed its password";
    limits.refund("somebody never admitted");
    EXPECT_FALSE(limits.admit("1001", 0));
}

// Buckets are kept only for users who log in often: once there are many,
// those that have refilled are dropped, and they start full as before.
TEST(LogInLimitsTest, UsersWhoseBucketsRefilledAreForgotten)
{
    LogInLimits limits({ 1, 2 });
    for (int user = 0; user < 5000; ++user)
        ASSERT_TRUE(limits.admit(std::to_string(user), user * 0.01));
    EXPECT_LT(limits.trackedUsers(), 2000u);
    EXPECT_TRUE(limits.admit("4999", 50));
    EXPECT_FALSE(limits.admit("4999", 50)) << "a user logging in often keeps his bucket";
}

} // namespace
