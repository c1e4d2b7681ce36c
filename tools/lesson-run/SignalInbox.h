#pragma once

#include <optional>

namespace lessonrun {

// The run's signals, taken synchronously: SIGINT, SIGTERM, SIGHUP and SIGCHLD
// are blocked and read from a descriptor that the event loop waits on, so no
// work ever happens inside a handler. Their actions are set back to the
// defaults first: a run started in the background of a script, where the
// shell had Ctrl-C ignored, takes it back. SIGPIPE is ignored (a reader of
// the run's output that went away makes a write fail, not the run end) and
// SIGTTOU blocked, so that the run may take its terminal back from a step it
// had given it to.
class SignalInbox {
public:
    SignalInbox();
    ~SignalInbox();
    SignalInbox(const SignalInbox&) = delete;
    SignalInbox& operator=(const SignalInbox&) = delete;

    int descriptor() const { return m_descriptor; }
    // The next signal that came, if any; never blocks.
    std::optional<int> take();

private:
    int m_descriptor { -1 };
};

// What a child does between fork and exec: every action back to its default
// and nothing blocked, as a program started from a shell expects.
void resetSignalsForExec();

} // namespace lessonrun
