/*
 * Tests the process-wide group directory, which is keyed by application, then group, then member.
 * Listing a member's groups gives them sorted, and a process reset must leave the shared instance
 * empty.
 */
#include "platform/foundation/ProcessState.h"
#include "platform/web/WebIMGroupDirectory.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

using WebIMGroupDirectoryTest = testsupport::ProcessFixture;

TEST_F(WebIMGroupDirectoryTest, MembershipIsPerApplicationAndTheProcessResetEmptiesIt)
{
    auto& directory = WebIMGroupDirectory::shared();
    directory.addMember("app", "g2", "42");
    directory.addMember("app", "g1", "42");
    directory.addMember("other", "g3", "42");
    // g2 was added before g1, yet the list comes back sorted.
    EXPECT_EQ(directory.groupsOf("app", "42"), (std::vector<std::string> { "g1", "g2" }));
    EXPECT_EQ(directory.groupsOf("other", "42"), std::vector<std::string> { "g3" });

    directory.removeMember("app", "g2", "42");
    // Removing a membership that was never added must leave the others untouched.
    directory.removeMember("app", "g9", "7");
    EXPECT_EQ(directory.groupsOf("app", "42"), std::vector<std::string> { "g1" });

    // The reset empties the instance that shared() returns, so both applications' lists read empty
    // afterwards.
    ProcessState::resetAllForTesting();
    EXPECT_TRUE(WebIMGroupDirectory::shared().groupsOf("app", "42").empty());
    EXPECT_TRUE(WebIMGroupDirectory::shared().groupsOf("other", "42").empty());
}

} // namespace
