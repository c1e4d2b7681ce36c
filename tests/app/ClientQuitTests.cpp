#include "app/ClientQuit.h"
#include "platform/foundation/BackgroundQueue.h"
#include "tests/app/ClientFixture.h"

#include <algorithm>
#include <string>

namespace {

struct QuitPlace {
    const char* name;
    bool inLesson;
};

class ClientQuitTest : public clienttest::ClientTest, public ::testing::WithParamInterface<QuitPlace> {
protected:
    std::size_t logLinesWith(const std::string& text)
    {
        const auto& lines = log().lines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    std::size_t exitReports()
    {
        auto bodies = service().bodiesFor("Log/agoraLog");
        return static_cast<std::size_t>(std::count_if(bodies.begin(), bodies.end(),
            [](const platform::Json& body) { return body.value("action", "") == "exit" && body.value("upload_uid", "") == "1010"; }));
    }
};

// Asked to quit by something other than its windows (a stop signal), at the
// login window or in a lesson, the client leaves the lesson if it is in one
// by the finish button's road (the "exit" report included) and terminates
// with the Quit's status; asked again while the quit is under way (a second
// signal), it does nothing more.
TEST_P(ClientQuitTest, TheLessonIfAnyIsLeftAndTheClientTerminatesOnceAsOnQuit)
{
    startService();
    startClient();
    if (GetParam().inLesson) {
        typeCodeAndJoin("731010");
        ASSERT_TRUE(waitForRoadEnd());
        ASSERT_TRUE(roomShown());
    }
    ClientQuit quit(client());
    quit.quit("SIGTERM");
    EXPECT_TRUE(quit.isUnderWay());
    quit.quit("SIGINT");
    platform::BackgroundQueue::waitUntilEveryQueueIdle();
    ui().settle();

    EXPECT_EQ(system().terminationCode(), ClientQuit::kQuitStatus);
    EXPECT_EQ(logLinesWith("application terminated"), 1u) << log().joined();
    EXPECT_EQ(logLinesWith("quit: SIGINT while the quit is under way"), 1u) << log().joined();
    EXPECT_FALSE(roomShown());
    const std::size_t left = GetParam().inLesson ? 1 : 0;
    EXPECT_EQ(logLinesWith("classroom: the lesson is left"), left) << log().joined();
    EXPECT_EQ(exitReports(), left);
}

INSTANTIATE_TEST_SUITE_P(Places, ClientQuitTest,
    ::testing::Values(QuitPlace { "AtTheLoginWindow", false }, QuitPlace { "InALesson", true }),
    [](const ::testing::TestParamInfo<QuitPlace>& info) { return std::string(info.param.name); });

} // namespace
