#include "platform/foundation/ProcessState.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

// Whichever thread first uses a process-wide object registers its reset: the
// table is shared by all of them. Never destroyed, as a worker may still
// make an object while the process exits.
struct ResetTable {
    std::mutex mutex;
    std::map<std::string, std::function<void()>> resets;
};

ResetTable& table()
{
    static auto* made = new ResetTable;
    return *made;
}

} // namespace

void ProcessState::registerReset(const std::string& name, std::function<void()> reset)
{
    auto& shared = table();
    std::lock_guard lock(shared.mutex);
    shared.resets[name] = std::move(reset);
}

void ProcessState::resetAllForTesting()
{
    // Run from a copy, without the lock: a reset may first use another
    // object, which registers its own reset (for the next reset).
    std::map<std::string, std::function<void()>> resets;
    {
        auto& shared = table();
        std::lock_guard lock(shared.mutex);
        resets = shared.resets;
    }
    for (auto& [name, reset] : resets)
        reset();
    NotificationCenter::defaultCenter().resetForTesting();
    RunLoop::main().resetForTesting();
}

} // namespace platform
