#include "platform/rtc/janus/JanusParticipantState.h"
#include "platform/rtc/janus/NetworkQualityScale.h"

#include <gtest/gtest.h>

using platform::JanusParticipantState;
using platform::NetworkQualityScale;
using platform::TransportStats;

TEST(JanusParticipantStateTest, DisplayNameCarriesTheMediaState)
{
    JanusParticipantState states[] = {
        { 42, false, false, false, false },
        { 42, true, false, false, false },
        { 7, true, true, true, true },
        { 4294967295u, false, true, false, true },
    };
    for (const auto& state : states)
        EXPECT_EQ(JanusParticipantState::fromDisplayName(state.displayName()), state) << state.displayName();
    EXPECT_EQ(JanusParticipantState { 42 }.displayName(), "42");
}

TEST(JanusParticipantStateTest, NamesOfOtherSendersReadSafely)
{
    EXPECT_FALSE(JanusParticipantState::fromDisplayName(""));
    EXPECT_FALSE(JanusParticipantState::fromDisplayName("teacher"));
    EXPECT_FALSE(JanusParticipantState::fromDisplayName("42x audio-muted"));
    EXPECT_FALSE(JanusParticipantState::fromDisplayName("99999999999999999999999"));
    auto newer = JanusParticipantState::fromDisplayName("42 audio-muted hand-raised");
    ASSERT_TRUE(newer);
    EXPECT_TRUE(newer->audioMuted);
    EXPECT_FALSE(newer->videoMuted);
}

TEST(JanusParticipantStateTest, SendsVideoUnlessMutedOrWithNeitherCameraNorScreen)
{
    EXPECT_TRUE((JanusParticipantState { 1, false, false, false, false }.isSendingVideo()));
    EXPECT_FALSE((JanusParticipantState { 1, false, true, false, true }.isSendingVideo()));
    EXPECT_FALSE((JanusParticipantState { 1, false, false, true, false }.isSendingVideo()));
    EXPECT_TRUE((JanusParticipantState { 1, false, false, true, true }.isSendingVideo()));
}

TEST(NetworkQualityScaleTest, LossAndRoundTripGradeTheLink)
{
    struct Case {
        double loss;
        double roundTrip;
        int quality;
    } cases[] = {
        { 0, 0.02, 1 },
        { 0.009, 0.099, 1 },
        { 0.01, 0.02, 2 },
        { 0, 0.15, 2 },
        { 0.04, 0.1, 3 },
        { 0.08, 0.5, 4 },
        { 0.2, 0.1, 5 },
        { 0, 1.5, 5 },
        { 0.5, 0.1, 6 },
        { 0, 3, 6 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkQualityScale::fromStats(TransportStats { c.loss, c.roundTrip, 0, 0, true }, true), c.quality)
            << c.loss << " " << c.roundTrip;
    EXPECT_EQ(NetworkQualityScale::fromStats(TransportStats {}, false), 0);
    EXPECT_EQ(NetworkQualityScale::fromStats(TransportStats {}, true), 6);
    EXPECT_EQ(NetworkQualityScale::fromProbe(std::nullopt), 6);
    EXPECT_EQ(NetworkQualityScale::fromProbe(0.01), 1);
}
