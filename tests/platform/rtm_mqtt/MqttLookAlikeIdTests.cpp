#include "platform/rtm/RtmTypes.h"
#include "tests/platform/rtm_mqtt/MqttFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;
using mqtttest::kApp;
using mqtttest::kChannel;

namespace {

// Log-in names that read like the student 1010 without being his id.
constexpr const char* kLookAlikes[] = { "01010", "001010", "1010.0", "1010-", "1010~" };

class MqttLookAlikeIdTest : public mqtttest::MqttFixture {
protected:
    std::map<std::string, std::string, std::less<>> passwords() const override
    {
        auto users = MqttFixture::passwords();
        for (const char* name : kLookAlikes)
            users[name] = tokenOf(name);
        return users;
    }
};

// Every member id is the log-in name as it stands: a look-alike of a member
// is another member, and its coming, speaking and going are its own, never
// the member's it resembles, who stays in the channel.
TEST_F(MqttLookAlikeIdTest, ALookAlikeIsAMemberOfItsOwnAndItsLeavingRemovesNobodyElse)
{
    auto teacher = loggedIn("1001");
    auto student = loggedIn("1010");
    ASSERT_TRUE(waitFor([&] { return teacher->joined.size() == 1; }));
    for (const char* name : kLookAlikes) {
        SCOPED_TRACE(name);
        teacher->joined.clear();
        teacher->left.clear();
        teacher->received.clear();
        auto impostor = loggedIn(name);
        ASSERT_TRUE(waitFor([&] { return teacher->joined.size() == 1; }));
        EXPECT_EQ(teacher->joined, std::vector<std::string> { name });
        impostor->sendToChannel("as " + std::string(name));
        ASSERT_TRUE(waitFor([&] { return teacher->received.size() == 1; }));
        EXPECT_EQ(teacher->received[0].senderId, name);

        impostor->leave();
        impostor->logout();
        ASSERT_TRUE(waitFor([&] { return teacher->left.size() == 1; }));
        EXPECT_EQ(teacher->left, std::vector<std::string> { name });
        student->sendToChannel("still here");
        ASSERT_TRUE(waitFor([&] { return teacher->received.size() == 2; }))
            << "the student's message was dropped: he no longer counts as a member";
        EXPECT_EQ(teacher->received[1].senderId, "1010");
    }
    EXPECT_EQ(std::count(teacher->left.begin(), teacher->left.end(), "1010"), 0);
}

} // namespace
