/*
 * Mirrors the sinks of a server that speaks the PulseAudio protocol, using a libpulse threaded
 * main loop whose thread runs every callback. connect() starts the loop, waits for the context to
 * be ready, subscribes to sink and server events, and fills the mirror from the server info and
 * the sink list before wrapping the Connection in a PulseAudioOutputs. Reads take only the
 * Connection's mutex and copy from the mirror. Writes, device listings and stream moves take the
 * loop's lock and wait, with a bound, for the server's answer. Change events refresh the mirror on
 * the loop's thread, and the handler is always called after the mutex is released.
 */
#include "platform/audio/PulseAudioOutputs.h"

#include "platform/foundation/Log.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Sink indexes start at 0, device numbers at 1 (0 means "no device").
AudioDeviceID deviceForSink(std::uint32_t index) { return index + 1; }
// Inverse of deviceForSink, so device 3 is sink 2; callers rule out device 0 first (sink() returns
// nothing for it), since 0 would wrap around.
std::uint32_t sinkForDevice(AudioDeviceID device) { return device - 1; }

// Reads the loudest channel against PA_VOLUME_NORM, so channels at half and full norm read as 1.0,
// and any channel above norm also clamps to 1.0.
float scalarOf(const pa_cvolume& volume)
{
    // Above 100 % the server amplifies; the main volume reads as full.
    return std::min(1.0f, static_cast<float>(pa_cvolume_max(&volume)) / static_cast<float>(PA_VOLUME_NORM));
}

} // namespace

struct PulseAudioOutputs::Connection {
    struct Sink {
        std::string name;
        pa_cvolume volume {};
        bool muted { false };
    };
    struct Change {
        AudioDeviceID device;
        AudioDeviceProperty property;
    };

    pa_threaded_mainloop* loop { nullptr };
    pa_context* context { nullptr };

    // Guards the mirror of the server and the handler; never held while
    // waiting for the server.
    mutable std::mutex mutex;
    // Keyed by the server's sink index, not by device number; sinkChanged adds and replaces
    // entries, and only sinkRemoved drops them.
    std::map<std::uint32_t, Sink> sinks;
    // defaultOutputDevice finds the default by matching sink names against this.
    std::string defaultSinkName;
    ChangeHandler handler;

