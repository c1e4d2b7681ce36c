#pragma once

#include "tests/support/process/ChildProcess.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A lesson participant in a process of its own (the lesson-participant
// program), driven through its standard input: each command is answered with
// one line. Its log goes to a file in `folder`; the destructor ends it.
class ParticipantProcess {
public:
    ParticipantProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
        const std::filesystem::path& folder);
    ~ParticipantProcess();
    ParticipantProcess(const ParticipantProcess&) = delete;
    ParticipantProcess& operator=(const ParticipantProcess&) = delete;

    // The next line it prints, waiting at most `seconds`; nothing when it
    // printed none in time or ended.
    std::optional<std::string> readLine(double seconds);
    // Sends one command and returns its answer ("ok", "error: ..."), or
    // "(no answer)" when none came in time.
    std::string command(const std::string& line, double seconds = 20);
    // Sends one command without waiting for its answer (read it with
    // readLine), so that several participants can obey at once.
    bool send(const std::string& line);
    // Its process id, for reading its load; -1 when it could not start.
    pid_t pid() const { return m_process.pid(); }
    // Sends a signal to it while it is this test's child (nothing once it
    // has been collected, when its id may name another program).
    void signal(int number) const { m_process.signal(number); }
    // The end of its log, for a failing test's message.
    std::string logTail() const;
    // Every line of its log that holds `text`.
    std::string logLinesWith(const std::string& text) const;

private:
    ChildProcess m_process;
    int m_input { -1 };
    int m_output { -1 };
    std::string m_buffer;
    std::filesystem::path m_log;
};

} // namespace testsupport
