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

void PrivateFileKeeper::reportWrite(bool kept, const std::string& error)
{
    auto now = std::chrono::steady_clock::now();
    if (kept) {
        if (m_failedInARow > 0)
            std::fprintf(stderr, "lesson-service: %s is kept again, after %llu writes that failed\n", m_file.c_str(),
                static_cast<unsigned long long>(m_failedInARow));
        m_failedInARow = 0;
        m_failuresUnsaid = 0;
        return;
    }
    ++m_failedInARow;
    // Every request that changes the state makes a write, so a disk that
    // stays full would have each one add a line to the log on that disk: a
    // run of failures is said when it starts, when its reason changes, and
    // then once a minute with a count.
    bool sayIt = m_failedInARow == 1 || error != m_lastErrorSaid || now - m_lastSaid >= kFailureReportInterval;
    if (!sayIt) {
        ++m_failuresUnsaid;
        return;
    }
    if (m_failuresUnsaid > 0)
        std::fprintf(stderr, "lesson-service: %s is not kept: %s (and %llu more writes failed since the last line)\n",
            m_file.c_str(), error.c_str(), static_cast<unsigned long long>(m_failuresUnsaid));
    else
        std::fprintf(stderr, "lesson-service: %s is not kept: %s\n", m_file.c_str(), error.c_str());
    m_failuresUnsaid = 0;
    m_lastErrorSaid = error;
    m_lastSaid = now;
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
        reportWrite(kept, shortOfMemory ? "memory ran short" : error);
        lock.lock();
        m_writtenUpTo = upTo;
        if (kept)
            m_keptUpTo = upTo;
        ++m_writes;
        m_written.notify_all();
    }
}

} // namespace lessonservice
