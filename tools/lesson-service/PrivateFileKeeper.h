#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lessonservice {

// Keeps a private file (replacePrivateFile) up to date with state that
// changes while requests are answered, without any request writing it: a
// change is only marked (changed(), cheap enough to call under the caller's
// own lock), and one thread of the keeper's own takes a snapshot and replaces
// the file, holding no lock that a request needs. Changes marked while it
// writes make one more write, so a burst of them costs two writes, not one
// each. A caller that must not answer before its change is on disk waits for
// it after letting go of its locks (waitUntilKept), and learns whether it was
// kept: a write that fails (a full disk, its folder gone) says so on stderr
// (a run of failures in a few lines, however many requests meet it), and
// the next change tries again. What is still pending is written when
// the keeper ends.
class PrivateFileKeeper {
public:
    // `snapshot` gives the file's whole text; it is called on the keeper's
    // thread and takes whatever lock the state needs.
    PrivateFileKeeper(std::filesystem::path file, std::function<std::string()> snapshot);
    ~PrivateFileKeeper();
    PrivateFileKeeper(const PrivateFileKeeper&) = delete;
    PrivateFileKeeper& operator=(const PrivateFileKeeper&) = delete;

    // Marks the state changed; the change's number, for waitUntilKept().
    std::uint64_t changed();
    // Returns once a write that includes change `number` has ended: true when
    // the file holds it, false when that write failed (reported on stderr)
    // and no later one has kept it since.
    bool waitUntilKept(std::uint64_t number);
    // The same for every change marked so far.
    bool waitUntilAllKept();
    // Writes done so far (each one a snapshot of however many changes).
    std::uint64_t writes() const;

private:
    void run();
    // Says on stderr that a write failed, or that one succeeded after some
    // that failed; called on the keeper's thread alone.
    void reportWrite(bool kept, const std::string& error);

    static constexpr std::chrono::seconds kFailureReportInterval { 60 };

    std::filesystem::path m_file;
    std::function<std::string()> m_snapshot;
    mutable std::mutex m_mutex;
    std::condition_variable m_changedOrStopping;
    std::condition_variable m_written;
    std::uint64_t m_changes { 0 };
    // Changes up to here were in a write that ended, and in one that succeeded.
    std::uint64_t m_writtenUpTo { 0 };
    std::uint64_t m_keptUpTo { 0 };
    std::uint64_t m_writes { 0 };
    bool m_stopping { false };
    // The keeper thread's own: the run of failed writes it reports.
    std::uint64_t m_failedInARow { 0 };
    std::uint64_t m_failuresUnsaid { 0 };
    std::string m_lastErrorSaid;
    std::chrono::steady_clock::time_point m_lastSaid;
    std::thread m_thread; // last: it starts once everything above is set
};

} // namespace lessonservice
