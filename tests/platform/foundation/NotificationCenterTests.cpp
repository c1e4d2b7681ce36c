/*
 * Tests of the process-wide default notification center. Observers are registered by address under
 * a name, and a post reaches them in registration order with its dictionary. An observer may be
 * limited to one sender. Observers are removed by address alone or by address and name.
 */
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class NotificationCenterTest : public testsupport::ProcessFixture {
protected:
    NotificationCenter& center = NotificationCenter::defaultCenter();
};

TEST_F(NotificationCenterTest, DeliversInRegistrationOrderWithTheDictionary)
{
    std::vector<std::string> seen;
    // The ints serve only as distinct observer addresses; b also observes "Other", whose callback
    // never runs because nothing posts that name.
    int a = 0, b = 0;
    center.addObserver(&a, "User_Online_Key", [&](const Notification& n) { seen.push_back("a:" + n.info.at("userID")); });
    center.addObserver(&b, "User_Online_Key", [&](const Notification& n) { seen.push_back("b:" + n.info.at("userID")); });
    center.addObserver(&b, "Other", [&](const Notification&) { seen.push_back("other"); });
    center.post("User_Online_Key", nullptr, { { "userID", "7" } });
    EXPECT_EQ(seen, (std::vector<std::string> { "a:7", "b:7" }));
}

TEST_F(NotificationCenterTest, SenderFilterAndRemovalByObserverAndByName)
{
    int observer = 0, senderA = 0, senderB = 0;
    int count = 0;
    center.addObserver(&observer, "N", [&](const Notification&) { ++count; }, &senderA);
    center.addObserver(&observer, "M", [&](const Notification&) { count += 100; });
    // The post from senderB skips the observer filtered to senderA, so only the second post
    // counts: 1.
    center.post("N", &senderB);
    center.post("N", &senderA);
    EXPECT_EQ(count, 1);
    center.removeObserver(&observer, "N");
    center.post("N", &senderA);
    // Removing by name drops only "N", so "M" still adds 100: 1 + 100 = 101.
    center.post("M");
    EXPECT_EQ(count, 101);
    center.removeObserver(&observer);
    center.post("M");
    EXPECT_EQ(count, 101);
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalled)
{
    int first = 0, second = 0;
    bool secondCalled = false;
    // Registered first, this callback runs first and removes second mid-post, before its turn
    // comes.
    center.addObserver(&first, "N", [&](const Notification&) { center.removeObserver(&second); });
    center.addObserver(&second, "N", [&](const Notification&) { secondCalled = true; });
    center.post("N");
    EXPECT_FALSE(secondCalled);
}

} // namespace