    // The loop thread is stopped first so that no callback runs while the context is disconnected
    // and released; the loop is freed last because the context was made on its API.
    ~Connection()
    {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    // --- waiting (with the loop's lock held)

    // Waits on the loop until `done` holds or `seconds` pass; the wait is
    // bounded so that a server that stops answering cannot hang the caller.
    bool waitLocked(const std::function<bool()>& done, double seconds)
    {
        // The alarm lives on this stack frame; its time event is freed before the function
        // returns, so the callback cannot outlive it.
        struct Alarm {
            pa_threaded_mainloop* loop;
            bool rang { false };
        } alarm { loop };
        timeval when {};
        pa_gettimeofday(&when);
        // The deadline is absolute: for 5 seconds it is now plus 5,000,000 microseconds.
        pa_timeval_add(&when, static_cast<pa_usec_t>(seconds * PA_USEC_PER_SEC));
        auto* api = pa_threaded_mainloop_get_api(loop);
        auto* event = api->time_new(
            api, &when,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
                auto* a = static_cast<Alarm*>(data);
                a->rang = true;
                pa_threaded_mainloop_signal(a->loop, 0);
            },
            &alarm);
        // Each callback that signals the loop wakes this wait to re-check; it also ends if the
        // context fails or terminates. The result is done() itself, so a timeout or a dead context
        // returns false unless the work finished anyway.
        while (!done() && !alarm.rang && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            pa_threaded_mainloop_wait(loop);
        api->time_free(event);
        return done();
    }

    // A null operation means libpulse could not start the request, which counts as failure.
    bool waitForOperationLocked(pa_operation* operation, double seconds = 5)
    {
        if (!operation)
            return false;
        bool finished = waitLocked([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, seconds);
        // Cancelling on timeout keeps libpulse from calling the callback later, which would write
        // into the caller's stack data (an Outcome, Listing or StreamSearch) after it is gone.
        if (!finished)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return finished;
    }

    // --- the mirror (on the loop's thread)

    void sinkChanged(const pa_sink_info& info)
    {
        // Changes are gathered under the mutex and reported after it is released, so a handler
        // that reads back through volume() or isMuted() does not block on the mutex this thread
        // already holds.
        std::vector<Change> changes;
        ChangeHandler report;
        {
            std::lock_guard lock(mutex);
            auto found = sinks.find(info.index);
            // A sink seen for the first time reports nothing; only differences from a known sink
            // do.
            if (found != sinks.end()) {
                // Volume counts as changed only when both the raw channels and the scalar differ:
                // a balance change that keeps the loudest channel, or a rise from 120 % to 150 %,
                // both still read 1.0 and are not reported.
                if (!pa_cvolume_equal(&found->second.volume, &info.volume) && scalarOf(found->second.volume) != scalarOf(info.volume))
                    changes.push_back({ deviceForSink(info.index), AudioDeviceProperty::Volume });
                if (found->second.muted != static_cast<bool>(info.mute))
                    changes.push_back({ deviceForSink(info.index), AudioDeviceProperty::Mute });
            }
            // The entry is replaced whole; a missing name is stored as empty.
            sinks[info.index] = Sink { info.name ? info.name : "", info.volume, static_cast<bool>(info.mute) };
            // Copying the handler lets it run outside the lock even if setChangeHandler replaces
            // it meanwhile.
            report = handler;
        }
        if (report)
            for (const auto& change : changes)
                report(change.device, change.property);
    }

    // Removal is not reported to the handler.
    void sinkRemoved(std::uint32_t index)
    {
        std::lock_guard lock(mutex);
        sinks.erase(index);
    }

    // Only the default sink's name is kept; a change of default is not reported to the handler.
    void serverChanged(const pa_server_info& info)
    {
        std::lock_guard lock(mutex);
        defaultSinkName = info.default_sink_name ? info.default_sink_name : "";
    }

    // Records a value this program wrote, so that the server's echo of it
    // reports nothing new; reports the change itself.
    void wrote(std::uint32_t index, const std::function<bool(Sink&)>& apply, AudioDeviceProperty property)
    {
        ChangeHandler report;
        bool changed = false;
        {
            std::lock_guard lock(mutex);
            auto found = sinks.find(index);
            if (found == sinks.end())
                return;
            // apply updates the mirror and says whether the visible value changed. Because the
            // mirror already holds the written value, the server's later echo compares equal in
            // sinkChanged and reports nothing. An unknown sink is skipped silently.
            changed = apply(found->second);
            report = handler;
        }
        if (changed && report)
            report(deviceForSink(index), property);
    }

    // Returns a copy so the caller can read it after the mutex is released.
    std::optional<Sink> sink(AudioDeviceID device) const
    {
        if (device == 0)
            return std::nullopt;
        std::lock_guard lock(mutex);
        auto found = sinks.find(sinkForDevice(device));
        return found == sinks.end() ? std::nullopt : std::optional<Sink>(found->second);
    }

    // --- libpulse callbacks

    static void onState(pa_context*, void* data) { pa_threaded_mainloop_signal(static_cast<Connection*>(data)->loop, 0); }

    // Serves both the initial sink list and the one-sink lookups made by onEvent; the end-of-list
    // call only wakes a waiter.
    static void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        if (eol || !info) {
            pa_threaded_mainloop_signal(self->loop, 0);
            return;
        }
        self->sinkChanged(*info);
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        if (info)
            self->serverChanged(*info);
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    // Runs on the loop's thread. For a new or changed sink it asks for that sink's info, which
    // arrives in onSinkInfo; the operation is released at once because nothing waits on it. Server
    // events fetch the server info again to refresh the default sink name.
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE)
                self->sinkRemoved(index);
            else if (auto* operation = pa_context_get_sink_info_by_index(context, index, onSinkInfo, self))
                pa_operation_unref(operation);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            if (auto* operation = pa_context_get_server_info(context, onServerInfo, self))
                pa_operation_unref(operation);
        }
    }

    struct Outcome {
        pa_threaded_mainloop* loop;
        bool success { false };
    };
    // The Outcome sits on the waiting caller's stack; the caller reads success only after the wait
    // ends.
    static void onSuccess(pa_context*, int success, void* data)
    {
        auto* outcome = static_cast<Outcome*>(data);
        outcome->success = success != 0;
        pa_threaded_mainloop_signal(outcome->loop, 0);
    }

    // --- device lists (asked for, not mirrored)

    struct Listing {
        pa_threaded_mainloop* loop;
        std::vector<SoundDevice> devices;
        std::string defaultName;
    };
    // Collects each sink's name and description; the end-of-list call wakes the waiter in list().
    static void onListedSink(pa_context*, const pa_sink_info* info, int eol, void* data)
    {
        auto* listing = static_cast<Listing*>(data);
        if (eol || !info) {
            pa_threaded_mainloop_signal(listing->loop, 0);
            return;
        }
        listing->devices.push_back({ info->name ? info->name : "", info->description ? info->description : "" });
    }
    static void onListedSource(pa_context*, const pa_source_info* info, int eol, void* data)
    {
        auto* listing = static_cast<Listing*>(data);
        if (eol || !info) {
            pa_threaded_mainloop_signal(listing->loop, 0);
            return;
        }
        // A monitor hears an output, not the user.
        if (info->monitor_of_sink == PA_INVALID_INDEX)
            listing->devices.push_back({ info->name ? info->name : "", info->description ? info->description : "" });
    }
    // Only the default source is taken here; for outputs, list() uses the mirrored default sink
    // name instead.
    static void onListedServer(pa_context*, const pa_server_info* info, void* data)
    {
        auto* listing = static_cast<Listing*>(data);
        if (info && info->default_source_name)
            listing->defaultName = info->default_source_name;
        pa_threaded_mainloop_signal(listing->loop, 0);
    }

    // For outputs, one sink listing is made. For inputs, the server info is fetched first and then
    // the sources, and a failure of either gives an empty list. The mirror's mutex is taken only
    // after the loop's lock is released.
    std::vector<SoundDevice> list(SoundDeviceKind kind)
    {
        Listing listing { loop, {}, {} };
        pa_threaded_mainloop_lock(loop);
        bool listed = kind == SoundDeviceKind::Output
            ? waitForOperationLocked(pa_context_get_sink_info_list(context, onListedSink, &listing))
            : waitForOperationLocked(pa_context_get_server_info(context, onListedServer, &listing))
                && waitForOperationLocked(pa_context_get_source_info_list(context, onListedSource, &listing));
        pa_threaded_mainloop_unlock(loop);
        if (!listed)
            return {};
        if (kind == SoundDeviceKind::Output) {
            std::lock_guard lock(mutex);
            listing.defaultName = defaultSinkName;
        }
        // Moves the default device to the front and keeps the server's order for the rest: [a, b
        // (default), c] becomes [b, a, c].
        std::stable_partition(listing.devices.begin(), listing.devices.end(),
            [&](const SoundDevice& device) { return device.name == listing.defaultName; });
        // Empty descriptions fall back to the device's name, so every entry has text to show.
        for (auto& device : listing.devices)
            if (device.description.empty())
                device.description = device.name;
        return listing.devices;
    }

    // The sink inputs whose stream property "lesson.stream" is `tag`: a
    // player's stream, and the short probe it may open to learn the
    // device's formats.
    struct StreamSearch {
        pa_threaded_mainloop* loop;
        std::string tag;
        std::vector<std::uint32_t> indexes;
    };
    static void onListedSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* data)
    {
        auto* search = static_cast<StreamSearch*>(data);
        if (eol || !info) {
            pa_threaded_mainloop_signal(search->loop, 0);
            return;
        }
        const char* tag = info->proplist ? pa_proplist_gets(info->proplist, kSoundStreamTagProperty) : nullptr;
        if (tag && search->tag == tag)
            search->indexes.push_back(info->index);
    }

    // Lists the sink inputs that carry the tag, then moves each to the named sink, all under the
    // loop's lock.
    StreamMove moveOutputStream(const std::string& tag, const std::string& device)
    {
        StreamSearch search { loop, tag, {} };
        pa_threaded_mainloop_lock(loop);
        bool answering = waitForOperationLocked(pa_context_get_sink_input_info_list(context, onListedSinkInput, &search));
        // Keeps whether the first listing answered, because answering is reused for each later
        // wait.
        const bool listed = answering;
        // Every stream is tried, whichever fails before it.
        std::vector<std::uint32_t> refused;
        std::size_t moved = 0;
        // The loop stops at the first move that times out or finds the context dead; that stream
        // is counted as refused, and the result is Failed.
        for (std::size_t i = 0; answering && i < search.indexes.size(); ++i) {
            Outcome outcome { loop };
            answering = waitForOperationLocked(
                pa_context_move_sink_input_by_name(context, search.indexes[i], device.c_str(), onSuccess, &outcome));
            if (answering && outcome.success)
                ++moved;
            else
                refused.push_back(search.indexes[i]);
        }
        // A stream that ended since the listing (the short probe of the
        // device's formats) had nothing left to move: only one that is
        // still there failed.
        if (answering && !refused.empty()) {
            // A second listing tells which refused streams still exist; those that ended are
            // dropped from refused.
            StreamSearch still { loop, tag, {} };
            answering = waitForOperationLocked(pa_context_get_sink_input_info_list(context, onListedSinkInput, &still));
            if (answering)
                std::erase_if(refused, [&](std::uint32_t index) {
                    return std::find(still.indexes.begin(), still.indexes.end(), index) == still.indexes.end();
                });
        }
        pa_threaded_mainloop_unlock(loop);
        // Failed when a wait went unanswered or a stream that is still present refused the move.
        // Otherwise Moved if any stream moved, else NoSuchStream. For example, if the player's
        // stream moves and the probe is refused but gone on relisting, the result is Moved.
        if (!listed || !answering || !refused.empty())
            return StreamMove::Failed;
        return moved > 0 ? StreamMove::Moved : StreamMove::NoSuchStream;
    }

    // Runs one write on the server and waits for its answer.
    bool write(const std::function<pa_operation*(Outcome*)>& start)
    {
        // start gets the Outcome to hand to onSuccess. True needs both an answer within the bound
        // and the server's success flag.
        Outcome outcome { loop };
        pa_threaded_mainloop_lock(loop);
        bool answered = waitForOperationLocked(start(&outcome));
        pa_threaded_mainloop_unlock(loop);
        return answered && outcome.success;
    }
};

