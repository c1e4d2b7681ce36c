#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lessonservice {

// Keeps a private file up to date from a thread of its own, so that no
// caller waits on the disk: each call of write() hands over how to render
// the latest state (a snapshot taken by the caller), and the writer renders
// and replaces the file with whichever was handed over last. Writes that
// come faster than the disk takes them are coalesced into one. The
// destructor writes what is still pending.
class CoalescedFileWriter {
public:
    using Render = std::function<std::string()>;

    explicit CoalescedFileWriter(std::filesystem::path path);
    ~CoalescedFileWriter();
    CoalescedFileWriter(const CoalescedFileWriter&) = delete;
    CoalescedFileWriter& operator=(const CoalescedFileWriter&) = delete;

    void write(Render render);
    // Waits until everything handed over so far is on disk.
    void flush();
    // Files replaced so far.
    int written() const;

private:
    void run();

    std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Render> m_pending;
    bool m_writing { false };
    bool m_stopping { false };
    int m_written { 0 };
    std::thread m_thread;
};

} // namespace lessonservice
