// The speaker of a subscriber plays on the sound server's default output
// unless a device is chosen; naming no device while the sound plays must
// not be taken for a move to a device without a name.
#include "platform/audio/AudioSystem.h"
#include "platform/audio/PulseAudioOutputs.h"
#include "platform/rtc/webrtc/GstMainLoopThread.h"
#include "platform/rtc/webrtc/WebRtcSession.h"
#include "tests/support/Eventually.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/process/ScopedEnvironment.h"
#include "tests/support/sound/PrivateSoundServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

using namespace platform;

namespace {

// The index of the sink that plays the one stream of the server, if any.
std::optional<std::string> sinkOfTheStream(const testsupport::PrivateSoundServer& server)
{
    auto inputs = server.control({ "list", "short", "sink-inputs" });
    if (!inputs || inputs->empty())
        return std::nullopt;
    std::istringstream line(*inputs);
    std::string index;
    std::string sink;
    line >> index >> sink;
    return sink;
}

std::optional<std::string> indexOfSink(const testsupport::PrivateSoundServer& server, const std::string& name)
{
    auto sinks = server.control({ "list", "short", "sinks" });
    std::istringstream lines(sinks.value_or(""));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string index;
        std::string sinkName;
        fields >> index >> sinkName;
        if (sinkName == name)
            return index;
    }
    return std::nullopt;
}

bool eventually(const std::function<bool()>& done)
{
    return testsupport::eventually(done, std::chrono::milliseconds(20), std::chrono::seconds(20));
}

// The sound server's back end with its stream moves held, as a server that
// does not answer holds them, until released.
class HeldMoves : public AudioBackend {
public:
    explicit HeldMoves(std::shared_ptr<AudioBackend> server)
        : m_server(std::move(server))
    {
    }
    AudioDeviceID defaultOutputDevice() const override { return m_server->defaultOutputDevice(); }
    bool hasDevice(AudioDeviceID device) const override { return m_server->hasDevice(device); }
    bool hasProperty(AudioDeviceID device, AudioDeviceProperty property) const override { return m_server->hasProperty(device, property); }
    bool isPropertySettable(AudioDeviceID device, AudioDeviceProperty property) const override
    {
        return m_server->isPropertySettable(device, property);
    }
    std::optional<float> volume(AudioDeviceID device) const override { return m_server->volume(device); }
    std::optional<bool> isMuted(AudioDeviceID device) const override { return m_server->isMuted(device); }
    bool setVolume(AudioDeviceID device, float volume) override { return m_server->setVolume(device, volume); }
    bool setMuted(AudioDeviceID device, bool muted) override { return m_server->setMuted(device, muted); }
    std::vector<SoundDevice> soundDevices(SoundDeviceKind kind) const override { return m_server->soundDevices(kind); }
    void setChangeHandler(ChangeHandler handler) override { m_server->setChangeHandler(std::move(handler)); }

    StreamMove moveOutputStream(const std::string& tag, const std::string& device) override
    {
        {
            std::unique_lock lock(m_mutex);
            ++m_held;
            m_release.wait(lock, [this] { return m_released; });
        }
        return m_server->moveOutputStream(tag, device);
    }
    int held() const
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_release.notify_all();
    }

private:
    std::shared_ptr<AudioBackend> m_server;
    mutable std::mutex m_mutex;
    std::condition_variable m_release;
    int m_held { 0 };
    bool m_released { false };
};

// A private sound server with a second output, "headset", beside its
// default one, and a session that plays on it; the device list reads the
// same server.
class SpeakerDeviceTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        std::string whyNot;
        server = testsupport::PrivateSoundServer::start(tempDir() / "sound", whyNot);
        if (!server)
            GTEST_SKIP() << "no private sound server: " << whyNot;
        if (!server->control({ "load-module", "module-null-sink", "sink_name=headset" }))
            GTEST_SKIP() << "the sound server's command-line client (pactl) is not installed";
        headset = indexOfSink(*server, "headset");
        theDefault = indexOfSink(*server, "test_sink");
        ASSERT_TRUE(headset && theDefault);
        pulse.emplace("PULSE_SERVER", server->address());
        AudioSystem::shared().setSoundServerConnector(&PulseAudioOutputs::connect);
        ASSERT_TRUE(AudioSystem::shared().useSoundServer(server->address()));

        std::string error;
        session = WebRtcSession::create(
            "webrtcbin name=webrtc audiotestsrc is-live=true wave=silence ! audioconvert ! pulsesink name=speaker",
            WebRtcSession::Direction::SendOnly, error);
        ASSERT_TRUE(session) << error;
        session->setFailureHandler([this](std::string failure) {
            std::lock_guard lock(mutex);
            failures.push_back(std::move(failure));
        });
    }
    void TearDown() override
    {
        if (session)
            session->close();
        session.reset();
        AudioSystem::shared().resetForTesting();
        ProcessFixture::TearDown();
    }

    // Every speaker choice made so far carried out or given up: nothing
    // moves after that until the next choice.
    bool speakerSettled() const { return session->soundDeviceSettled("speaker"); }

    void expectNoFailure()
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(failures.empty()) << failures.front();
    }

    std::unique_ptr<testsupport::PrivateSoundServer> server;
    std::optional<std::string> headset;
    std::optional<std::string> theDefault;
    std::optional<testsupport::ScopedEnvironment> pulse;
    std::shared_ptr<WebRtcSession> session;
    std::mutex mutex;
    std::vector<std::string> failures;
};

