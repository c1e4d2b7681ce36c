/*
 * Checks how a participant's media state travels in its display name and how link quality is
 * graded. Each state is turned into a display name and read back unchanged, while names that other
 * senders might use are rejected rather than misread. A user id counts only in its canonical
 * decimal form, both on its own and as the first word of a display name. Video sending is judged
 * from the state's flags, and NetworkQualityScale turns loss and round-trip time, or a probe
 * result, into a grade from 0 to 6.
 */
#include "platform/rtc/janus/JanusParticipantState.h"
#include "platform/rtc/janus/NetworkQualityScale.h"

#include <gtest/gtest.h>

using platform::JanusParticipantState;
using platform::NetworkQualityScale;
using platform::TransportStats;

TEST(JanusParticipantStateTest, DisplayNameCarriesTheMediaState)
{
    // 4294967295u is the largest 32-bit value, so the round trip must keep an id that size intact.
    JanusParticipantState states[] = {
        { 42, false, false, false, false },
        { 42, true, false, false, false },
        { 7, true, true, true, true },
        { 4294967295u, false, true, false, true },
    };
    for (const auto& state : states)
        EXPECT_EQ(JanusParticipantState::fromDisplayName(state.displayName()), state) << state.displayName();
    // A state given only an id has a name of just that id, with no words added.
    EXPECT_EQ(JanusParticipantState { 42 }.displayName(), "42");
}

TEST(JanusParticipantStateTest, NamesOfOtherSendersReadSafely)
{
    EXPECT_FALSE(JanusParticipantState::fromDisplayName(""));
    EXPECT_FALSE(JanusParticipantState::fromDisplayName("teacher"));
    // The first word must be the id alone, so "42x" makes the whole name unreadable.
    EXPECT_FALSE(JanusParticipantState::fromDisplayName("42x audio-muted"));
    // An id past the 64-bit range is rejected rather than wrapped.
    EXPECT_FALSE(JanusParticipantState::fromDisplayName("99999999999999999999999"));
    // An unknown word such as "hand-raised" is skipped, so names from newer senders still parse.
    auto newer = JanusParticipantState::fromDisplayName("42 audio-muted hand-raised");
    ASSERT_TRUE(newer);
    EXPECT_TRUE(newer->audioMuted);
    EXPECT_FALSE(newer->videoMuted);
}

// Only the text the lesson issued names a user: a look-alike of the
// teacher's id is somebody else, whose leaving must not remove the teacher.
TEST(JanusParticipantStateTest, OnlyTheCanonicalTextNamesAUser)
{
    struct Case {
        const char* text;
        std::optional<std::uint64_t> uid;
    };
    const Case cases[] = {
        { "1001", 1001 },
        { "7", 7 },
        { "18446744073709551615", 18446744073709551615u },
        { "01001", std::nullopt },
        { "001001", std::nullopt },
        { "+1001", std::nullopt },
        { "-1001", std::nullopt },
        { " 1001", std::nullopt },
        { "1001 ", std::nullopt },
        { "1001.0", std::nullopt },
        { "1e3", std::nullopt },
        { "0x3e9", std::nullopt },
        { "0", std::nullopt },
        { "", std::nullopt },
        { "18446744073709551616", std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::canonicalUserId(c.text), c.uid) << '"' << c.text << '"';
        // A display name is split at spaces, so its first word is read alike.
        if (std::string_view(c.text).find(' ') != std::string_view::npos)
            continue;
        auto state = JanusParticipantState::fromDisplayName(std::string(c.text) + " audio-muted");
        EXPECT_EQ(state ? std::optional(state->uid) : std::nullopt, c.uid) << '"' << c.text << '"';
    }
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
    // The worse of loss and round trip sets the grade: { 0, 0.15 } gives 2 from round trip alone,
    // and { 0.08, 0.5 } gives 4.
    for (const auto& c : cases)
        EXPECT_EQ(NetworkQualityScale::fromStats(TransportStats { c.loss, c.roundTrip, 0, 0, true }, true), c.quality)
            << c.loss << " " << c.roundTrip;
    // With the second argument false the grade is 0, but with it true, empty stats grade as 6, the
    // worst.
    EXPECT_EQ(NetworkQualityScale::fromStats(TransportStats {}, false), 0);
    EXPECT_EQ(NetworkQualityScale::fromStats(TransportStats {}, true), 6);
    // A missing probe result also grades as the worst, 6.
    EXPECT_EQ(NetworkQualityScale::fromProbe(std::nullopt), 6);
    EXPECT_EQ(NetworkQualityScale::fromProbe(0.01), 1);
}
