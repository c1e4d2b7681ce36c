/*
 * Runs the AudioSystem against a private PulseAudio server and checks the results against what
 * pactl reports: volume and mute written in either direction, devices listed, and streams moved by
 * tag. SoundServerTest starts a server for each test and skips when the daemon or pactl is
 * missing. TaggedStream opens corked playback streams that carry a tag property, so each move can
 * be checked by stream index. SoundServerChoice only sets the connector and starts no server, for
 * the case where nothing answers.
 */
#include "platform/audio/AudioSystem.h"
#include "platform/audio/PulseAudioOutputs.h"
#include "platform/foundation/LoadableModule.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/sound/PrivateSoundServer.h"

#include <gtest/gtest.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <sstream>

using namespace platform;
using testsupport::PrivateSoundServer;

namespace {

// A playing stream of the test's own on a sound server, tagged as the
// client tags its speakers' streams; one the server may not move when asked
// so. Closed when the object goes.
class TaggedStream {
public:
    // Connects on a threaded main loop, then waits while holding the loop's lock for the context
    // and then the stream to become ready or fail. The state callbacks signal the loop, so each
    // wait wakes on every state change. A failed connection leaves no stream and an invalid
    // m_index, which index() reports as empty.
    TaggedStream(const std::string& server, const std::string& tag, bool movable)
    {
        m_loop = pa_threaded_mainloop_new();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "tagged stream");
        pa_context_set_state_callback(m_context, &TaggedStream::signal, this);
        pa_context_connect(m_context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr);
        pa_threaded_mainloop_start(m_loop);
        pa_threaded_mainloop_lock(m_loop);
        // The predicate ends the wait on READY and also on any failed or terminated state, since
        // PA_CONTEXT_IS_GOOD is false for those.
        waitLocked([this] { return PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) ? pa_context_get_state(m_context) == PA_CONTEXT_READY : true; });
        if (pa_context_get_state(m_context) == PA_CONTEXT_READY) {
            pa_sample_spec sampleFormat { PA_SAMPLE_S16LE, 8000, 1 };
            pa_proplist* properties = pa_proplist_new();
            pa_proplist_sets(properties, kSoundStreamTagProperty, tag.c_str());
            m_stream = pa_stream_new_with_proplist(m_context, "tagged", &sampleFormat, nullptr, properties);
            pa_proplist_free(properties);
            pa_stream_set_state_callback(m_stream, &TaggedStream::signal, this);
            // PA_STREAM_DONT_MOVE makes the server refuse to move this stream, the refusal the
            // move test relies on.
            auto flags = movable ? PA_STREAM_NOFLAGS : PA_STREAM_DONT_MOVE;
            // Corked: it stays open without being fed.
            pa_stream_connect_playback(m_stream, nullptr, nullptr, static_cast<pa_stream_flags_t>(flags | PA_STREAM_START_CORKED), nullptr, nullptr);
            waitLocked([this] { return PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)) ? pa_stream_get_state(m_stream) == PA_STREAM_READY : true; });
            m_index = pa_stream_get_state(m_stream) == PA_STREAM_READY ? pa_stream_get_index(m_stream) : PA_INVALID_INDEX;
        }
        pa_threaded_mainloop_unlock(m_loop);
    }
    ~TaggedStream()
    {
        // The loop thread is stopped first, so the disconnects and unrefs below run with no
        // callback in flight.
        pa_threaded_mainloop_stop(m_loop);
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_loop);
    }
    TaggedStream(const TaggedStream&) = delete;
    TaggedStream& operator=(const TaggedStream&) = delete;

    // The stream's index on the server, as a number's text; empty when it did not open.
    std::string index() const { return m_index == PA_INVALID_INDEX ? std::string() : std::to_string(m_index); }

