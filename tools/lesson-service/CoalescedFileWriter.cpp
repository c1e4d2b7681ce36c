/*
 * A single background thread running run() waits on m_changed for a pending render, takes it out
 * under m_mutex, and renders and replaces the file with the lock released, so write() only fills
 * the pending slot and returns. flush() waits on the same condition variable until nothing is
 * pending or being written, and the destructor sets m_stopping and joins.
 */
#include "tools/lesson-service/CoalescedFileWriter.h"

#include "tools/lesson-service/PrivateFile.h"

#include <cstdio>

namespace lessonservice {

// m_thread is declared last, so the thread starts only after the mutex, condition variable and
// flags it reads exist.
CoalescedFileWriter::CoalescedFileWriter(std::filesystem::path path)
    : m_path(std::move(path))
    , m_thread([this] { run(); })
{
}

CoalescedFileWriter::~CoalescedFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CoalescedFileWriter::write(Render render)
{
    {
        std::lock_guard lock(m_mutex);
        // Overwrites any render the thread has not taken yet; that overwrite is the coalescing.
        m_pending = std::move(render);
    }
    m_changed.notify_all();
}

void CoalescedFileWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_writing; });
}

int CoalescedFileWriter::written() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

void CoalescedFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_pending || m_stopping; });
        // Reached only once stopping with nothing pending, so a render handed over before
        // destruction is still written.
        if (!m_pending)
            return;
        Render render = std::move(*m_pending);
        m_pending.reset();
        m_writing = true;
        lock.unlock();
        std::string error;
        if (!replacePrivateFile(m_path, render(), error))
            std::fprintf(stderr, "lesson-service: %s is not saved: %s\n", m_path.c_str(), error.c_str());
        lock.lock();
        m_writing = false;
        ++m_written;
        m_changed.notify_all();
    }
}

} // namespace lessonservice
