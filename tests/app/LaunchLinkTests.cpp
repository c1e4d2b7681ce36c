#include "tests/app/ClientFixture.h"

#include "app/ApplicationMain.h"
#include "platform/launch/LinkHandoff.h"
#include "platform/ui/Application.h"
#include "services/account/QVAccount.h"

#include <cstdlib>

using platform::Application;

namespace {

class LaunchLinkTest : public clienttest::ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        startService();
        startClient();
    }
    std::size_t loginRequests() { return service().bodiesFor("User/loginCode").size(); }
};

TEST_F(LaunchLinkTest, ALinkDuringALoginIsLoggedAndIgnored)
{
    typeCodeAndJoin("731010");
    ASSERT_EQ(panel().loginStatus(), LoginView::Busy);
    Application::shared().openURLs({ "sonvary://lesson?code=731001" });
    EXPECT_TRUE(log().contains("ignored: a login is under way"));
    ASSERT_TRUE(waitForRoadEnd());
    EXPECT_EQ(loginRequests(), 1u);
    EXPECT_EQ(QVAccount::getLatestLoginAccount(), "731010");
}

TEST_F(LaunchLinkTest, ALinkWhileARoomIsOpenIsLoggedAndIgnored)
{
    typeCodeAndJoin("731010");
    ASSERT_TRUE(waitForRoadEnd());
    ASSERT_TRUE(roomShown());
    advance(3);
    Application::shared().openURLs({ "sonvary://lesson?code=731001" });
    EXPECT_TRUE(log().contains("ignored: a lesson room is open"));
    EXPECT_TRUE(roomShown());
    EXPECT_FALSE(loginWindow().isVisible());
    ui().settle();
    EXPECT_EQ(loginRequests(), 1u);
}

TEST_F(LaunchLinkTest, ALinkWithoutEqualsSignJoinsNothing)
{
    Application::shared().openURLs({ "sonvary://lesson/731010" });
    EXPECT_TRUE(log().contains("carries no lesson code"));
    EXPECT_EQ(panel().loginStatus(), LoginView::CodeOnly);
    EXPECT_EQ(codeField().stringValue(), "");
    ui().settle();
    EXPECT_EQ(loginRequests(), 0u);
}

TEST_F(LaunchLinkTest, AnEmptyCodeIsSentAsItIs)
{
    Application::shared().openURLs({ "sonvary://lesson?code==731010" });
    ASSERT_TRUE(waitForRoadEnd());
    ASSERT_EQ(loginRequests(), 1u);
    EXPECT_EQ(service().bodiesFor("User/loginCode").front()["code"], "");
    advance(3);
    EXPECT_EQ(panel().loginStatus(), LoginView::Usable);
}

// A second start of the program hands its link to this client and ends.
TEST_F(LaunchLinkTest, ASecondStartHandsItsLinkToTheRunningClient)
{
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    std::string saved = previous ? previous : "";
    ::setenv("XDG_RUNTIME_DIR", tempDir().c_str(), 1);

    platform::LinkHandoff running;
    EXPECT_FALSE(claimSingleInstance(running, {}));
    std::string program = "lesson-client";
    std::string link = "pelmora://lesson?code=731010";
    char* argv[] = { program.data(), link.data(), nullptr };
    EXPECT_EQ(applicationMain(2, argv), 0);
    ASSERT_TRUE(waitForRoadEnd());
    EXPECT_TRUE(roomShown());
    EXPECT_EQ(QVAccount::getLatestLoginAccount(), "731010");

    previous ? ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    platform::Log::setAlsoToStderr(false);
}

} // namespace
