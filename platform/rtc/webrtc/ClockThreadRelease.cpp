#include "platform/rtc/webrtc/ClockThreadRelease.h"

#include "platform/foundation/HandOver.h"

#include <gst/gst.h>

namespace platform {

namespace {

// Runs on the clock thread without the clock's lock, so finalising the
// objects may use the clock again.
gboolean releaseHeld(GstClock*, GstClockTime, GstClockID, gpointer data)
{
    handedOver(data);
    auto* held = static_cast<std::vector<GstObject*>*>(data);
    for (GstObject* object : *held)
        gst_object_unref(object);
    delete held;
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
    handingOver(held);
    // The callback, unlike the entry's destroy function, is sure to run on
    // the clock thread. A single-shot entry is never unscheduled here, so
    // it runs exactly once.
    if (gst_clock_id_wait_async(due, releaseHeld, held, nullptr) != GST_CLOCK_OK)
        releaseHeld(clock, GST_CLOCK_TIME_NONE, due, held);
    gst_clock_id_unref(due);
    gst_object_unref(clock);
}

} // namespace platform
