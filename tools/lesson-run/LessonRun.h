#pragma once

#include "tools/lesson-run/Child.h"
#include "tools/lesson-run/EventLoop.h"
#include "tools/lesson-run/ServiceSupervisor.h"
#include "tools/lesson-run/StopDeadline.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lessonrun {

// What a run of the lesson is given.
struct LessonRunSettings {
    // The checkout, whose scripts set up, build and write the servers'
    // configuration (and which the run works in).
    std::filesystem::path checkout;
    // The servers' state folder, which the configuration step fills.
    std::filesystem::path state;
    std::string host { "127.0.0.1" };
    int servicePort { 8642 };
    int brokerPort { 8643 };
    int sfuPort { 8644 };
    int sfuAdminPort { 8645 };
    // The checkout's lock, held by the run and its servers; -1 for none.
    int lockDescriptor { -1 };
    // Where the client leaves the lesson's close time when it was put out.
    std::filesystem::path lessonClosesAtFile;
    std::vector<std::string> client;
    StopDeadline stopDeadline;
    // A run of the run command sets up and builds first; a lesson held for
    // a program of its own (scripts that drive clients of their own) starts
    // from the servers' configuration.
    bool setsUpAndBuilds { true };
    // That program, in place of the client, leads a group of its own that
    // the stop signals whole (the clients it started with it), and is told
    // where the lesson service answers (LESSON_SERVICE_API).
    bool clientLeadsItsGroup { false };
    // Whether the lesson service's output also goes to the run's, or only
    // to its log.
    bool passesOnServiceOutput { true };
};

// A run of the lesson: set-up, build, the servers' configuration, the lesson
// service (kept going), the message broker, the media server, then the
// client, whose end ends the run, unless it left the lesson to its login
// elsewhere: the servers then stay for the others until the lesson closes.
// Every way it ends (Ctrl-C, SIGTERM, a hang-up, the client's end, a failed
// start) goes through one stop: the step or client it waits on first, with
// the stop's deadline, then every server at once, with the same deadline.
class LessonRun {
public:
    explicit LessonRun(LessonRunSettings settings);
    ~LessonRun();
    LessonRun(const LessonRun&) = delete;
    LessonRun& operator=(const LessonRun&) = delete;

    // Runs it whole; the run's exit status.
    int run();
    // The signal that stopped the run, once it has ended: it then ends by
    // that signal, as a program that did not handle it (a shell stops a
    // loop or script around it only so).
    std::optional<int> stoppedBy() const { return m_loop.stopSignal(); }

private:
    // A step of the start, waited on; false when it failed or the run stops.
    bool step(const std::string& name, const std::vector<std::string>& arguments, bool takesTerminal = false);
    bool startService();
    bool startServer(std::optional<Child>& server, const std::string& logName, const std::string& command);
    bool waitForPort(Child& server, const std::string& logName, const std::string& host, int port);
    std::optional<std::vector<std::string>> commandOf(const std::string& name);
    int afterClientEnded(const ExitStatus& status);
    // Job control: Ctrl-Z or a read of the terminal stops the step too (it
    // has a process group of its own), with everything it started, and `fg`
    // or `bg` continue them.
    void stopStepWithTheRun(int signal);
    void continueStepWithTheRun();
    // A step that holds the terminal was stopped there (Ctrl-Z), or read it
    // from the background: the run's own group is stopped as the terminal
    // would have stopped it, so that the shell gets its terminal back.
    void stopTheRunWhereItsStepStopped();
    // The one way the run ends: `status` unless a stop signal came first.
    int end(int status);

    LessonRunSettings m_settings;
    EventLoop m_loop;
    std::optional<Child> m_step;
    std::string m_stepName;
    std::unique_ptr<ServiceSupervisor> m_service;
    std::optional<Child> m_broker;
    std::optional<Child> m_mediaServer;
    std::optional<Child> m_client;
};

} // namespace lessonrun
