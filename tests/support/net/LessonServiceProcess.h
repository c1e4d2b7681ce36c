#pragma once

#include "tests/support/process/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The lesson service as the program the run command starts
// (tools/lesson-service), on a loopback port of its own, with its output in
// a log file: started, ended outright (SIGKILL) at any moment, and started
// again with the same command and files, on the same port, as an operator
// would after a crash.
class LessonServiceProcess {
public:
    // `arguments`: the program's options other than --port; `log`: the file
    // that takes its output (appended to at each start).
    LessonServiceProcess(std::filesystem::path program, std::vector<std::string> arguments, std::filesystem::path log);
    ~LessonServiceProcess();
    LessonServiceProcess(const LessonServiceProcess&) = delete;
    LessonServiceProcess& operator=(const LessonServiceProcess&) = delete;

    // Starts it and waits (bounded) until it says it listens. False, with
    // error() saying why, when it ends or stays silent.
    bool start();
    // Ends it at once, whatever it is doing (kill -9).
    void kill();
    // Sends it `number` (SIGTERM, SIGINT: a stop).
    void signal(int number) const { m_process.signal(number); }
    // Its wait status once it has ended (it is then collected), waiting at
    // most `within`; nothing while it goes on.
    std::optional<int> endedWithin(std::chrono::milliseconds within);
    bool isRunning() const { return m_process.isRunning(); }

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>/api/"
    std::string baseUrl() const;
    const std::string& error() const { return m_error; }
    // Everything it wrote, over all its starts.
    std::string log() const;

private:
    std::filesystem::path m_program;
    std::vector<std::string> m_arguments;
    std::filesystem::path m_log;
    int m_port { 0 };
    ChildProcess m_process;
    std::string m_error;
};

} // namespace testsupport
