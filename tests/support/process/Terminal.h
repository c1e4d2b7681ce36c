#pragma once

#include "tests/support/process/KnownProcess.h"

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

// An interactive shell in a terminal of its own, driven by keystrokes as a
// person drives one in a terminal window. The shell leads its own session
// with the terminal as its controlling one, so it does job control, and
// Ctrl-C and the window's closing reach processes the way the kernel and
// the shell deliver them (the foreground group; the session leader, which
// passes SIGHUP on to its jobs), not the way a test's own kill() would.
class Terminal {
public:
    // The prompt the shell shows whenever it waits for a command.
    static constexpr std::string_view kPrompt = "[terminal]$ ";

    struct Setup {
        // "NAME=value" each; this process's own environment when none. The
        // prompt, the history file (none, so that nothing reaches the
        // user's) and the key bindings (readline's own) are this class's.
        std::optional<std::vector<std::string>> environment;
        // The shell's working folder; this process's when empty.
        std::filesystem::path workingDirectory;
        // Wide enough that a long command line does not wrap.
        unsigned short rows { 50 };
        unsigned short columns { 200 };
    };

    // Starts the shell and waits (bounded) for its first prompt.
    explicit Terminal(const Setup& setup);
    // Hangs up when not yet, gives the shell a moment to end, then ends
    // outright whatever is left of its session, and collects the shell.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // The shell started and showed its prompt.
    bool isReady() const { return m_ready; }
    pid_t shellPid() const { return m_shell; }
    // The process group the terminal sends Ctrl-C to (the shell's own while
    // it waits at the prompt); nothing once hung up.
    std::optional<pid_t> foregroundGroup() const;

    // The processes of the shell's session now, the shell among them while
    // it runs: its jobs, and what they started (a program that made a
    // session of its own has left it).
    std::vector<KnownProcess> sessionProcesses() const;

    // Types `keys` ("sleep 600\n"); false once hung up or when the terminal
    // takes no more.
    bool type(std::string_view keys);
    // Types Ctrl-C.
    bool interrupt() { return type("\x03"); }
    // Closes the terminal, as a person closes its window.
    void hangUp();
    bool isHungUp() const { return m_master < 0; }

    // All that the terminal has shown so far (with its carriage returns and
    // the line editor's escape sequences).
    std::string output() const;
    std::size_t outputLength() const;
    // Waits until the output holds `text` starting at `from` or later; false
    // when the shell ended, the terminal closed, or `seconds` passed first.
    // The bound only keeps a broken test from hanging.
    bool waitFor(std::string_view text, double seconds = 30, std::size_t from = 0);
    // Waits (bounded) for the shell to end. It is not collected till the
    // object goes, so that its id, and so its session's, stays its own.
    bool waitForShellEnd(double seconds = 30) const;

private:
    bool start(const Setup& setup);
    void readUntilClosed();
    // Reads what is there now; false once the terminal's other side has
    // closed for good.
    bool readAvailable();
    void stopReading();
    void endSession();

    pid_t m_shell { -1 };
    // Readable once the shell has ended.
    int m_shellDescriptor { -1 };
    int m_master { -1 };
    // Wakes the reader to stop.
    int m_stopReader { -1 };
    bool m_ready { false };
    std::thread m_reader;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_output;
    bool m_shellEnded { false };
    bool m_closed { false };
};

} // namespace testsupport
