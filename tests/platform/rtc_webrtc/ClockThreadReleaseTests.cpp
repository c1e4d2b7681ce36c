// A stopped pipeline is let go on the thread where the secure transport's
// timers let go of their connections, so the two never finalise at once.
#include "platform/rtc/webrtc/ClockThreadRelease.h"
#include "platform/rtc/webrtc/GstMainLoopThread.h"

#include <gtest/gtest.h>
#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

using namespace platform;

namespace {

// Shared by the test thread, the clock's timer callback and the finalise notifications, so every
// field is touched only under mutex, and changed is signalled after each write so waitFor rechecks
// its predicate.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::thread::id> timerThread;
    std::vector<std::thread::id> releasingThreads;

    // `into` must be a field of this same object, since only the lock guards it.
    void note(std::optional<std::thread::id>& into)
    {
        std::lock_guard lock(mutex);
        into = std::this_thread::get_id();
        changed.notify_all();
    }
    // Returns false if `done` is still false after 20 seconds, which the caller turns into a
    // failed assertion.
    bool waitFor(const std::function<bool()>& done)
    {
        std::unique_lock lock(mutex);
        // Bounds a hang only.
        return changed.wait_for(lock, std::chrono::seconds(20), done);
    }
};

// Runs for the async wait below with data set to the Seen passed there, and records which thread
// the clock fires its timers on.
gboolean noteTimerThread(GstClock*, GstClockTime, GstClockID, gpointer data)
{
    auto* seen = static_cast<Seen*>(data);
    seen->note(seen->timerThread);
    return TRUE;
}

// Weak-reference notify, called as a bin is finalised; it appends the finalising thread, so each
// bin adds one entry.
void noteRelease(gpointer data, GObject*)
{
    auto* seen = static_cast<Seen*>(data);
    std::lock_guard lock(seen->mutex);
    seen->releasingThreads.push_back(std::this_thread::get_id());
    seen->changed.notify_all();
}

TEST(ClockThreadRelease, LetsEachObjectGoOnceOnTheClocksTimerThread)
{
    ASSERT_TRUE(GstMainLoopThread::shared().isAvailable());
    Seen seen;

    // A timer as the secure transport sets one.
    GstClock* clock = gst_system_clock_obtain();
    // The single-shot timer is due at the clock's current time, so it fires at once, on the
    // clock's own thread.
    GstClockID timer = gst_clock_new_single_shot_id(clock, gst_clock_get_time(clock));
    ASSERT_EQ(gst_clock_id_wait_async(timer, noteTimerThread, &seen, nullptr), GST_CLOCK_OK);
    gst_clock_id_unref(timer);
    gst_object_unref(clock);

    std::vector<GstObject*> objects;
    for (const char* name : { "first", "second", "third" }) {
        GstElement* bin = gst_bin_new(name);
        g_object_weak_ref(G_OBJECT(bin), noteRelease, &seen);
        // gst_object_ref_sink takes over the floating reference, so each entry holds the only
        // reference to its bin, and dropping it finalises the bin.
        objects.push_back(GST_OBJECT(gst_object_ref_sink(bin)));
    }
    releaseOnClockThread(std::move(objects));

    // Waits for the timer thread and three releases; a fourth release would show in the exact
    // count checked next.
    ASSERT_TRUE(seen.waitFor([&] { return seen.timerThread && seen.releasingThreads.size() >= 3; }));
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.releasingThreads.size(), 3u);
    // The timer thread is not the test thread, so the equality checks below prove that no bin was
    // finalised on the test thread.
    EXPECT_NE(*seen.timerThread, std::this_thread::get_id());
    for (auto thread : seen.releasingThreads)
        EXPECT_EQ(thread, *seen.timerThread);
}

} // namespace
