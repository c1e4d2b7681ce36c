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
        m_run = std::make_shared<HeadlessRun>(client(), folder(), !links.empty());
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

} // namespace
