#include "tests/app/ClientFixture.h"

#include "app/HeadlessRun.h"

#include <filesystem>

namespace {

class HeadlessRunTest : public clienttest::ClientTest {
protected:
    std::filesystem::path folder() const { return tempDir() / "snapshots"; }
    void startRun(const std::vector<std::string>& links)
    {
        startService();
        startClient(links);
        m_run = std::make_shared<HeadlessRun>(client(), folder(), links);
        m_run->start();
    }
    std::shared_ptr<HeadlessRun> m_run;
};

TEST_F(HeadlessRunTest, ALinkedRunDrawsTheLoginAndTheRoomWindowAndEnds)
{
    startRun({ "sonvary://lesson?code=731010" });
    advance(HeadlessRun::kPollSeconds);
    EXPECT_TRUE(std::filesystem::exists(folder() / "login-window.png"));
    ASSERT_TRUE(waitForRoadEnd());
    advance(HeadlessRun::kPollSeconds);
    EXPECT_TRUE(std::filesystem::exists(folder() / "room-window.png"));
    EXPECT_FALSE(std::filesystem::exists(folder() / "login-window-during-road.png"));
    EXPECT_EQ(system().terminationCode(), 0);
    EXPECT_TRUE(log().contains((folder() / "room-window.png").string()));
}

TEST_F(HeadlessRunTest, AFailedRoadKeepsItsLastPictureAndEndsWithAnError)
{
    startRun({ "sonvary://lesson?code=999999" });
    advance(HeadlessRun::kPollSeconds);
    ASSERT_TRUE(waitForRoadEnd());
    advance(HeadlessRun::kPollSeconds);
    EXPECT_FALSE(system().terminationCode());
    advance(3 + HeadlessRun::kPollSeconds);
    EXPECT_TRUE(std::filesystem::exists(folder() / "login-window-failed.png"));
    EXPECT_EQ(system().terminationCode(), 1);
}

TEST_F(HeadlessRunTest, WithoutALinkThereIsNothingToJoin)
{
    startRun({});
    advance(HeadlessRun::kPollSeconds);
    EXPECT_TRUE(std::filesystem::exists(folder() / "login-window.png"));
    EXPECT_EQ(system().terminationCode(), 0);
    EXPECT_TRUE(log().contains("nothing to join"));
}

TEST_F(HeadlessRunTest, AnIgnoredLinkEndsTheRunAtOnceWithItsReason)
{
    struct Case {
        std::string link;
        std::string reason;
    };
    const Case cases[] = {
        { "sonvary://lesson", "carries no usable lesson code" },
        { "https://lesson?code=731010", "is not a lesson link" },
        { "", "is not a lesson link" },
        { "sonvary://lesson?code=\xff\xfe", "carries no usable lesson code" },
        { "sonvary://lesson?code=" + std::string(100 * 1024, '7'), "carries no usable lesson code" },
        { "sonvary://lesson?code=\x1b]0;pwned\x07", "carries no usable lesson code" },
    };
    startService();
    startClient({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.substr(0, 40));
        log().clear();
        system().resetTerminationCode();
        auto run = std::make_shared<HeadlessRun>(client(), folder(), std::vector<std::string> { c.link });
        run->start();
        advance(HeadlessRun::kPollSeconds);
        EXPECT_EQ(system().terminationCode(), 1);
        EXPECT_TRUE(log().contains(c.reason)) << log().joined();
        // One clean line each: no control character reaches the log, and no long code either.
        for (const auto& line : log().lines()) {
            EXPECT_EQ(line.find_first_of("\x1b\x07\n"), std::string::npos) << line;
            EXPECT_LT(line.size(), 1000u);
        }
    }
}

} // namespace
