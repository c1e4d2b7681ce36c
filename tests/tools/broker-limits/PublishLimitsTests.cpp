/*
 * Checks the broker plugin's option parsing and how its publish limiter admits messages and
 * reports refusals. BrokerLimitsOptions::parse turns name and value pairs into publish and log-in
 * limits, or fails and leaves a message in `error`. Empty options must yield the client's own
 * defaults. PublishLimits is driven with explicit times in seconds, so bucket refills and report
 * intervals follow from the numbers passed to admit() and report().
 */
#include "tools/broker-limits/BrokerLimitsOptions.h"
#include "tools/broker-limits/PublishLimits.h"

#include <gtest/gtest.h>

using brokerlimits::BrokerLimitsOptions;
using brokerlimits::PublishLimits;

namespace {

TEST(PublishLimitsTest, OptionsReplaceTheClientsLimitsAndAnythingElseIsAClearError)
{
    using Options = std::vector<std::pair<std::string, std::string>>;
    std::string error;
    auto defaults = BrokerLimitsOptions::parse({}, error);
    ASSERT_TRUE(defaults) << error;
    // A default-constructed client limits value is the reference the empty parse must match.
    platform::MqttArrivalGate::Limits clients;
    EXPECT_EQ(defaults->publish.messagesPerSecond, clients.messagesPerSecond);
    EXPECT_EQ(defaults->publish.burstBytes, clients.burstBytes);
    EXPECT_EQ(defaults->logIns.burstLogIns, brokerlimits::LogInLimits::Limits {}.burstLogIns);

    auto given = BrokerLimitsOptions::parse(
        { { "messages_per_second", "50" }, { "burst_messages", "150.5" }, { "bytes_per_second", "1e5" },
            { "burst_bytes", "400000" }, { "logins_per_second", "0.5" }, { "burst_logins", "4" } },
        error);
    ASSERT_TRUE(given) << error;
    EXPECT_EQ(given->publish.messagesPerSecond, 50);
    EXPECT_EQ(given->publish.burstMessages, 150.5);
    EXPECT_EQ(given->publish.bytesPerSecond, 1e5);
    EXPECT_EQ(given->publish.burstBytes, 400000);
    EXPECT_EQ(given->logIns.logInsPerSecond, 0.5);
    EXPECT_EQ(given->logIns.burstLogIns, 4);

    struct Case {
        Options options;
        const char* error;
    } cases[] = {
        { { { "rate", "5" } }, "unknown option rate" },
        { { { "messages_per_second", "" } }, "messages_per_second is not a positive number" },
        { { { "messages_per_second", "fast" } }, "messages_per_second is not a positive number" },
        { { { "bytes_per_second", "10k" } }, "bytes_per_second is not a positive number" },
        { { { "bytes_per_second", " 10" } }, "bytes_per_second is not a positive number" },
        { { { "burst_bytes", "0" } }, "burst_bytes is not a positive number" },
        { { { "burst_bytes", "-1" } }, "burst_bytes is not a positive number" },
        { { { "burst_bytes", "inf" } }, "burst_bytes is not a positive number" },
        { { { "burst_bytes", "nan" } }, "burst_bytes is not a positive number" },
        { { { "burst_messages", "0.5" } }, "burst_messages must let at least one message through" },
        { { { "logins_per_second", "-2" } }, "logins_per_second is not a positive number" },
        { { { "burst_logins", "0.9" } }, "burst_logins must let at least one log-in through" },
    };
    for (const auto& c : cases) {
        // Cleared per case so that text left by an earlier case cannot satisfy the find below.
        error.clear();
        EXPECT_FALSE(BrokerLimitsOptions::parse(c.options, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The first refusal is logged at once, so a flood shows when it starts; later
// ones are summed into a line at most every interval, naming the senders
// refused most.
TEST(PublishLimitsTest, RefusalsAreReportedInBoundedLinesNamingTheSendersRefusedMost)
{
    // With these limits a sender's first two messages at one instant pass and the third is
    // refused; the byte bounds, at 1e9, never refuse a message of 100 bytes.
    PublishLimits limits({ 1, 2, 1e9, 1e9 });
    EXPECT_EQ(limits.report(0), std::nullopt) << "nothing refused, nothing to report";
    EXPECT_TRUE(limits.admit("1010", 100, 0));
    EXPECT_TRUE(limits.admit("1010", 100, 0));
    EXPECT_FALSE(limits.admit("1010", 100, 0));
    EXPECT_TRUE(limits.admit("1011", 100, 0)) << "another sender is not held back";
    EXPECT_EQ(limits.report(0), "publish limits: refused 1 message above their sender's rate (1010: 1)");

    double t = 5; // every bucket full again
    for (const auto& [sender, refused] : std::vector<std::pair<std::string, int>> {
             { "1010", 40 }, { "1011", 5 }, { "1012", 30 }, { "1013", 2 }, { "1014", 1 } }) {
        int admitted = 0;
        // Each sender tries `refused + 2` times from a full bucket; exactly two pass, so the
        // refusals per sender are exactly `refused`.
        for (int i = 0; i < refused + 2; ++i)
            admitted += limits.admit(sender, 100, t);
        EXPECT_EQ(admitted, 2) << sender;
    }
    EXPECT_EQ(limits.report(9.9), std::nullopt) << "within the interval of the last report";
    // 40 + 5 + 30 + 2 + 1 = 78 refusals; the three largest are named, and 1013's 2 plus 1014's 1
    // make the "3 from others".
    EXPECT_EQ(limits.report(10),
        "publish limits: refused 78 messages above their sender's rate (1010: 40, 1012: 30, 1011: 5, 3 from others)");
    EXPECT_EQ(limits.report(30), std::nullopt) << "reported already";

    // By 30.5 the bucket of 1010, last emptied at 5, is full again, so two pass and two are
    // refused.
    for (bool admitted : { true, true, false, false })
        EXPECT_EQ(limits.admit("1010", 100, 30.5), admitted);
    EXPECT_EQ(limits.report(31), "publish limits: refused 2 messages above their sender's rate (1010: 2)")
        << "the interval counts from the last report";
    EXPECT_FALSE(limits.admit("1010", 100, 31));
    // Only half a second after 30.5 the bucket holds no whole message, so this admit is refused;
    // `true` reports it even within the interval of the report at 31.
    EXPECT_EQ(limits.report(31, true), "publish limits: refused 1 message above their sender's rate (1010: 1)")
        << "the final report takes what is left";
}

} // namespace
