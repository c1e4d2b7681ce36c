// The program that starts, watches and stops the processes of a lesson's run.
//
//   lesson-run run [OPTION...] -- CLIENT [ARGUMENT...]
//       --checkout DIR --state DIR --host HOST --service-port N --broker-port N
//       --sfu-port N --sfu-admin-port N --lock-fd N --lesson-closes-at-file FILE
//   lesson-run serve [OPTION...] -- COMMAND [ARGUMENT...]
//       the options of `run` but --lesson-closes-at-file
//   lesson-run supervise NAME LOG READY [--steady-seconds N] [--quick-ends N]
//       [--pause-ms N] -- COMMAND [ARGUMENT...]
//
// `run` is the run of scripts/run.sh; `serve` holds the lesson's servers
// (configured, not set up nor built) for COMMAND, a program that drives
// clients of its own, told the lesson service's address in
// LESSON_SERVICE_API, and ends with its status; `supervise` keeps one server going
// (as the run keeps its lesson service) until SIGTERM, SIGINT or SIGHUP:
// status 0 then, 1 when the server cannot start or kept ending at once.
// LESSON_STOP_SECONDS (default 5) is the time each program has between
// SIGTERM and SIGKILL when the run stops.
#include "tools/lesson-run/LessonRun.h"
#include "tools/lesson-run/Say.h"
#include "tools/lesson-run/ServiceSupervisor.h"
#include "tools/lesson-run/SignalInbox.h"

#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace lessonrun;

constexpr const char* kUsage = "usage: lesson-run run [OPTION...] -- CLIENT [ARGUMENT...]\n"
                               "       lesson-run serve [OPTION...] -- COMMAND [ARGUMENT...]\n"
                               "       lesson-run supervise NAME LOG READY [OPTION...] -- COMMAND [ARGUMENT...]\n";

// The options before "--" (each "--name value"), and what follows it.
struct Parsed {
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
    std::vector<std::string> command;
};

std::optional<Parsed> parse(int argc, char** argv, int from)
{
    Parsed parsed;
    for (int at = from; at < argc; ++at) {
        std::string argument = argv[at];
        if (argument == "--") {
            parsed.command.assign(argv + at + 1, argv + argc);
            return parsed.command.empty() ? std::nullopt : std::optional(parsed);
        }
        if (argument.starts_with("--")) {
            if (at + 1 >= argc)
                return std::nullopt;
            parsed.options[argument.substr(2)] = argv[++at];
        } else {
            parsed.positional.push_back(argument);
        }
    }
    return std::nullopt;
}

std::optional<int> number(const Parsed& parsed, const std::string& name, int otherwise)
{
    auto given = parsed.options.find(name);
    if (given == parsed.options.end())
        return otherwise;
    const auto& text = given->second;
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        say("lesson-run: --" + name + " takes a whole number, not '" + text + "'");
        return std::nullopt;
    }
    return std::stoi(text);
}

std::optional<StopDeadline> stopDeadline()
{
    const char* given = std::getenv("LESSON_STOP_SECONDS");
    if (!given || !*given)
        return StopDeadline();
    auto deadline = StopDeadline::parse(given);
    if (!deadline)
        say(std::string("run: LESSON_STOP_SECONDS is the seconds each program has to end before it is killed, such as 5 or 1.5"
                        " (up to 3600); not '")
            + given + "'");
    return deadline;
}

int supervise(const Parsed& parsed, const StopDeadline& deadline)
{
    if (parsed.positional.size() != 3) {
        say(kUsage);
        return 2;
    }
    ServiceSupervisor::Settings settings;
    settings.name = parsed.positional[0];
    settings.log = parsed.positional[1];
    settings.readyPattern = parsed.positional[2];
    settings.command = parsed.command;
    auto steady = number(parsed, "steady-seconds", settings.steadySeconds);
    auto quick = number(parsed, "quick-ends", settings.quickEnds);
    auto pause = number(parsed, "pause-ms", settings.pauseMillis);
    if (!steady || !quick || !pause)
        return 2;
    settings.steadySeconds = *steady;
    settings.quickEnds = *quick;
    settings.pauseMillis = *pause;
    EventLoop loop;
    ServiceSupervisor supervisor(loop, settings);
    if (!supervisor.start())
        return 1;
    loop.runUntil([&] { return supervisor.state() == ServiceSupervisor::State::gaveUp; });
    bool stopped = loop.stopSignal().has_value();
    supervisor.stop(deadline);
    return stopped ? 0 : 1;
}

int runLesson(const Parsed& parsed, const StopDeadline& deadline, bool forACommand)
{
    LessonRunSettings settings;
    settings.setsUpAndBuilds = !forACommand;
    settings.clientLeadsItsGroup = forACommand;
    settings.passesOnServiceOutput = !forACommand;
    auto option = [&](const std::string& name) {
        auto given = parsed.options.find(name);
        return given == parsed.options.end() ? std::string() : given->second;
    };
    settings.checkout = option("checkout");
    settings.state = option("state");
    settings.lessonClosesAtFile = option("lesson-closes-at-file");
    if (!option("host").empty())
        settings.host = option("host");
    auto service = number(parsed, "service-port", settings.servicePort);
    auto broker = number(parsed, "broker-port", settings.brokerPort);
    auto sfu = number(parsed, "sfu-port", settings.sfuPort);
    auto sfuAdmin = number(parsed, "sfu-admin-port", settings.sfuAdminPort);
    auto lock = number(parsed, "lock-fd", -1);
    if (!service || !broker || !sfu || !sfuAdmin || !lock || settings.checkout.empty() || settings.state.empty()) {
        say(kUsage);
        return 2;
    }
    settings.servicePort = *service;
    settings.brokerPort = *broker;
    settings.sfuPort = *sfu;
    settings.sfuAdminPort = *sfuAdmin;
    settings.lockDescriptor = *lock;
    settings.client = parsed.command;
    settings.stopDeadline = deadline;
    std::error_code error;
    std::filesystem::current_path(settings.checkout, error);
    if (error) {
        say("run: cannot work in " + settings.checkout.string() + ": " + error.message());
        return 1;
    }
    std::optional<int> stoppedBy;
    int status;
    {
        LessonRun run(settings);
        status = run.run();
        stoppedBy = run.stoppedBy();
    }
    // Stopped whole by a signal, the run ends by it.
    if (stoppedBy)
        endBySignal(*stoppedBy);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        say(kUsage);
        return 2;
    }
    const std::string mode = argv[1];
    auto parsed = parse(argc, argv, 2);
    if (!parsed || (mode != "run" && mode != "serve" && mode != "supervise")) {
        say(kUsage);
        return 2;
    }
    auto deadline = stopDeadline();
    if (!deadline)
        return 2;
    try {
        if (mode == "supervise")
            return supervise(*parsed, *deadline);
        return runLesson(*parsed, *deadline, mode == "serve");
    } catch (const std::exception& failure) {
        say(std::string("run: ") + failure.what());
        return 1;
    }
}
