#include "tools/lesson-run/LessonRun.h"

#include "tools/lesson-run/PortProbe.h"
#include "tools/lesson-run/Say.h"

#include <csignal>
#include <ctime>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace lessonrun {

namespace {

// A headless client ends with this status when another program of its
// login holds the lesson now and it left it (the client's own
// kPutOutByOwnLoginStatus).
constexpr int kClientPutOutStatus = 3;
constexpr auto kServiceReadyWithin = std::chrono::seconds(30);
constexpr auto kPortWithin = std::chrono::seconds(15);

std::string lastLinesOf(const std::filesystem::path& file, std::size_t count)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (lines.size() > count)
            lines.erase(lines.begin());
    }
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// The lesson's close time the client left, seconds since the epoch; nothing
// when there is none, or it is not a plain number.
std::optional<long long> closesAtIn(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty() || line.size() > 12 || line.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(line);
}

std::string describeStop(int signal)
{
    switch (signal) {
    case SIGINT:
        return "run: stopped by Ctrl-C";
    case SIGHUP:
        return "run: stopped: the terminal closed";
    }
    return "run: stopped by " + signalName(signal);
}

std::string clockTimeOf(long long secondsSinceEpoch)
{
    std::time_t when = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local {};
    char text[16];
    if (!::localtime_r(&when, &local) || std::strftime(text, sizeof text, "%H:%M", &local) == 0)
        return std::to_string(secondsSinceEpoch) + " s past the epoch";
    return text;
}

} // namespace

LessonRun::LessonRun(LessonRunSettings settings)
    : m_settings(std::move(settings))
{
    if (m_settings.lockDescriptor >= 0)
        ::fcntl(m_settings.lockDescriptor, F_SETFD, FD_CLOEXEC);
    m_loop.setSuspension({ [this](int signal) { stopStepWithTheRun(signal); }, [this] { continueStepWithTheRun(); } });
}

LessonRun::~LessonRun() = default;

int LessonRun::run()
{
    if (m_settings.setsUpAndBuilds && (!step("set-up", { "scripts/setup.sh" }, true) || !step("build", { "scripts/build-client.sh" })))
        return end(1);
    if (!step("servers' configuration",
            { "scripts/configure-lesson-servers.sh", m_settings.state.string(), m_settings.host, std::to_string(m_settings.servicePort),
                std::to_string(m_settings.brokerPort), std::to_string(m_settings.sfuPort), std::to_string(m_settings.sfuAdminPort) }))
        return end(1);
    if (!startService())
        return end(1);
    if (!startServer(m_broker, "broker", "broker") || !waitForPort(*m_broker, "broker", m_settings.host, m_settings.brokerPort)
        || !startServer(m_mediaServer, "sfu", "sfu") || !waitForPort(*m_mediaServer, "sfu", m_settings.host, m_settings.sfuPort)
        || !waitForPort(*m_mediaServer, "sfu", "127.0.0.1", m_settings.sfuAdminPort)) {
        if (!m_loop.stopSignal())
            say("run: the lesson's servers did not start (see above); the client is not started");
        return end(1);
    }
    tell("run: message broker on " + m_settings.host + ":" + std::to_string(m_settings.brokerPort) + ", media server on "
        + m_settings.host + ":" + std::to_string(m_settings.sfuPort) + " (logs in " + m_settings.state.string() + ")");

    ChildSetup client;
    client.arguments = m_settings.client;
    // The client is in the run's own group: Ctrl-C in the terminal reaches
    // it as it reaches the run, and it quits on it as on Quit, then ends by
    // it as the run does; what it opens for the person (a browser) is not
    // signalled by the run's stop. A program driving clients of its own
    // leads a group, which the stop signals whole.
    client.ownGroup = m_settings.clientLeadsItsGroup;
    if (m_settings.clientLeadsItsGroup)
        client.environment.push_back("LESSON_SERVICE_API=http://" + m_settings.host + ":" + std::to_string(m_settings.servicePort) + "/api/");
    client.parentDeathSignal = SIGTERM;
    std::string error;
    m_client = Child::start(client, error);
    if (!m_client) {
        say("run: " + error);
        return end(1);
    }
    if (m_loop.runUntil([&] { return m_client->hasEnded(); }) != EventLoop::Outcome::done)
        return end(0);
    auto status = *m_client->exitStatus();
    m_client->collect();
    return afterClientEnded(status);
}

