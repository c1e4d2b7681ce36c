/*
 * One process-wide thread runs a private GLib main context. invoke, addRepeating and addDelayed
 * put each function on the heap, attach it to that context, and free it there through
 * deleteFunction. Pipelines register a stop callback with addPipeline and drop it with
 * pipelineStopped, under m_mutex. At exit, stopForExit queues a task that calls every remaining
 * stop and quits the loop, then waits on m_changed for the loop's end and an empty pipeline set,
 * then for clock-thread releases, all against one deadline.
 */
#include "platform/rtc/webrtc/GstMainLoopThread.h"

#include "platform/foundation/ExitWaits.h"
#include "platform/foundation/HandOver.h"
#include "platform/foundation/Log.h"
#include "platform/rtc/webrtc/ClockThreadRelease.h"

#include <glib.h>
#include <gst/gst.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The functions are made on the asking thread and run and released on the
// loop thread; the loop's context orders that.
gboolean runTaskOnce(gpointer data)
{
    handedOver(data);
    (*static_cast<std::function<void()>*>(data))();
    // Removed after one run, so the destroy notify frees the function right after.
    return G_SOURCE_REMOVE;
}

gboolean runTick(gpointer data)
{
    handedOver(data);
    // A false result removes the source, and its destroy notify frees the function.
    return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

template<typename F>
void deleteFunction(gpointer data)
{
    handedOver(data);
    delete static_cast<F*>(data);
}

} // namespace

GstMainLoopThread& GstMainLoopThread::shared()
{
    // Never destroyed: peers closing while the process exits still find it.
    static auto* instance = new GstMainLoopThread;
    return *instance;
}

GstMainLoopThread::GstMainLoopThread()
{
    GError* error = nullptr;
    // When init fails no context is made: the entry points that check m_context then do nothing,
    // and stopForExit returns false at once.
    if (!gst_init_check(nullptr, nullptr, &error)) {
        m_reason = "the media framework could not be initialised";
        if (error)
            g_error_free(error);
        return;
    }
    auto* context = g_main_context_new();
    m_context = context;
    m_loop = g_main_loop_new(context, FALSE);
    m_available = true;
    // Detached; run never returns, so nothing joins it.
    std::thread([this] { run(); }).detach();
    // m_exitBound is read when the exit runs, not now.
    ExitWaits::add([this] { stopForExit(m_exitBound.load()); });
}

void GstMainLoopThread::run()
{
    auto* context = static_cast<GMainContext*>(m_context);
    g_main_context_push_thread_default(context);
    g_main_loop_run(static_cast<GMainLoop*>(m_loop));
    g_main_context_pop_thread_default(context);
    std::unique_lock lock(m_mutex);
    // Set under the lock so stopForExit's wait sees it together with m_pipelines.
    m_loopEnded = true;
    m_changed.notify_all();
    // Parked rather than ended: what libraries keep in this thread's own
    // storage (a plugin loaded here) stays theirs until the process ends,
    // as it did while the loop ran.
    m_changed.wait(lock, [] { return false; });
}

std::uint64_t GstMainLoopThread::addPipeline(std::function<void()> stop)
{
    std::lock_guard lock(m_mutex);
    // Ids start at 1, so 0 can stand for no pipeline, which pipelineStopped ignores.
    m_pipelines.emplace(++m_lastPipelineId, std::move(stop));
    return m_lastPipelineId;
}

void GstMainLoopThread::pipelineStopped(std::uint64_t id)
{
    if (id == 0)
        return;
    std::function<void()> stop;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_pipelines.find(id);
        if (found == m_pipelines.end())
            return;
        // Released outside the lock: it may hold the pipeline's owner.
        stop = std::move(found->second);
        m_pipelines.erase(found);
    }
    // Wakes a stopForExit that is waiting for the set to empty.
    m_changed.notify_all();
}

std::size_t GstMainLoopThread::pipelinesRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_pipelines.size();
}

bool GstMainLoopThread::hasStopped() const
{
    std::lock_guard lock(m_mutex);
    return m_loopEnded;
}