// Every early return drops the unique_ptr, and the Connection's destructor stops and frees
// whatever was made so far.
std::shared_ptr<PulseAudioOutputs> PulseAudioOutputs::connect(const std::string& server, double timeoutSeconds)
{
    auto connection = std::make_unique<Connection>();
    connection->loop = pa_threaded_mainloop_new();
    if (!connection->loop)
        return nullptr;
    connection->context = pa_context_new(pa_threaded_mainloop_get_api(connection->loop), "lesson client");
    if (!connection->context)
        return nullptr;
    auto* context = connection->context;
    // The state callback signals the loop so that waitLocked re-checks the context state.
    pa_context_set_state_callback(context, Connection::onState, connection.get());
    // Never spawn a server: without one the program keeps its own device.
    if (pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    if (pa_threaded_mainloop_start(connection->loop) < 0)
        return nullptr;

    pa_threaded_mainloop_lock(connection->loop);
    // The wait also ends early if the context fails, leaving ready false.
    bool ready = connection->waitLocked([context] { return pa_context_get_state(context) == PA_CONTEXT_READY; }, timeoutSeconds);
    if (ready) {
        // The event callback and the subscription come before the initial listings, so a sink that
        // changes during them still produces an event.
        pa_context_set_subscribe_callback(context, Connection::onEvent, connection.get());
        auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
        Connection::Outcome subscribed { connection->loop };
        ready = connection->waitForOperationLocked(pa_context_subscribe(context, mask, Connection::onSuccess, &subscribed))
            && connection->waitForOperationLocked(pa_context_get_server_info(context, Connection::onServerInfo, connection.get()))
            && connection->waitForOperationLocked(pa_context_get_sink_info_list(context, Connection::onSinkInfo, connection.get()));
    }
    pa_threaded_mainloop_unlock(connection->loop);
    if (!ready) {
        // The logged reason is the context's last error, whichever step failed.
        Log::write(std::string("audio: sound server: ") + pa_strerror(pa_context_errno(context)));
        return nullptr;
    }
    // Built with new because the constructor is private.
    return std::shared_ptr<PulseAudioOutputs>(new PulseAudioOutputs(std::move(connection)));
}

PulseAudioOutputs::PulseAudioOutputs(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{
}

PulseAudioOutputs::~PulseAudioOutputs() = default;

// A linear scan by name gives 0 when no sink has the default's name, as after the default sink is
// removed.
AudioDeviceID PulseAudioOutputs::defaultOutputDevice() const
{
    std::lock_guard lock(m_connection->mutex);
    for (const auto& [index, sink] : m_connection->sinks)
        if (sink.name == m_connection->defaultSinkName)
            return deviceForSink(index);
    return 0;
}

bool PulseAudioOutputs::hasDevice(AudioDeviceID device) const { return m_connection->sink(device).has_value(); }

// A present sink has every property.
bool PulseAudioOutputs::hasProperty(AudioDeviceID device, AudioDeviceProperty) const { return hasDevice(device); }

// Every sink has a volume and a mute switch that the server sets, in
// hardware or in software.
bool PulseAudioOutputs::isPropertySettable(AudioDeviceID device, AudioDeviceProperty) const { return hasDevice(device); }

// Reads the mirror only and never waits for the server.
std::optional<float> PulseAudioOutputs::volume(AudioDeviceID device) const
{
    auto sink = m_connection->sink(device);
    return sink ? std::optional<float>(scalarOf(sink->volume)) : std::nullopt;
}

std::optional<bool> PulseAudioOutputs::isMuted(AudioDeviceID device) const
{
    auto sink = m_connection->sink(device);
    return sink ? std::optional<bool>(sink->muted) : std::nullopt;
}

// The request is clamped to 0...1 and rounded onto PA_VOLUME_NORM, so 0.5 becomes half of norm.
bool PulseAudioOutputs::setVolume(AudioDeviceID device, float volume)
{
    auto sink = m_connection->sink(device);
    if (!sink)
        return false;
    auto level = static_cast<pa_volume_t>(std::lround(std::clamp(volume, 0.0f, 1.0f) * PA_VOLUME_NORM));
    // Scaling sets the loudest channel to the level and the others in proportion: channels at norm
    // and half norm, set to half norm, become half and a quarter. An invalid or all-zero mirror
    // volume instead sets every channel, at least one, to the level.
    pa_cvolume target = sink->volume;
    // Scaling keeps the balance between the channels.
    if (pa_cvolume_valid(&target) && pa_cvolume_max(&target) > 0)
        pa_cvolume_scale(&target, level);
    else
        pa_cvolume_set(&target, std::max<std::uint8_t>(1, target.channels), level);
    auto* context = m_connection->context;
    std::uint32_t index = sinkForDevice(device);
    // Blocks the caller until the server answers or the default 5-second bound passes.
    bool written = m_connection->write([&](Connection::Outcome* outcome) {
        return pa_context_set_sink_volume_by_index(context, index, &target, Connection::onSuccess, outcome);
    });
    // The mirror is updated only after the server confirms the write, and the change is reported
    // through wrote.
    if (written)
        m_connection->wrote(index, [&](Connection::Sink& s) {
            bool changed = scalarOf(s.volume) != scalarOf(target);
            s.volume = target;
            return changed;
        }, AudioDeviceProperty::Volume);
    return written;
}

bool PulseAudioOutputs::setMuted(AudioDeviceID device, bool muted)
{
    if (!hasDevice(device))
        return false;
    auto* context = m_connection->context;
    std::uint32_t index = sinkForDevice(device);
    bool written = m_connection->write([&](Connection::Outcome* outcome) {
        return pa_context_set_sink_mute_by_index(context, index, muted, Connection::onSuccess, outcome);
    });
    // exchange returns the old value, so the change counts only when the old value differed.
    if (written)
        m_connection->wrote(index, [&](Connection::Sink& s) { return std::exchange(s.muted, muted) != muted; },
            AudioDeviceProperty::Mute);
    return written;
}

// A sinkChanged or wrote call that has already copied the old handler still calls it once.
void PulseAudioOutputs::setChangeHandler(ChangeHandler handler)
{
    std::lock_guard lock(m_connection->mutex);
    m_connection->handler = std::move(handler);
}

std::vector<SoundDevice> PulseAudioOutputs::soundDevices(SoundDeviceKind kind) const { return m_connection->list(kind); }

StreamMove PulseAudioOutputs::moveOutputStream(const std::string& tag, const std::string& device)
{
    return m_connection->moveOutputStream(tag, device);
}

} // namespace platform