bool LessonRun::step(const std::string& name, const std::vector<std::string>& arguments, bool takesTerminal)
{
    ChildSetup setup;
    setup.arguments = arguments;
    setup.readsRunsInput = takesTerminal;
    setup.takesTerminal = takesTerminal;
    setup.parentDeathSignal = SIGTERM;
    std::string error;
    m_step = Child::start(setup, error);
    if (!m_step) {
        say("run: the " + name + " did not start: " + error);
        return false;
    }
    m_stepName = name;
    // Only a step that may hold the terminal can be stopped by it.
    const int stopWatch = takesTerminal ? m_loop.addTurnCheck([this] { stopTheRunWhereItsStepStopped(); }) : 0;
    auto outcome = m_loop.runUntil([&] { return m_step->hasEnded(); });
    if (stopWatch != 0)
        m_loop.removeTurnCheck(stopWatch);
    if (outcome != EventLoop::Outcome::done)
        return false;
    const bool hadTerminal = m_step->hasTerminal();
    // What it started in its group (a build's tools) has the stop's
    // deadline to end after it, and is ended then: nothing of a step runs
    // beside the next one.
    if (m_loop.runUntil([&] { return m_step->hasEndedWhole(); }, Clock::now() + m_settings.stopDeadline.length())
        == EventLoop::Outcome::stopped)
        return false;
    auto status = *m_step->exitStatus();
    stopChildren(m_loop, { { name, &*m_step } }, m_settings.stopDeadline);
    m_step.reset();
    if (status == ExitStatus::killedBy(SIGINT) && hadTerminal) {
        // Ctrl-C went to the step alone, which had the terminal: it is
        // passed on to the run's own group, where the terminal would have
        // sent it (a script that runs the run stops at it too).
        ::kill(0, SIGINT);
        m_loop.noteStopSignal(SIGINT);
        return false;
    }
    if (status.number != 0) {
        say("run: the " + name + " failed (" + status.describe() + "); the lesson's servers are not started");
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>> LessonRun::commandOf(const std::string& name)
{
    const auto file = m_settings.state / (name + ".command");
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');)
        arguments.push_back(argument);
    if (arguments.empty()) {
        say("run: the servers' configuration left no command in " + file.string() + "; the client is not started");
        return std::nullopt;
    }
    return arguments;
}

bool LessonRun::startService()
{
    auto command = commandOf("service");
    if (!command)
        return false;
    ServiceSupervisor::Settings settings;
    settings.name = "lesson service";
    settings.log = m_settings.state / "service.log";
    settings.readyPattern = "^lesson-service: port";
    settings.command = *command;
    settings.keptDescriptor = m_settings.lockDescriptor;
    settings.passesOnOutput = m_settings.passesOnServiceOutput;
    m_service = std::make_unique<ServiceSupervisor>(m_loop, settings);
    if (!m_service->start())
        return false;
    auto outcome = m_loop.runUntil([&] { return m_service->saidReady() || m_service->state() == ServiceSupervisor::State::gaveUp; },
        Clock::now() + kServiceReadyWithin);
    if (outcome == EventLoop::Outcome::stopped)
        return false;
    if (outcome == EventLoop::Outcome::timedOut) {
        say("run: the local lesson service did not report its port in time; the client is not started");
        return false;
    }
    if (!m_service->saidReady()) {
        say("run: the local lesson service did not start (see its message above); the client is not started");
        return false;
    }
    return true;
}

bool LessonRun::startServer(std::optional<Child>& server, const std::string& logName, const std::string& command)
{
    auto arguments = commandOf(command);
    if (!arguments)
        return false;
    const auto log = m_settings.state / (logName + ".log");
    int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output < 0) {
        say("run: cannot write " + log.string());
        return false;
    }
    ChildSetup setup;
    setup.arguments = *arguments;
    setup.output = output;
    setup.error = output;
    setup.keptDescriptor = m_settings.lockDescriptor;
    setup.parentDeathSignal = SIGTERM;
    std::string error;
    server = Child::start(setup, error);
    ::close(output);
    if (!server)
        say("run: " + error);
    return server.has_value();
}

bool LessonRun::waitForPort(Child& server, const std::string& logName, const std::string& host, int port)
{
    const auto log = m_settings.state / (logName + ".log");
    auto outcome = m_loop.runUntil([&] { return server.hasEnded() || acceptsConnections(host, port); }, Clock::now() + kPortWithin);
    if (outcome == EventLoop::Outcome::stopped)
        return false;
    if (outcome == EventLoop::Outcome::timedOut) {
        say("run: the " + logName + " did not answer on " + host + ":" + std::to_string(port) + " in time; its log: " + log.string());
        return false;
    }
    if (server.hasEnded()) {
        say("run: the " + logName + " stopped at start; the end of its log (" + log.string() + "):");
        passOn(STDERR_FILENO, lastLinesOf(log, 5));
        return false;
    }
    return true;
}

int LessonRun::afterClientEnded(const ExitStatus& status)
{
    const auto clientsEnd = [&] {
        say(status == ExitStatus::exited(0) ? "run: the client quit" : "run: the client ended (" + status.describe() + ")");
        return end(status.asShellStatus());
    };
    if (m_settings.lessonClosesAtFile.empty())
        return clientsEnd();
    const auto closesAt = closesAtIn(m_settings.lessonClosesAtFile);
    if (status != ExitStatus::exited(kClientPutOutStatus)) {
        // One that left the lesson's close time and then died of a signal
        // on its way out was put out all the same: the others' lesson goes on.
        if (!status.bySignal || !std::filesystem::exists(m_settings.lessonClosesAtFile))
            return clientsEnd();
        say("run: the client ended by signal " + std::to_string(status.number) + " after leaving the lesson to its login elsewhere");
    }
    std::string untilWhen = "Ctrl-C stops them";
    if (closesAt)
        untilWhen = "until the lesson closes at " + clockTimeOf(*closesAt) + ", or Ctrl-C stops them sooner";
    tell("run: this run's client left the lesson because its login joined it elsewhere; the lesson's servers stay up for the other "
         "participants: "
        + untilWhen);
    std::optional<Clock::time_point> closes;
    if (closesAt)
        closes = Clock::now() + std::chrono::seconds(*closesAt - static_cast<long long>(std::time(nullptr)));
    if (m_loop.runUntil([] { return false; }, closes) == EventLoop::Outcome::stopped)
        return end(0);
    tell("run: the lesson has closed; the run ends and its servers stop");
    return end(0);
}

void LessonRun::stopStepWithTheRun(int signal)
{
    // Also once the step itself has ended: what it left running has the
    // stop's deadline yet, and is the step's still.
    if (m_step)
        m_step->stopWithTheRun(signal);
}

void LessonRun::continueStepWithTheRun()
{
    if (m_step)
        m_step->continueAfterSuspension();
}

void LessonRun::stopTheRunWhereItsStepStopped()
{
    if (!m_step || !m_step->hasStoppedMember())
        return;
    // The shell brought the run to the foreground (fg) while it ran in the
    // background, its step stopped on a read of the terminal: that step now
    // gets the terminal, and reads on.
    if (m_step->takesTerminal() && runHasTerminal()) {
        m_step->continueAfterSuspension();
        return;
    }
    const bool stoppedAtTheTerminal = m_step->hasTerminal() && ::tcgetpgrp(STDIN_FILENO) == m_step->pid();
    // The run takes it before its next wait, so it stops once.
    ::kill(0, stoppedAtTheTerminal ? SIGTSTP : SIGTTIN);
}

int LessonRun::end(int status)
{
    if (auto stopSignal = m_loop.stopSignal()) {
        say(describeStop(*stopSignal));
        status = 128 + *stopSignal;
    }
    // Told first, the supervisor takes the lesson service's end for the
    // stop it is, not a crash to mend, from now on.
    std::optional<NamedChild> service;
    if (m_service)
        service = m_service->beginStop();
    // What the run waits on first: the client leaves the lesson while its
    // servers still answer. A step stopped by job control hears its
    // SIGTERM only once continued.
    if (m_step && m_step->hasStoppedMember()) {
        m_step->signal(SIGTERM);
        m_step->signal(SIGCONT);
    }
    if (m_step)
        stopChildren(m_loop, { { m_stepName, &*m_step } }, m_settings.stopDeadline);
    if (m_client)
        stopChildren(m_loop, { { "client", &*m_client } }, m_settings.stopDeadline);
    std::vector<NamedChild> servers;
    if (m_broker)
        servers.push_back({ "message broker", &*m_broker });
    if (m_mediaServer)
        servers.push_back({ "media server", &*m_mediaServer });
    if (service)
        servers.insert(servers.begin(), *service);
    stopChildren(m_loop, servers, m_settings.stopDeadline);
    if (m_service)
        m_service->finishStop();
    return status;
}

} // namespace lessonrun