private:
    // Both overloads only wake the thread waiting in waitLocked, and that thread rereads the state
    // itself.
    static void signal(pa_context*, void* self) { pa_threaded_mainloop_signal(static_cast<TaggedStream*>(self)->m_loop, 0); }
    static void signal(pa_stream*, void* self) { pa_threaded_mainloop_signal(static_cast<TaggedStream*>(self)->m_loop, 0); }
    // The server answers a local connection at once; this bounds only a hang.
    template<typename Done>
    void waitLocked(Done done)
    {
        // pa_threaded_mainloop_wait releases the lock while it blocks and retakes it on a signal,
        // so the predicate and the deadline are checked again after each wake.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            pa_threaded_mainloop_wait(m_loop);
    }

    pa_threaded_mainloop* m_loop { nullptr };
    pa_context* m_context { nullptr };
    pa_stream* m_stream { nullptr };
    std::uint32_t m_index { PA_INVALID_INDEX };
};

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
        // control returns nothing when pactl is absent or fails, so a successful info also shows
        // that pactl reaches the new server.
        if (!server->control({ "info" }))
            GTEST_SKIP() << "the sound server's command-line client (pactl) is not installed";
        // From here the shared AudioSystem works on the server's devices. A failure here fails the
        // test instead of skipping it.
        ASSERT_TRUE(audio().useSoundServer(server->address()));
    }
    void TearDown() override
    {
        LoadableModule::setFolderForTesting(std::nullopt);
        // Back to the in-memory devices before the server goes.
        ProcessFixture::TearDown();
        // The server is stopped only after the fixture's own teardown, and its folder is then
        // removed with any errors ignored.
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    AudioSystem& audio() { return AudioSystem::shared(); }
    std::string serverSays(const std::vector<std::string>& arguments)
    {
        // A failure reads as a fixed text, so the tests can compare against it and their messages
        // still print something.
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
    // The 0.3 written here is looked up as " 30% " in pactl's per-channel volume line.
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
    // The change comes from a separate pactl process, so the test waits up to 5 s for the listener
    // instead of running the queue once.
    server->control({ "set-sink-volume", "test_sink", "55%" });
    ASSERT_TRUE(waitUntil([&] { return !heard.empty(); }, 5)) << "the server's change never arrived";
    EXPECT_NEAR(heard.back(), 0.55f, 0.01f);

    EXPECT_TRUE(audio().removePropertyListener(listener));
    heard.clear();
    // Once removed, the listener is expected to hear nothing even after this change and a run of
    // the queue.
    ASSERT_TRUE(audio().setVolume(sink, 0.7f));
    advance(0);
    EXPECT_TRUE(heard.empty());
}

// Sets the connector but starts no server, so useSoundServer has nothing to reach.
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
    // The reset and the null connector leave the linked back end out, so the module must come from
    // the folder set next.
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
    // tempDir holds no module, so the load fails, and the log is expected to name both the problem
    // and the path that was tried.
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
    // The address names no socket, so the connection fails and the in-memory output keeps its 0.5
    // volume.
    EXPECT_FALSE(audio.useSoundServer("unix:" + (tempDir() / "nothing-here").string(), 1));
    EXPECT_FALSE(audio.isUsingSoundServer());
    EXPECT_EQ(audio.volume(audio.defaultOutputDevice()), 0.5f);
}

TEST_F(SoundServerTest, TheServersSpeakersAndMicrophonesAreListedDefaultFirstWithoutMonitors)
{
    // Adds a second sink and a source through pactl and makes the source the default. Each
    // assertion only checks that pactl succeeded.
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
    // test_sink stays the default sink, so the new headset comes second, with its description as
    // its shown name.
    EXPECT_EQ(speakers[1], (SoundDevice { "headset", "Headset" }));

    // The sinks' monitors hear the outputs, not the user: left out.
    auto microphones = audio().soundDevices(SoundDeviceKind::Input);
    // Only desk_microphone is expected: the monitor sources of both null sinks are left out.
    ASSERT_EQ(microphones.size(), 1u);
    EXPECT_EQ(microphones[0].name, "desk_microphone");

    // Without a sound server there is nothing to list.
    audio().resetForTesting();
    EXPECT_TRUE(audio().soundDevices(SoundDeviceKind::Output).empty());
}

// Each stream of the tag is moved, whichever the server refuses before it,
// and the move is reported failed while a refused one still plays there.
TEST_F(SoundServerTest, AStreamMoveTriesEveryStreamOfTheTagAndFailsWhileOneStaysBehind)
{
    ASSERT_NE(serverSays({ "load-module", "module-null-sink", "sink_name=headset" }), "(pactl failed)");
    // Finds a stream's sink index in pactl's short sink-input list, reading the first two fields
    // of each line as the stream index and the sink index. It returns "(gone)" when the stream is
    // not listed.
    auto sinkOf = [&](const std::string& index) {
        std::istringstream lines(serverSays({ "list", "short", "sink-inputs" }));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string stream;
            std::string sink;
            fields >> stream >> sink;
            if (stream == index)
                return sink;
        }
        return std::string("(gone)");
    };
    // A short sink line starts with the sink index, then a tab and the name, so the headset's
    // index is the text before the first tab.
    std::istringstream sinks(serverSays({ "list", "short", "sinks" }));
    std::string headset;
    for (std::string line; std::getline(sinks, line);)
        if (line.find("\theadset\t") != std::string::npos)
            headset = line.substr(0, line.find('\t'));
    ASSERT_FALSE(headset.empty());

    // fixed lives on the heap so it can be closed partway through the test. fixed and movable
    // share one tag, and other has a different one.
    auto fixed = std::make_unique<TaggedStream>(server->address(), "7-1/speaker", false);
    TaggedStream movable(server->address(), "7-1/speaker", true);
    TaggedStream other(server->address(), "7-2/speaker", true);
    ASSERT_FALSE(fixed->index().empty() || movable.index().empty() || other.index().empty());

    // Failed is expected even though movable is moved, because the refused fixed stream stays on
    // test_sink.
    EXPECT_EQ(audio().moveOutputStream("7-1/speaker", "headset"), StreamMove::Failed);
    EXPECT_EQ(sinkOf(movable.index()), headset) << "the stream after the refused one is moved all the same";
    EXPECT_NE(sinkOf(fixed->index()), headset);
    EXPECT_NE(sinkOf(other.index()), headset) << "another tag's stream stays";

    // The refused stream gone, the rest of the tag is where it was asked to be.
    fixed.reset();
    // With fixed closed, every remaining stream of the tag is already on headset, so Moved is
    // expected, while a tag with no streams gives NoSuchStream.
    EXPECT_EQ(audio().moveOutputStream("7-1/speaker", "headset"), StreamMove::Moved);
    EXPECT_EQ(audio().moveOutputStream("7-9/speaker", "headset"), StreamMove::NoSuchStream);
}

} // namespace