bool GstMainLoopThread::stopForExit(std::chrono::milliseconds bound)
{
    // On the loop thread the wait below could never be met, since the quit task needs this thread.
    if (!m_available || isLoopThread())
        return false;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool asked = false;
    {
        std::lock_guard lock(m_mutex);
        // Only the first call queues the quit; later calls only wait.
        asked = !std::exchange(m_exiting, true);
    }
    // Queued behind every close asked for so far, which therefore runs
    // first; a pipeline nobody closed is stopped here. Nothing after it runs.
    if (asked)
        invoke([this] {
            std::vector<std::function<void()>> stops;
            {
                std::lock_guard lock(m_mutex);
                // Copied under the lock and called outside it, because a stop may end in
                // pipelineStopped, which takes m_mutex.
                for (const auto& [id, stop] : m_pipelines)
                    stops.push_back(stop);
            }
            for (const auto& stop : stops)
                stop();
            // Once the loop quits, run sets m_loopEnded; tasks queued later never run.
            g_main_loop_quit(static_cast<GMainLoop*>(m_loop));
        });
    std::unique_lock lock(m_mutex);
    // Both conditions must hold; a stop that ran without removing its entry keeps this waiting
    // until the deadline.
    const bool stopped = m_changed.wait_until(lock, deadline, [this] { return m_loopEnded && m_pipelines.empty(); });
    const std::size_t running = m_pipelines.size();
    const bool loopEnded = m_loopEnded;
    lock.unlock();
    // Uses the same deadline, so the whole exit waits at most `bound`.
    const std::size_t releasesLeft = waitForClockThreadReleases(deadline);
    if (stopped && releasesLeft == 0)
        return true;
    Log::write("media: the exit stopped waiting for the media after " + std::to_string(bound.count()) + " ms: "
        + std::to_string(running) + " pipeline(s) not stopped, the media loop " + (loopEnded ? "ended" : "still busy")
        + ", " + std::to_string(releasesLeft) + " release(s) left on the clock thread; exiting regardless");
    return false;
}

bool GstMainLoopThread::isLoopThread() const
{
    // True only on the thread that owns the context, which is the loop thread while the loop runs.
    return m_context && g_main_context_is_owner(static_cast<GMainContext*>(m_context));
}

void GstMainLoopThread::invoke(std::function<void()> task)
{
    if (!m_context)
        return;
    auto* held = new std::function<void()>(std::move(task));
    handingOver(held);
    // Called at once when already on the loop thread; otherwise queued on the context at default
    // priority, in the order asked.
    g_main_context_invoke_full(static_cast<GMainContext*>(m_context), G_PRIORITY_DEFAULT, runTaskOnce, held,
        deleteFunction<std::function<void()>>);
}

std::uint32_t GstMainLoopThread::addRepeating(std::uint32_t intervalMillis, std::function<bool()> tick)
{
    if (!m_context)
        return 0;
    GSource* source = g_timeout_source_new(intervalMillis);
    auto* held = new std::function<bool()>(std::move(tick));
    handingOver(held);
    g_source_set_callback(source, runTick, held, deleteFunction<std::function<bool()>>);
    // The id is what removeSource takes; the attached context keeps the source alive after this
    // reference is dropped.
    std::uint32_t id = g_source_attach(source, static_cast<GMainContext*>(m_context));
    g_source_unref(source);
    return id;
}

std::uint32_t GstMainLoopThread::addDelayed(std::uint32_t delayMillis, std::function<void()> task)
{
    if (!m_context)
        return 0;
    GSource* source = g_timeout_source_new(delayMillis);
    auto* held = new std::function<void()>(std::move(task));
    handingOver(held);
    g_source_set_callback(source, runTaskOnce, held, deleteFunction<std::function<void()>>);
    std::uint32_t id = g_source_attach(source, static_cast<GMainContext*>(m_context));
    g_source_unref(source);
    return id;
}

void GstMainLoopThread::removeSource(std::uint32_t id)
{
    if (!m_context || id == 0)
        return;
    // Looked up and destroyed on the loop thread, so a source is never
    // destroyed while its callback runs.
    invoke([this, id] {
        // A source that already ended or was removed is not found, and nothing happens.
        if (GSource* source = g_main_context_find_source_by_id(static_cast<GMainContext*>(m_context), id))
            g_source_destroy(source);
    });
}

} // namespace platform
