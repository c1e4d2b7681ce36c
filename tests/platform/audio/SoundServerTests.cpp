#include "platform/audio/AudioSystem.h"
#include "platform/audio/PulseAudioOutputs.h"
#include "platform/foundation/LoadableModule.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/sound/PrivateSoundServer.h"

#include <gtest/gtest.h>

using namespace platform;
using testsupport::PrivateSoundServer;

namespace {

class SoundServerTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        // Linked in here; the client loads the same back end as a module.
        audio().setSoundServerConnector(&platform::PulseAudioOutputs::connect);
        std::string whyNot;
        // A short folder: socket paths are limited to about 100 bytes.
        m_folder = testsupport::makeTempDir("snd");
        server = PrivateSoundServer::start(m_folder, whyNot);
        if (!server)
            GTEST_SKIP() << "no private sound server: " << whyNot;
        if (!server->control({ "info" }))
            GTEST_SKIP() << "the sound server's command-line client (pactl) is not installed";
        ASSERT_TRUE(audio().useSoundServer(server->address()));
    }
    void TearDown() override
    {
        LoadableModule::setFolderForTesting(std::nullopt);
        // Back to the in-memory devices before the server goes.
        ProcessFixture::TearDown();
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    AudioSystem& audio() { return AudioSystem::shared(); }
    std::string serverSays(const std::vector<std::string>& arguments)
    {
        return server->control(arguments).value_or("(pactl failed)");
    }

    std::unique_ptr<PrivateSoundServer> server;

private:
    std::filesystem::path m_folder;
};

TEST_F(SoundServerTest, VolumeSetHereIsTheServersAndTheServersChangesReachTheListener)
{
    EXPECT_TRUE(audio().isUsingSoundServer());
    auto sink = audio().defaultOutputDevice();
    ASSERT_NE(sink, 0u);
    EXPECT_TRUE(audio().isPropertySettable(sink, AudioDeviceProperty::Volume));

    ASSERT_TRUE(audio().setVolume(sink, 0.3f));
    EXPECT_NE(serverSays({ "get-sink-volume", "test_sink" }).find(" 30% "), std::string::npos)
        << serverSays({ "get-sink-volume", "test_sink" });
    EXPECT_NEAR(*audio().volume(sink), 0.3f, 0.001f);
    ASSERT_TRUE(audio().setMuted(sink, true));
    EXPECT_EQ(serverSays({ "get-sink-mute", "test_sink" }), "Mute: yes\n");
    ASSERT_TRUE(audio().setMuted(sink, false));
    EXPECT_EQ(serverSays({ "get-sink-mute", "test_sink" }), "Mute: no\n");

    // Another program (the desktop's volume keys) moves the volume.
    std::vector<float> heard;
    auto listener = audio().addPropertyListener(sink, AudioDeviceProperty::Volume,
        [&](AudioDeviceID, AudioDeviceProperty) { heard.push_back(*audio().volume(sink)); });
    ASSERT_NE(listener, 0u);
    server->control({ "set-sink-volume", "test_sink", "55%" });
    ASSERT_TRUE(waitUntil([&] { return !heard.empty(); }, 5)) << "the server's change never arrived";
    EXPECT_NEAR(heard.back(), 0.55f, 0.01f);

    EXPECT_TRUE(audio().removePropertyListener(listener));
    heard.clear();
    ASSERT_TRUE(audio().setVolume(sink, 0.7f));
    advance(0);
    EXPECT_TRUE(heard.empty());
}

class SoundServerChoice : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        AudioSystem::shared().setSoundServerConnector(&platform::PulseAudioOutputs::connect);
    }
};

// The client takes the back end from its module, as built beside it.
TEST_F(SoundServerTest, TheClientsModuleReachesTheServer)
{
    audio().resetForTesting();
    audio().setSoundServerConnector(nullptr);
    LoadableModule::setFolderForTesting(CLIENT_MODULES_DIR);
    EXPECT_EQ(audio().soundServerModuleProblem(), std::nullopt);
    ASSERT_TRUE(audio().useSoundServer(server->address()));
    EXPECT_TRUE(audio().isUsingSoundServer());
    ASSERT_FALSE(audio().soundDevices(SoundDeviceKind::Output).empty());
    EXPECT_EQ(audio().soundDevices(SoundDeviceKind::Output).front().name, "test_sink");
}

// Without its module no server can be reached, whichever runs: that is said
// as such, not as a server that does not answer.
TEST_F(SoundServerTest, WithoutItsModuleTheClientSaysSoRatherThanThatNoServerAnswers)
{
    audio().resetForTesting();
    audio().setSoundServerConnector(nullptr);
    LoadableModule::setFolderForTesting(tempDir());
    log().clear();
    EXPECT_FALSE(audio().useSoundServer(server->address()));
    EXPECT_FALSE(audio().isUsingSoundServer());
    EXPECT_TRUE(log().contains("the sound server's module does not load")) << log().joined();
    EXPECT_TRUE(log().contains((tempDir() / "liblesson-sound-server.so").string())) << log().joined();
    EXPECT_FALSE(log().contains("no sound server answers")) << log().joined();
    auto problem = audio().soundServerModuleProblem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("liblesson-sound-server.so: cannot open shared object file"), std::string::npos) << *problem;
}

TEST_F(SoundServerChoice, NoServerKeepsTheDevicesInMemory)
{
    auto& audio = AudioSystem::shared();
    EXPECT_FALSE(audio.useSoundServer("unix:" + (tempDir() / "nothing-here").string(), 1));
    EXPECT_FALSE(audio.isUsingSoundServer());
    EXPECT_EQ(audio.volume(audio.defaultOutputDevice()), 0.5f);
}

TEST_F(SoundServerTest, TheServersSpeakersAndMicrophonesAreListedDefaultFirstWithoutMonitors)
{
    ASSERT_NE(serverSays({ "load-module", "module-null-sink", "sink_name=headset",
                  "sink_properties=device.description=Headset" }),
        "(pactl failed)");
    ASSERT_NE(serverSays({ "load-module", "module-null-source", "source_name=desk_microphone",
                  "description=Desk" }),
        "(pactl failed)");
    ASSERT_NE(serverSays({ "set-default-source", "desk_microphone" }), "(pactl failed)");

    auto speakers = audio().soundDevices(SoundDeviceKind::Output);
    ASSERT_EQ(speakers.size(), 2u);
    EXPECT_EQ(speakers[0].name, "test_sink") << "the default comes first";
    EXPECT_EQ(speakers[1], (SoundDevice { "headset", "Headset" }));

    // The sinks' monitors hear the outputs, not the user: left out.
    auto microphones = audio().soundDevices(SoundDeviceKind::Input);
    ASSERT_EQ(microphones.size(), 1u);
    EXPECT_EQ(microphones[0].name, "desk_microphone");

    // Without a sound server there is nothing to list.
    audio().resetForTesting();
    EXPECT_TRUE(audio().soundDevices(SoundDeviceKind::Output).empty());
}

} // namespace
