#pragma once

#include <functional>

namespace platform {

// What the process's exit waits for before its exit handlers run: work that
// the libraries' own threads still do for it (media pipelines stopping).
// Exit handlers (the TLS library's among them) free what such a thread may
// still touch, and the order in which libraries register theirs is theirs,
// so the program's own exit paths run these waits first, on the main
// thread. Each wait bounds itself and says so when it gives up.
class ExitWaits {
public:
    // Adds a wait; any thread.
    static void add(std::function<void()> wait);
    // Runs every wait added so far, the latest first, each once.
    static void runAll();
    // The program's own end: runs every wait, then says in the log how the
    // program ends: with `exitStatus`, or by the stop signal it ends by
    // (StopSignals::endProgramBy()).
    static void runAllBeforeExit(int exitStatus);
};

} // namespace platform
