/*
 * Keeps a process-wide stack of exit waits behind one mutex: add pushes from any thread, and
 * runAll pops and runs them latest first until the stack is empty, so runAllBeforeExit can drain
 * them and then log how the program ends.
 */
#include "platform/foundation/ExitWaits.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/StopSignals.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Waits {
    std::mutex mutex;
    std::vector<std::function<void()>> pending;
};

Waits& waits()
{
    // Never destroyed: a library thread may add its wait while the process exits.
    static auto* all = new Waits;
    return *all;
}

} // namespace

void ExitWaits::add(std::function<void()> wait)
{
    auto& all = waits();
    std::lock_guard lock(all.mutex);
    all.pending.push_back(std::move(wait));
}

void ExitWaits::runAll()
{
    auto& all = waits();
    for (;;) {
        std::function<void()> wait;
        {
            std::lock_guard lock(all.mutex);
            if (all.pending.empty())
                return;
            // Taken out under the lock but run outside it, so a wait that adds another wait does
            // not deadlock; the new one is run by this same loop.
            wait = std::move(all.pending.back());
            all.pending.pop_back();
        }
        wait();
    }
}

void ExitWaits::runAllBeforeExit(int exitStatus)
{
    runAll();
    if (auto signal = StopSignals::endingSignal())
        Log::write(std::string("exit: the exit waits are done; the program ends by ") + StopSignals::name(*signal));
    else
        Log::write("exit: the exit waits are done; the program ends with status " + std::to_string(exitStatus));
}

} // namespace platform
