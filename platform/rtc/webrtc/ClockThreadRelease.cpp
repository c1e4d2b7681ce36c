#include "platform/rtc/webrtc/ClockThreadRelease.h"

#include "platform/foundation/HandOver.h"

#include <gst/gst.h>

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

struct PendingReleases {
    std::mutex mutex;
    std::condition_variable done;
    std::size_t count { 0 };
};

PendingReleases& pending()
{
    // Never destroyed: the clock thread may still count down while the process exits.
    static auto* releases = new PendingReleases;
    return *releases;
}

// Runs on the clock thread without the clock's lock, so finalising the
// objects may use the clock again.
gboolean releaseHeld(GstClock*, GstClockTime, GstClockID, gpointer data)
{
    handedOver(data);
    auto* held = static_cast<std::vector<GstObject*>*>(data);
    for (GstObject* object : *held)
        gst_object_unref(object);
    delete held;
    auto& releases = pending();
    {
        std::lock_guard lock(releases.mutex);
        --releases.count;
    }
    releases.done.notify_all();
    return TRUE;
}

} // namespace

void releaseOnClockThread(std::vector<GstObject*> objects)
{
    if (objects.empty())
        return;
    GstClock* clock = gst_system_clock_obtain();
    GstClockID due = gst_clock_new_single_shot_id(clock, gst_clock_get_time(clock));
    auto* held = new std::vector<GstObject*>(std::move(objects));
    {
        auto& releases = pending();
        std::lock_guard lock(releases.mutex);
        ++releases.count;
    }
    handingOver(held);
    // The callback, unlike the entry's destroy function, is sure to run on
    // the clock thread. A single-shot entry is never unscheduled here, so
    // it runs exactly once.
    if (gst_clock_id_wait_async(due, releaseHeld, held, nullptr) != GST_CLOCK_OK)
        releaseHeld(clock, GST_CLOCK_TIME_NONE, due, held);
    gst_clock_id_unref(due);
    gst_object_unref(clock);
}

std::size_t waitForClockThreadReleases(std::chrono::steady_clock::time_point deadline)
{
    auto& releases = pending();
    std::unique_lock lock(releases.mutex);
    releases.done.wait_until(lock, deadline, [&] { return releases.count == 0; });
    return releases.count;
}

} // namespace platform