TEST_F(SpeakerDeviceTest, NoChoiceWhileTheSoundPlaysKeepsTheDefaultOutputWithoutAnError)
{
    session->setProperty("speaker", "device", std::string());
    session->start();
    ASSERT_TRUE(eventually([&] { return sinkOfTheStream(*server).has_value(); })) << "the speaker never played";

    // The room applies the chosen speaker (none) again, as it does on every
    // change of volume or mute; then a device is chosen, which moves the
    // sound there: the server has carried out both by the time it shows it.
    session->setProperty("speaker", "device", std::string());
    session->setProperty("speaker", "device", std::string("headset"));
    EXPECT_TRUE(eventually([&] { return sinkOfTheStream(*server) == headset; })) << "the sound never moved; the server plays:\n" << server->control({ "list", "short", "sink-inputs" }).value_or("?");
    expectNoFailure();
}

TEST_F(SpeakerDeviceTest, BackToNoChoiceWhileTheSoundPlaysMovesItToTheServersDefault)
{
    session->setProperty("speaker", "device", std::string("headset"));
    session->start();
    ASSERT_TRUE(eventually([&] { return sinkOfTheStream(*server) == headset; })) << "the speaker never played there";

    session->setProperty("speaker", "device", std::string());
    EXPECT_TRUE(eventually([&] { return sinkOfTheStream(*server) == theDefault; })) << "the sound stayed on the headset";
    // Chosen again at once: the later choice holds.
    session->setProperty("speaker", "device", std::string("headset"));
    session->setProperty("speaker", "device", std::string());
    session->setProperty("speaker", "device", std::string("headset"));
    ASSERT_TRUE(eventually([&] { return speakerSettled(); })) << "the choices were never carried out";
    EXPECT_EQ(sinkOfTheStream(*server), headset);
    expectNoFailure();
}

// A move the server refuses (a device it does not have) leaves the sound
// where it plays and is not taken for done: the same device chosen again,
// once there, is moved to.
TEST_F(SpeakerDeviceTest, AMoveTheServerRefusesIsTriedAgainWhenTheDeviceIsChosenAgain)
{
    session->setProperty("speaker", "device", std::string());
    session->start();
    ASSERT_TRUE(eventually([&] { return sinkOfTheStream(*server).has_value(); })) << "the speaker never played";

    session->setProperty("speaker", "device", std::string("later"));
    ASSERT_TRUE(eventually([&] { return speakerSettled(); })) << "the refused move was never given up";
    EXPECT_EQ(sinkOfTheStream(*server), theDefault);

    ASSERT_TRUE(server->control({ "load-module", "module-null-sink", "sink_name=later" }));
    auto later = indexOfSink(*server, "later");
    ASSERT_TRUE(later);
    session->setProperty("speaker", "device", std::string("later"));
    ASSERT_TRUE(eventually([&] { return speakerSettled(); }));
    EXPECT_EQ(sinkOfTheStream(*server), later) << "the device chosen again was not tried again";
    expectNoFailure();
}

// A move waits for the sound server away from the media loop, which every
// session shares: a server that does not answer holds up that move alone.
TEST_F(SpeakerDeviceTest, AMoveTheSoundServerDoesNotAnswerHoldsUpNoOtherWorkOfTheMediaLoop)
{
    auto held = std::make_shared<HeldMoves>(PulseAudioOutputs::connect(server->address(), 2));
    AudioSystem::shared().setSoundServerConnector([held](const std::string&, double) { return held; });
    ASSERT_TRUE(AudioSystem::shared().useSoundServer(server->address()));
    session->setProperty("speaker", "device", std::string());
    session->start();
    ASSERT_TRUE(eventually([&] { return sinkOfTheStream(*server).has_value(); })) << "the speaker never played";

    session->setProperty("speaker", "device", std::string("headset"));
    bool moveWaits = eventually([&] { return held->held() > 0; });
    std::atomic<bool> loopRan { false };
    if (moveWaits)
        GstMainLoopThread::shared().invoke([&] { loopRan = true; });
    bool ran = moveWaits && eventually([&] { return loopRan.load(); });
    bool settledWhileHeld = speakerSettled();
    held->release();
    ASSERT_TRUE(moveWaits) << "the move was never asked for";
    EXPECT_TRUE(ran) << "the media loop waited for the sound server";
    EXPECT_FALSE(settledWhileHeld);
    ASSERT_TRUE(eventually([&] { return speakerSettled() && loopRan.load(); }));
    EXPECT_EQ(sinkOfTheStream(*server), headset);
    expectNoFailure();
}

// The sound server sink stops every sound element of the process when given
// a device while it still opens its stream; choices made then are taken
// once the stream is open.
TEST_F(SpeakerDeviceTest, ChoicesWhileTheSpeakerOpensItsStreamAreTakenOnceItIsOpen)
{
    std::atomic<bool> choosing { true };
    std::thread chooser([&] {
        for (bool headsetNext = true; choosing; headsetNext = !headsetNext) {
            session->setProperty("speaker", "device", std::string(headsetNext ? "headset" : "test_sink"));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    session->start();
    bool played = eventually([&] { return sinkOfTheStream(*server).has_value(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    choosing = false;
    chooser.join();
    ASSERT_TRUE(played) << "the speaker never played";

    session->setProperty("speaker", "device", std::string("headset"));
    EXPECT_TRUE(eventually([&] { return sinkOfTheStream(*server) == headset; })) << "the last choice was not taken";
    expectNoFailure();

    // The sound elements still work: a new session plays.
    session->close();
    session.reset();
    std::string error;
    auto next = WebRtcSession::create(
        "webrtcbin name=webrtc audiotestsrc is-live=true wave=silence ! audioconvert ! pulsesink name=speaker",
        WebRtcSession::Direction::SendOnly, error);
    ASSERT_TRUE(next) << error;
    next->start();
    EXPECT_TRUE(eventually([&] { return sinkOfTheStream(*server).has_value(); })) << "the sound elements stopped";
    next->close();
}

} // namespace
