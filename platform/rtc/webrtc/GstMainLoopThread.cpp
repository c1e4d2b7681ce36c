#include "platform/rtc/webrtc/GstMainLoopThread.h"

#include "platform/foundation/HandOver.h"

#include <glib.h>
#include <gst/gst.h>

#include <memory>
#include <thread>

namespace platform {

namespace {

// The functions are made on the asking thread and run and released on the
// loop thread; the loop's context orders that.
gboolean runTaskOnce(gpointer data)
{
    handedOver(data);
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

gboolean runTick(gpointer data)
{
    handedOver(data);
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
    std::thread([this] { run(); }).detach();
}

void GstMainLoopThread::run()
{
    auto* context = static_cast<GMainContext*>(m_context);
    g_main_context_push_thread_default(context);
    g_main_loop_run(static_cast<GMainLoop*>(m_loop));
}

bool GstMainLoopThread::isLoopThread() const
{
    return m_context && g_main_context_is_owner(static_cast<GMainContext*>(m_context));
}

void GstMainLoopThread::invoke(std::function<void()> task)
{
    if (!m_context)
        return;
    auto* held = new std::function<void()>(std::move(task));
    handingOver(held);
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
        if (GSource* source = g_main_context_find_source_by_id(static_cast<GMainContext*>(m_context), id))
            g_source_destroy(source);
    });
}

} // namespace platform
