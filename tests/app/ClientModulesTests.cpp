#include "tests/app/ClientFixture.h"

#include "app/LessonNetworkBackends.h"
#include "app/ServerBackendMakers.h"
#include "platform/audio/AudioSystem.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/LoadableModule.h"
#include "platform/rtc/RtcEngine.h"
#include "platform/rtm/RtmClient.h"
#include "services/account/LessonServers.h"
#include "services/api/models/QVClassDataModel.h"

#include <fstream>
#include <string>

namespace {

using platform::LoadableModule;

// The client as the program sets it up: its media, broker and sound server
// back ends are modules, here taken from a folder of the test's own.
class ClientModulesTest : public clienttest::ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        LessonNetworkBackends::install(loadedServerBackendMakers());
        LessonServers::setBackendCheck(loadedBackendsProblem);
        m_modules = tempDir() / "modules";
        std::filesystem::create_directories(m_modules);
        LoadableModule::setFolderForTesting(m_modules);
    }
    void TearDown() override
    {
        LoadableModule::setFolderForTesting(std::nullopt);
        platform::AudioSystem::shared().setSoundServerConnector(nullptr);
        ClientTest::TearDown();
    }

    // A sound server back end that finds no server, standing for the module.
    void soundServerModuleLoads()
    {
        platform::AudioSystem::shared().setSoundServerConnector(
            [](const std::string&, double) { return std::shared_ptr<platform::AudioBackend>(); });
    }
    void lessonNamesItsServers() { service().setServerAddresses("mqtt://127.0.0.1:9", "http://127.0.0.1:9/janus"); }

    // The join ends on the login panel with the reason shown, naming the
    // module and what is wrong with it; the lesson is not held in this
    // process instead.
    void expectJoinRefused(const std::string& module, const std::string& why)
    {
        typeCodeAndJoin("731010");
        ASSERT_TRUE(waitForRoadEnd());
        ui().settle();
        EXPECT_FALSE(roomShown());
        EXPECT_TRUE(loginWindow().isVisible());
        auto shown = shownMessage();
        ASSERT_TRUE(shown) << log().joined();
        EXPECT_TRUE(shown->starts_with("The lesson cannot be joined: a part of this client is missing or broken ("))
            << *shown;
        EXPECT_NE(shown->find((m_modules / module).string()), std::string::npos) << *shown;
        EXPECT_NE(shown->find(why), std::string::npos) << *shown;
        EXPECT_TRUE(log().contains("login: the lesson cannot be joined, a part of this client does not load"));
        EXPECT_FALSE(log().contains("through the lesson's")) << log().joined();
        advance(3.1);
        EXPECT_EQ(panel().loginStatus(), LoginView::Usable);
    }

    std::filesystem::path m_modules;
};

TEST_F(ClientModulesTest, AMissingNetworkModuleStopsTheJoinOfALessonOnItsServers)
{
    soundServerModuleLoads();
    startService();
    lessonNamesItsServers();
    startClient();
    expectJoinRefused("liblesson-network.so", "cannot open shared object file");
}

TEST_F(ClientModulesTest, ABrokenNetworkModuleStopsTheJoinOfALessonOnItsServers)
{
    soundServerModuleLoads();
    std::ofstream(m_modules / "liblesson-network.so") << std::string(4096, 'x');
    startService();
    lessonNamesItsServers();
    startClient();
    expectJoinRefused("liblesson-network.so", "invalid ELF header");
}

TEST_F(ClientModulesTest, AMissingSoundServerModuleStopsEveryJoin)
{
    startService();
    startClient();
    expectJoinRefused("liblesson-sound-server.so", "cannot open shared object file");
}

// A lesson held in this process needs no network module: it is not loaded.
TEST_F(ClientModulesTest, ALessonWithoutServersNeedsNoNetworkModule)
{
    soundServerModuleLoads();
    startService();
    startClient();
    typeCodeAndJoin("731010");
    ASSERT_TRUE(waitForRoadEnd());
    EXPECT_TRUE(roomShown());
    EXPECT_FALSE(log().contains("liblesson-network.so")) << log().joined();
}

// Should a lesson on its servers be reached without the join's check, the
// back ends still never hand it to the in-process services: there is no
// media engine, and messaging fails as an unreachable service does.
TEST_F(ClientModulesTest, WithoutTheNetworkModuleNoLessonIsHeldInThisProcess)
{
    QVClassDataModel answer;
    answer.broker_url = "mqtt://127.0.0.1:9";
    answer.sfu_url = "http://127.0.0.1:9/janus";
    LessonServers::adopt(&answer);

    EXPECT_EQ(platform::RtcEngine::sharedEngine("app", {}), nullptr);
    EXPECT_TRUE(log().contains("media: the media server's back end does not load")) << log().joined();

    auto client = platform::RtmClient::create("app", {});
    ASSERT_TRUE(client);
    std::optional<int> loggedIn;
    client->login("token", "1010", [&](int code) { loggedIn = code; });
    ASSERT_TRUE(waitUntil([&] { return loggedIn.has_value(); }));
    EXPECT_EQ(*loggedIn, platform::RtmError::ServiceUnreachable);
    EXPECT_EQ(client->createChannel("lesson", {}), nullptr);
    EXPECT_TRUE(log().contains("messaging: the broker's back end does not load")) << log().joined();
}

} // namespace
