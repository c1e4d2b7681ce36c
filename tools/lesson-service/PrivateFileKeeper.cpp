#include "tools/lesson-service/PrivateFileKeeper.h"

#include "tools/lesson-service/PrivateFile.h"
#include "tools/lesson-service/ResourceShortage.h"

#include <cstdio>

namespace lessonservice {

PrivateFileKeeper::PrivateFileKeeper(std::filesystem::path file, std::function<std::string()> snapshot)
    : m_file(std::move(file))
    , m_snapshot(std::move(snapshot))
    , m_thread([this] { run(); })
{
}

PrivateFileKeeper::~PrivateFileKeeper()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changedOrStopping.notify_all();
    m_thread.join();
}

std::uint64_t PrivateFileKeeper::changed()
{
    std::uint64_t number;
    {
        std::lock_guard lock(m_mutex);
        number = ++m_changes;
    }
    m_changedOrStopping.notify_one();
    return number;
}

bool PrivateFileKeeper::waitUntilKept(std::uint64_t number)
{
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [&] { return m_writtenUpTo >= number; });
    return m_keptUpTo >= number;
}

bool PrivateFileKeeper::waitUntilAllKept()
{
    std::uint64_t number;
    {
        std::lock_guard lock(m_mutex);
        number = m_changes;
    }
    return waitUntilKept(number);
}

std::uint64_t PrivateFileKeeper::writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

void PrivateFileKeeper::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changedOrStopping.wait(lock, [&] { return m_stopping || m_changes > m_writtenUpTo; });
        if (m_changes == m_writtenUpTo)
            return; // stopping, with nothing pending
        // Every change up to here was made before its number was taken, so
        // the snapshot taken after this holds them all.
        auto upTo = m_changes;
        lock.unlock();
        std::string error;
        bool kept = false;
        // Memory running short fails this write, not the service.
        bool shortOfMemory = ranShortOfResources([&] { kept = replacePrivateFile(m_file, m_snapshot(), error); });
        if (!kept)
            std::fprintf(stderr, "lesson-service: %s is not kept: %s\n", m_file.c_str(),
                shortOfMemory ? "memory ran short" : error.c_str());
        lock.lock();
        m_writtenUpTo = upTo;
        if (kept)
            m_keptUpTo = upTo;
        ++m_writes;
        m_written.notify_all();
    }
}

} // namespace lessonservice
