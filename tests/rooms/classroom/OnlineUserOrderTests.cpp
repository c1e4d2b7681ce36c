/*
 * Checks the helper that orders the online list. Each arrival is inserted with teacher "T",
 * assistant "A" and a local user, and the list must read teacher, assistant, local user, then
 * everyone else in arrival order. Removal and the combined network quality of a send and a receive
 * reading are checked as well.
 */
#include "rooms/classroom/OnlineUserOrder.h"
#include "rooms/classroom/CRViewController.h"

#include <gtest/gtest.h>

namespace {

using Ids = std::vector<std::string>;

// Teacher "T", assistant "A", the local user "me", students "s1", "s2".
Ids arrive(const Ids& order, const std::string& local = "me")
{
    // Starts empty and inserts one id per arrival, so the result shows only what insert's
    // placement makes of the sequence.
    Ids online;
    for (const auto& user : order)
        OnlineUserOrder::insert(online, user, std::string("T"), std::string("A"), local);
    return online;
}

TEST(OnlineUserOrderTest, TeacherAssistantLocalUserThenTheOthersAsTheyCame)
{
    struct Case {
        Ids arrivals, expected;
    } cases[] = {
        { { "s1", "me", "A", "T" }, { "T", "A", "me", "s1" } },
        { { "T", "A", "s1", "me" }, { "T", "A", "me", "s1" } },
        { { "T", "s1", "me" }, { "T", "me", "s1" } },
        { { "A", "s1", "me" }, { "A", "me", "s1" } },
        { { "T", "A", "me" }, { "T", "A", "me" } },
        { { "s1", "s2", "me" }, { "me", "s1", "s2" } },
        { { "me", "s2", "s1" }, { "me", "s2", "s1" } },
        { { "s1", "A" }, { "A", "s1" } },
    };
    // Example: arrivals s1, me, A, T give T, A, me, s1, because teacher and assistant move ahead
    // of earlier arrivals and me moves ahead of s1.
    for (const auto& c : cases)
        EXPECT_EQ(arrive(c.arrivals), c.expected) << testing::PrintToString(c.arrivals);
    // The local teacher goes first like any teacher.
    EXPECT_EQ(arrive({ "s1", "A", "T" }, "T"), (Ids { "T", "A", "s1" }));
}

TEST(OnlineUserOrderTest, LeavingTakesEveryOccurrenceOut)
{
    // The duplicate s1 shows that remove does not stop at the first match.
    Ids online { "T", "s1", "s1", "me" };
    OnlineUserOrder::remove(online, "s1");
    EXPECT_EQ(online, (Ids { "T", "me" }));
}

TEST(OnlineUserOrderTest, NetworkQualityIsTheWorseDirectionAndUnknownWhenEitherIs)
{
    struct Case {
        int tx, rx, quality;
    } cases[] = { { 2, 2, 2 }, { 0, 3, 0 }, { 3, 0, 0 }, { 2, 5, 5 }, { 6, 1, 6 }, { 0, 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(CRViewController::combinedNetworkQuality(c.tx, c.rx), c.quality) << c.tx << " " << c.rx;
}

} // namespace
