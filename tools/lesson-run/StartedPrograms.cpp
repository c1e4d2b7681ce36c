#include "tools/lesson-run/StartedPrograms.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lessonrun {

namespace {

// Looks and signals in turn until a look finds no program not yet signalled;
// a bound, should programs start others faster than they are signalled.
constexpr int kMostLooks = 64;

// What /proc/PID/stat says of a program now: its state ('R', 'S', 'T'
// stopped, 'Z' ended), parent and process group; nothing once it is gone.
struct Stat {
    char state;
    pid_t parent;
    pid_t group;
};
std::optional<Stat> statOf(const std::string& pid)
{
    std::ifstream statFile("/proc/" + pid + "/stat");
    std::string stat;
    std::getline(statFile, stat);
    auto fields = stat.rfind(") ");
    if (fields == std::string::npos)
        return std::nullopt;
    std::istringstream rest(stat.substr(fields + 2));
    Stat read { '?', 0, 0 };
    rest >> read.state >> read.parent >> read.group;
    return rest ? std::optional(read) : std::nullopt;
}

// Whether the program a process descriptor holds has ended (collected or not).
bool hasEnded(int descriptor)
{
    pollfd ended { descriptor, POLLIN, 0 };
    return ::poll(&ended, 1, 0) != 0;
}

} // namespace

StartedPrograms::StartedPrograms(pid_t leader)
    : m_leader(leader)
{
}

StartedPrograms::~StartedPrograms() { release(); }

StartedPrograms::StartedPrograms(StartedPrograms&& other) noexcept
    : m_leader(std::exchange(other.m_leader, -1))
    , m_held(std::exchange(other.m_held, {}))
{
}

StartedPrograms& StartedPrograms::operator=(StartedPrograms&& other) noexcept
{
    if (this != &other) {
        release();
        m_leader = std::exchange(other.m_leader, -1);
        m_held = std::exchange(other.m_held, {});
    }
    return *this;
}

void StartedPrograms::release()
{
    for (const auto& held : m_held)
        ::close(held.descriptor);
    m_held.clear();
}

void StartedPrograms::signal(int number)
{
    if (m_leader <= 0)
        return;
    // Held first: once the group's signal has ended a parent, its children
    // are no longer to be found as its own.
    lookAgain();
    ::kill(-m_leader, number);
    signalOutsideTheGroup(number);
}

void StartedPrograms::stop(int number)
{
    if (m_leader <= 0)
        return;
    lookAgain();
    if (!groupHasStoppedMember())
        ::kill(-m_leader, number);
    signalOutsideTheGroup(SIGSTOP);
}

bool StartedPrograms::groupHasStoppedMember() const
{
    if (m_leader <= 0)
        return false;
    return std::ranges::any_of(everyProgram(), [&](const Seen& program) { return program.group == m_leader && program.state == 'T'; });
}

bool StartedPrograms::haveEndedButTheLeader()
{
    if (m_leader <= 0)
        return true;
    const auto seen = lookAgain();
    // The group too by what /proc shows: a member that could not be held
    // (no descriptor left) is the leader's all the same.
    const auto runsInTheGroup = [&](const Seen& program) { return program.group == m_leader && program.pid != m_leader && program.state != 'Z'; };
    return m_held.empty() && std::ranges::none_of(seen, runsInTheGroup);
}

void StartedPrograms::signalOutsideTheGroup(int number)
{
    // A program stopped or killed starts no more, but one may have started
    // another between the look and the signal: looked for again. Other
    // signals go once to each, as the group's does (a program's clean-up
    // after SIGTERM is left alone).
    const bool untilNoneIsNew = number == SIGSTOP || number == SIGKILL;
    std::vector<pid_t> signalled;
    for (int look = 0; look < kMostLooks; ++look) {
        lookAgain();
        bool signalledOne = false;
        for (const auto& held : m_held) {
            if (held.group == m_leader || std::ranges::find(signalled, held.pid) != signalled.end())
                continue;
            ::syscall(SYS_pidfd_send_signal, held.descriptor, number, nullptr, 0);
            signalled.push_back(held.pid);
            signalledOne = true;
        }
        if (!signalledOne || !untilNoneIsNew)
            return;
    }
}

std::vector<StartedPrograms::Seen> StartedPrograms::lookAgain()
{
    // An ended program has started its last, and takes no signal.
    std::erase_if(m_held, [](const Held& held) {
        if (!hasEnded(held.descriptor))
            return false;
        ::close(held.descriptor);
        return true;
    });
    const auto seen = everyProgram();
    for (auto& held : m_held)
        for (const auto& program : seen)
            if (program.pid == held.pid)
                held.group = program.group;
    // Parents before their children: each round holds the children of
    // those the one before held.
    for (bool heldOne = true; heldOne;) {
        heldOne = false;
        for (const auto& program : seen) {
            if (program.pid == m_leader || program.state == 'Z' || holds(program.pid))
                continue;
            if (program.group != m_leader && program.parent != m_leader && !holds(program.parent))
                continue;
            heldOne = tryToHold(program.pid) || heldOne;
        }
    }
    return seen;
}

std::vector<StartedPrograms::Seen> StartedPrograms::everyProgram()
{
    std::vector<Seen> seen;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (auto program = statOf(name))
            seen.push_back({ static_cast<pid_t>(std::stoi(name)), program->state, program->parent, program->group });
    }
    return seen;
}

bool StartedPrograms::tryToHold(pid_t pid)
{
    int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0)
        return false;
    // Read after the descriptor was taken, and the program still running
    // after the read: what was read is the held program's, and its parent
    // (the leader, whose id no other program can have, or a held program
    // still running) was its parent then.
    auto now = statOf(std::to_string(pid));
    const bool ours = now && !hasEnded(descriptor)
        && (now->group == m_leader || now->parent == m_leader || holdsRunning(now->parent));
    if (!ours) {
        ::close(descriptor);
        return false;
    }
    m_held.push_back({ pid, descriptor, now->group });
    return true;
}

bool StartedPrograms::holds(pid_t pid) const
{
    return std::ranges::any_of(m_held, [&](const Held& held) { return held.pid == pid; });
}

bool StartedPrograms::holdsRunning(pid_t pid) const
{
    return std::ranges::any_of(m_held, [&](const Held& held) { return held.pid == pid && !hasEnded(held.descriptor); });
}

} // namespace lessonrun
