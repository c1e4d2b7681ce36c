#pragma once

#include <functional>
#include <string>

namespace platform {

// Process-wide objects (the account store, the managers, the palette ...)
// register how to return to their first state, so that every test case can
// start from a fresh process state through one call.
class ProcessState {
public:
    static void registerReset(const std::string& name, std::function<void()> reset);
    // Runs every registered reset, then resets the run loop, the
    // notification centre and the log sink.
    static void resetAllForTesting();
};

} // namespace platform
