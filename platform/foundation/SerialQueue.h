#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// Runs its tasks one at a time, in the order they were given, on the
// general workers. A queue lives as long as its caller or a task of it
// still needs it, so a caller may make one for a single piece of work and
// let it go at once.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    static std::shared_ptr<SerialQueue> create(std::string label);

    const std::string& label() const { return m_label; }
    void async(std::function<void()> task);

private:
    explicit SerialQueue(std::string label);
    void drain();

    std::string m_label;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_draining { false };
};

} // namespace platform
