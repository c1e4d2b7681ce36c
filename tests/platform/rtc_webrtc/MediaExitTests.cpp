// The process's exit stops the media before any exit handler runs: every
// pipeline the process made is in NULL (its streaming threads joined,
// webrtcbin's own thread stopped, whatever DTLS step it was in), the media
// loop thread has run the closes queued before and stopped, and the last
// releases on the clock thread are done. A stuck loop does not hold the exit.
#include "platform/foundation/ExitWaits.h"
#include "platform/foundation/Log.h"
#include "platform/rtc/webrtc/ClockThreadRelease.h"
#include "platform/rtc/webrtc/GstMainLoopThread.h"
#include "platform/rtc/webrtc/WebRtcNetwork.h"
#include "platform/rtc/webrtc/WebRtcPublisher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

using namespace platform;

namespace {

PublisherSettings smallPublisher()
{
    PublisherSettings settings;
    settings.uid = 751;
    settings.dimensions = { 320, 180 };
    settings.frameRate = 15;
    settings.bitrateKbps = 300;
    return settings;
}

// What the exit left behind, on stderr for the parent to read.
void reportMediaState()
{
    auto& loop = GstMainLoopThread::shared();
    std::fprintf(stderr, "pipelines running: %zu, loop stopped: %s, releases pending: %zu\n",
        loop.pipelinesRunning(), loop.hasStopped() ? "yes" : "no",
        waitForClockThreadReleases(std::chrono::steady_clock::now()));
}

enum class AtExit { Closed, ClosedAndLetGo, LeftOpen };

// A publisher making its offer (its DTLS certificate, on webrtcbin's own
// thread) when the program exits, as a client put out right after joining.
[[noreturn]] void exitWhileThePublisherStarts(AtExit publisher)
{
    WebRtcNetwork::setLocalAddresses({ "127.0.0.1" });
    // What the exit waits for, at any speed: its bound out of reach.
    GstMainLoopThread::shared().setExitBound(std::chrono::minutes(2));
    auto made = WebRtcPublisher::create(smallPublisher());
    made->createOffer([](std::optional<std::string>, std::string) { });
    if (publisher != AtExit::LeftOpen)
        made->close();
    if (publisher == AtExit::ClosedAndLetGo)
        made.reset();
    ExitWaits::runAll();
    reportMediaState();
    std::exit(0);
}

} // namespace

TEST(MediaExitDeathTest, TheExitWaitsUntilEveryPipelineIsStoppedAndTheLoopHasEnded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (auto publisher : { AtExit::Closed, AtExit::ClosedAndLetGo, AtExit::LeftOpen }) {
        EXPECT_EXIT(exitWhileThePublisherStarts(publisher), testing::ExitedWithCode(0),
            "pipelines running: 0, loop stopped: yes, releases pending: 0")
            << "publisher " << static_cast<int>(publisher);
    }
}

// The loop thread busy for good (a library call that never returns): the
// exit gives up within its bound, says so, and goes on.
TEST(MediaExitDeathTest, AStuckMediaLoopHoldsTheExitOnlyForItsBound)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string logged;
            Log::setSink([&](const std::string& line) { logged += line + "\n"; });
            WebRtcNetwork::setLocalAddresses({ "127.0.0.1" });
            auto publisher = WebRtcPublisher::create(smallPublisher());
            std::promise<void> never;
            GstMainLoopThread::shared().invoke([held = never.get_future().share()] { held.wait(); });
            publisher->close();
            bool stopped = GstMainLoopThread::shared().stopForExit(std::chrono::milliseconds(100));
            std::fprintf(stderr, "stopped: %s\n%s", stopped ? "yes" : "no", logged.c_str());
            reportMediaState();
            // The loop thread still waits: no exit handler may run under it.
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "stopped: no\nmedia: the exit stopped waiting for the media after 100 ms: 1 pipeline\\(s\\) not stopped, "
        "the media loop still busy, 0 release\\(s\\) left on the clock thread; exiting regardless\n"
        "pipelines running: 1, loop stopped: no");
}
