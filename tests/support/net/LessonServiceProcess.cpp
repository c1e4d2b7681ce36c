/*
 * Runs the lesson service program as a child process on a loopback port picked once in the
 * constructor, and judges a start by the program's own log. start() appends to the log file and
 * waits for the line announcing that port. endedWithin lets a test wait for the process to end
 * after kill() or signal() and read its wait status.
 */
#include "tests/support/net/LessonServiceProcess.h"

#include "tests/support/net/LoopbackPort.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>

namespace testsupport {

namespace {

constexpr auto kStartBound = std::chrono::seconds(30);

} // namespace

LessonServiceProcess::LessonServiceProcess(
    std::filesystem::path program, std::vector<std::string> arguments, std::filesystem::path log)
    : m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_log(std::move(log))
    , m_port(freeLoopbackPort())
{
}

LessonServiceProcess::~LessonServiceProcess() { m_process.stop(); }

bool LessonServiceProcess::start()
{
    m_error.clear();
    // Only what this start writes tells whether it listens.
    std::size_t logBefore = log().size();
    ChildProcess::Setup setup;
    setup.arguments = { m_program.string(), "--port", std::to_string(m_port) };
    setup.arguments.insert(setup.arguments.end(), m_arguments.begin(), m_arguments.end());
    setup.log = m_log;
    if (!m_process.start(setup)) {
        m_error = "cannot start " + m_program.string();
        return false;
    }
    // For port 41234 the line looked for is "lesson-service: port 41234". It is searched from
    // logBefore, so an earlier start's line with the same port cannot match.
    std::string listening = "lesson-service: port " + std::to_string(m_port);
    auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (std::chrono::steady_clock::now() < deadline) {
        auto written = log();
        if (written.find(listening, logBefore) != std::string::npos)
            return true;
        if (m_process.hasEnded()) {
            m_error = "the lesson service ended at start:\n" + written.substr(logBefore);
            return false;
        }
        // Polls every 5 ms, rereading the whole log each time, until the line shows, the process
        // ends or the 30 s bound passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_error = "the lesson service did not say it listens within 30 seconds:\n" + log().substr(logBefore);
    return false;
}

void LessonServiceProcess::kill() { m_process.kill(); }

std::optional<int> LessonServiceProcess::endedWithin(std::chrono::milliseconds within)
{
    auto deadline = std::chrono::steady_clock::now() + within;
    while (m_process.isRunning()) {
        // Looked at without collecting it, so that its status stays to be read.
        siginfo_t info {};
        // With WNOHANG, si_pid stays 0 while the child runs. WNOWAIT leaves an ended child
        // unreaped, so waitForExit can collect it and return its status.
        if (::waitid(P_PID, static_cast<id_t>(m_process.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
            return m_process.waitForExit();
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

std::string LessonServiceProcess::baseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/api/"; }

std::string LessonServiceProcess::log() const
{
    std::ifstream file(m_log, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace testsupport
