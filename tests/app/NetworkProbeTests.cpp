#include "tests/app/ClientFixture.h"

#include "platform/rtc/SimulatedMediaService.h"

namespace {

// The probe is not part of the login road; these runs start it by hand.
class NetworkProbeTest : public clienttest::ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        startService();
        startClient();
    }
    void probeWithQuality(int quality)
    {
        platform::SimulatedMediaService::shared()->setLastmileQuality(quality);
        login().checkNetworkForClass();
    }
    // One probe round: the simulated service answers every two seconds.
    void oneRound() { advance(2.5); }
};

TEST_F(NetworkProbeTest, SixUnknownOutcomesInARowGiveUpWithThePrompt)
{
    probeWithQuality(0);
    // Five rounds, two seconds apart, and a little more.
    advance(5 * 2.0 + 1);
    EXPECT_EQ(login().unKnowTime(), 5);
    EXPECT_FALSE(loginWindow().attachedSheet());
    advance(2.0);
    ASSERT_TRUE(loginWindow().attachedSheet());
    EXPECT_EQ(login().unKnowTime(), 6);
    EXPECT_EQ(panel().loginStatus(), LoginView::CodeOnly);

    // "OK" keeps the user on the panel, usable.
    ui().answerSheet(loginWindow(), 1001);
    EXPECT_EQ(panel().loginStatus(), LoginView::UsableAfterPrompt);
    EXPECT_EQ(login().unKnowTime(), 1);
    EXPECT_FALSE(roomShown());
}

TEST_F(NetworkProbeTest, JoiningDespiteAPoorNetworkOpensTheRoom)
{
    probeWithQuality(5);
    oneRound();
    ASSERT_TRUE(loginWindow().attachedSheet());
    ui().answerSheet(loginWindow(), 1000);
    EXPECT_TRUE(roomShown());
    EXPECT_FALSE(loginWindow().isVisible());
}

TEST_F(NetworkProbeTest, AGoodNetworkGoesStraightToTheRoom)
{
    probeWithQuality(2);
    oneRound();
    EXPECT_FALSE(loginWindow().attachedSheet());
    EXPECT_TRUE(roomShown());
    EXPECT_EQ(login().unKnowTime(), 1);
}

} // namespace
