/*
 * Runs a participant program as a child with a pipe on its standard input and another on its
 * standard output, so a test writes command lines and reads answer lines; its error output goes to
 * a log file named after the program in `folder`. When a pipe or the start fails, both descriptors
 * stay at -1 and every later call reports nothing. Output is buffered, so one read may bring in
 * several lines that later calls return in turn.
 */
#include "tests/support/process/ParticipantProcess.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace testsupport {

ParticipantProcess::ParticipantProcess(
    const std::filesystem::path& program, const std::vector<std::string>& arguments, const std::filesystem::path& folder)
    : m_log(folder / (program.filename().string() + ".log"))
{
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps these ends out of any other program this process starts.
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    ChildProcess::Setup setup;
    setup.arguments = { program.string() };
    setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
    setup.input = toChild[0];
    setup.output = fromChild[1];
    setup.log = m_log;
    bool started = m_process.start(setup);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (!started) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return;
    }
    m_input = toChild[1];
    m_output = fromChild[0];
}

ParticipantProcess::~ParticipantProcess()
{
    if (m_input >= 0)
        ::close(m_input);
    // Its end of input asks it to quit; one that does not is stopped.
    if (!m_process.hasEnded(std::chrono::seconds(1)))
        m_process.kill();
    if (m_output >= 0)
        ::close(m_output);
}

std::optional<std::string> ParticipantProcess::readLine(double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        // A line already buffered by an earlier read is returned before any new wait.
        if (auto end = m_buffer.find('\n'); end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (m_output < 0 || left.count() <= 0)
            return std::nullopt;
        pollfd ready { m_output, POLLIN, 0 };
        // A timeout or an interrupted poll goes back round, where the deadline check ends the
        // wait.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[512];
        ssize_t got = ::read(m_output, chunk, sizeof chunk);
        // A read of 0 means every writer has closed the pipe, so the child has ended or closed its
        // output.
        if (got <= 0)
            return std::nullopt;
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

bool ParticipantProcess::send(const std::string& line)
{
    std::string sent = line + "\n";
    return m_input >= 0 && ::write(m_input, sent.data(), sent.size()) == static_cast<ssize_t>(sent.size());
}

std::string ParticipantProcess::command(const std::string& line, double seconds)
{
    if (!send(line))
        return "(no answer)";
    return readLine(seconds).value_or("(no answer)");
}

std::string ParticipantProcess::logTail() const
{
    std::ifstream in(m_log);
    std::stringstream text;
    text << in.rdbuf();
    auto all = text.str();
    // Keeps only the last 4000 characters, so a failing test's message stays short.
    return all.size() > 4000 ? all.substr(all.size() - 4000) : all;
}

std::string ParticipantProcess::logLinesWith(const std::string& text) const
{
    std::ifstream in(m_log);
    std::string found;
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos)
            found += line + "\n";
    return found;
}

} // namespace testsupport
