/*
 * Tests SmallClassOnlineOrder::insert, which places each arriving ID in the online list: teacher
 * first, assistant next, the local user after them, and everyone else in arrival order. An absent
 * or empty teacher or assistant ID earns no one a special place.
 */
#include "rooms/small_class/SmallClassOnlineOrder.h"

#include <gtest/gtest.h>

namespace {

using Users = std::vector<std::string>;

TEST(SmallClassOnlineOrder, TeacherThenAssistantThenLocalThenOthersInArrivalOrder)
{
    // Arguments are teacher, assistant and local user IDs, in that order.
    const SmallClassOnlineOrder order { std::string("T"), std::string("A"), "L" };
    struct Case {
        const char* what;
        Users arrivals;
        Users expected;
    } cases[] = {
        { "teacher, a student, then the local student", { "T", "S1", "L" }, { "T", "L", "S1" } },
        { "the assistant after them goes second", { "T", "S1", "L", "A" }, { "T", "A", "L", "S1" } },
        { "no teacher nor assistant: the local user first", { "S1", "L", "S2" }, { "L", "S1", "S2" } },
        { "local user after the assistant alone", { "A", "L" }, { "A", "L" } },
        { "local user after teacher and assistant", { "T", "A", "S1", "L" }, { "T", "A", "L", "S1" } },
        { "local user after the assistant and a student", { "A", "S1", "L" }, { "A", "L", "S1" } },
        { "the assistant before the teacher came", { "S1", "A", "T" }, { "T", "A", "S1" } },
        { "the local user alone", { "L" }, { "L" } },
    };
    for (const auto& c : cases) {
        Users online;
        // Each case starts from an empty list and inserts the arrivals one at a time, so the
        // result depends on arrival order.
        for (const auto& id : c.arrivals)
            order.insert(online, id);
        EXPECT_EQ(online, c.expected) << c.what;
    }
}

TEST(SmallClassOnlineOrder, ALessonWithoutTeacherOrAssistantIdsOrdersOnlyTheLocalUser)
{
    const SmallClassOnlineOrder order { std::nullopt, std::string(), "L" };
    Users online;
    // The empty arrival is not promoted, although the assistant ID is empty, so it keeps its
    // arrival place after S1.
    for (const char* id : { "S1", "", "L", "S2" })
        order.insert(online, id);
    EXPECT_EQ(online, (Users { "L", "S1", "", "S2" }));
}

} // namespace
