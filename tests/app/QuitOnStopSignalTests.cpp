#include "tests/app/ClientFixture.h"
#include "tests/support/display/XvfbServer.h"
#include "tests/support/process/ChildProcess.h"
#include "tests/support/process/OwnUserEnvironment.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// How long the client program may take to reach a step or to end. A bound,
// not a wait: each check ends as soon as the step is seen; a starved machine
// can take seconds for what usually takes a fraction of one.
constexpr auto kClientBound = std::chrono::seconds(60);

// "SIGTERM" for 15, as the C library names it; any signal, as a crash may end the client by one.
std::string signalName(int number)
{
    const char* abbreviation = ::sigabbrev_np(number);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(number);
}

// A bit of the signal masks /proc shows, for each of `signals`.
unsigned long long maskOf(std::initializer_list<int> signals)
{
    unsigned long long mask = 0;
    for (int number : signals)
        mask |= 1ULL << (number - 1);
    return mask;
}

// Sets the stop signals of this process as a program starting the client
// leaves them (SIG_IGN for `ignored`, the default for the others), so that the
// client inherits them, and puts them back when it goes.
class StopSignalsForAStart {
public:
    explicit StopSignalsForAStart(const std::vector<int>& ignored)
    {
        for (std::size_t i = 0; i < std::size(kStops); ++i) {
            struct sigaction action {};
            action.sa_handler = std::find(ignored.begin(), ignored.end(), kStops[i]) != ignored.end() ? SIG_IGN : SIG_DFL;
            ::sigaction(kStops[i], &action, &m_before[i]);
        }
    }
    ~StopSignalsForAStart()
    {
        for (std::size_t i = 0; i < std::size(kStops); ++i)
            ::sigaction(kStops[i], &m_before[i], nullptr);
    }
    StopSignalsForAStart(const StopSignalsForAStart&) = delete;
    StopSignalsForAStart& operator=(const StopSignalsForAStart&) = delete;

private:
    static constexpr int kStops[] = { SIGTERM, SIGINT, SIGHUP };
    struct sigaction m_before[std::size(kStops)] {};
};

// The client program itself, in a process of its own as a person or the run
// command starts it, against a lesson service in this process.
class QuitOnStopSignalTest : public testsupport::ProcessFixture {
protected:
    void TearDown() override
    {
        m_client.kill();
        releaseHeldAnswers();
        m_service.reset();
        ProcessFixture::TearDown();
    }

    // From now on the service answers no "exit" report until releaseHeldAnswers().
    void holdExitReportAnswers()
    {
        m_service->setRequestObserver([this](const lessonservice::LessonService::RecordedRequest& request) {
            if (request.path != "Log/agoraLog" || request.body.find("\"exit\"") == std::string::npos)
                return;
            std::unique_lock lock(m_holdMutex);
            m_holdCondition.wait(lock, [this] { return m_released; });
        });
    }
    void releaseHeldAnswers()
    {
        {
            std::lock_guard lock(m_holdMutex);
            m_released = true;
        }
        m_holdCondition.notify_all();
    }

    // A lesson that has started and names a message broker, so that a
    // headless client stays in its room with the others until it leaves.
    void startService()
    {
        m_service = std::make_unique<lessonservice::LessonService>(clienttest::startedLesson());
        ASSERT_TRUE(m_service->start(0));
        // Nothing answers there: the messaging stays away, the lesson goes on.
        m_service->setServerAddresses("mqtt://127.0.0.1:9", "");
    }

    // Starts the client with `arguments`, on `display` or headless, with a
    // home, settings, runtime folder and sound server of its own, and with
    // the stop signals `ignored` ignored (by nohup, or a script's background).
    void startClient(const std::vector<std::string>& arguments, const std::string& display = "", const std::vector<int>& ignored = {})
    {
        auto environment = testsupport::ownUserEnvironment(tempDir());
        if (!display.empty())
            environment.push_back("DISPLAY=" + display);
        testsupport::ChildProcess::Setup setup;
        setup.arguments = { LESSON_CLIENT_PROGRAM, "--lesson-service", m_service->baseUrl() };
        setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
        setup.environment = environment;
        setup.log = tempDir() / "client.log";
        StopSignalsForAStart signals(ignored);
        ASSERT_TRUE(m_client.start(setup));
    }

    std::string clientLog() const
    {
        std::ifstream in(tempDir() / "client.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Whether `done` holds within the bound, looked at as soon as it may.
    static bool withinBound(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + kClientBound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Whether the client's log holds `text` before the client ends or the bound passes.
    bool clientLogs(const std::string& text)
    {
        withinBound([&] { return clientLog().find(text) != std::string::npos || hasEnded(); });
        return clientLog().find(text) != std::string::npos;
    }

    // Whether the client has ended, without collecting it (its status stays to be read).
    bool hasEnded()
    {
        siginfo_t info {};
        return ::waitid(P_PID, static_cast<id_t>(m_client.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0
            && info.si_pid == m_client.pid();
    }

    // The client's wait status once it has ended within the bound; nothing when it has not.
    std::optional<int> endStatus()
    {
        if (!withinBound([&] { return hasEnded(); }))
            return std::nullopt;
        return m_client.waitForExit();
    }

    // Whether the client ended by `signal`, as the shell sees a program that a signal ended.
    static bool endedBy(std::optional<int> status, int signal) { return status && WIFSIGNALED(*status) && WTERMSIG(*status) == signal; }

    static std::string describe(std::optional<int> status)
    {
        if (!status)
            return "still running";
        if (WIFSIGNALED(*status))
            return std::string("killed by ") + signalName(WTERMSIG(*status)) + " (" + std::to_string(WTERMSIG(*status)) + ")";
        return "exit status " + std::to_string(WEXITSTATUS(*status));
    }

    // The threads of the client that would take one of `stops` themselves,
    // and so let it end the process outright: those that do not block them all.
    std::vector<std::string> threadsTakingStopSignals(unsigned long long stops = maskOf({ SIGTERM, SIGINT, SIGHUP })) const
    {
        return threadsWhoseMask([stops](unsigned long long blocked) { return (blocked & stops) != stops; });
    }

    // The threads of the client that hold `signal` back (block it), where it should come to nothing at once.
    std::vector<std::string> threadsBlocking(int signal) const
    {
        return threadsWhoseMask([signal](unsigned long long blocked) { return (blocked & maskOf({ signal })) != 0; });
    }

    // The threads of the client whose blocked signals (SigBlk) meet `listed`.
    std::vector<std::string> threadsWhoseMask(const std::function<bool(unsigned long long blocked)>& listed) const
    {
        std::vector<std::string> taking;
        std::error_code error;
        for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(m_client.pid()) / "task", error)) {
            std::ifstream status(task.path() / "status");
            std::string line;
            while (std::getline(status, line)) {
                if (!line.starts_with("SigBlk:"))
                    continue;
                if (listed(std::stoull(line.substr(7), nullptr, 16)))
                    taking.push_back(task.path().filename().string());
            }
        }
        return taking;
    }

    // The presence reports of the lesson's student, by action.
    std::size_t studentReports(const std::string& action) const
    {
        auto bodies = m_service->bodiesFor("Log/agoraLog");
        return static_cast<std::size_t>(std::count_if(bodies.begin(), bodies.end(), [&](const platform::Json& body) {
            return body.value("action", "") == action && body.value("target_uid", "") == "1010"
                && body.value("upload_uid", "") == "1010";
        }));
    }

    testsupport::ChildProcess m_client;
    std::unique_ptr<lessonservice::LessonService> m_service;
    std::mutex m_holdMutex;
    std::condition_variable m_holdCondition;
    bool m_released { false };
};

// Stopped in a lesson (the run command's stop, Ctrl-C from its terminal, the
// terminal's hang-up, twice for an impatient person), the client leaves the
// lesson by the road the user's Quit takes, telling the lesson service, lets
// its exit waits run, and then ends by the first signal, so that a shell
// loop or script around it stops too; the second changes nothing.
TEST_F(QuitOnStopSignalTest, InALessonTheClientLeavesItAsOnQuitAndEndsByTheSignal)
{
    struct Case {
        int signal;
        // Sent right after the first, while the quit is under way; 0 for none.
        int again;
    };
    const Case cases[] = { { SIGTERM, 0 }, { SIGINT, 0 }, { SIGHUP, 0 }, { SIGINT, SIGTERM }, { SIGTERM, SIGTERM } };
    ASSERT_NO_FATAL_FAILURE(startService());
    for (const auto& c : cases) {
        SCOPED_TRACE(signalName(c.signal) + (c.again ? ", then " + signalName(c.again) : std::string()));
        fs::remove(tempDir() / "client.log");
        m_service->clearRequests();
        ASSERT_NO_FATAL_FAILURE(startClient({ "sonvary://lesson?code=731010" }));
        ASSERT_TRUE(clientLogs("headless: staying in the lesson")) << clientLog();
        // The join's report may still be on its way when the log says so.
        ASSERT_TRUE(withinBound([&] { return studentReports("enter") == 1; }));
        EXPECT_EQ(threadsTakingStopSignals(), std::vector<std::string> {});

        m_client.signal(c.signal);
        if (c.again)
            m_client.signal(c.again);
        auto status = endStatus();
        std::string log = clientLog();
        ASSERT_TRUE(endedBy(status, c.signal)) << describe(status) << "\n" << log;
        EXPECT_NE(log.find("classroom: the lesson is left"), std::string::npos) << log;
        EXPECT_EQ(studentReports("exit"), 1u) << log;
        EXPECT_EQ(log.find("already leaving"), std::string::npos) << log;
        EXPECT_NE(log.find("exit: the exit waits are done; the program ends by " + signalName(c.signal)), std::string::npos) << log;
    }
}

// A lesson service that takes the farewell but never answers it keeps the
// stopped client's end no longer than the bound of its exit waits (the run
// that stopped it kills what is still running after its own deadline).
TEST_F(QuitOnStopSignalTest, AFarewellLeftUnansweredHoldsTheEndOnlyWithinItsBound)
{
    ASSERT_NO_FATAL_FAILURE(startService());
    ASSERT_NO_FATAL_FAILURE(startClient({ "sonvary://lesson?code=731010" }));
    ASSERT_TRUE(clientLogs("headless: staying in the lesson")) << clientLog();
    holdExitReportAnswers();

    m_client.signal(SIGTERM);
    auto status = endStatus();
    releaseHeldAnswers();
    std::string log = clientLog();
    ASSERT_TRUE(endedBy(status, SIGTERM)) << describe(status) << "\n" << log;
    EXPECT_EQ(studentReports("exit"), 1u) << log;
    EXPECT_NE(log.find("exit: requests still under way after 2 s; the client ends without their answers"), std::string::npos)
        << log;
}

// At its login window on screen, with no lesson, the client quits on a stop
// signal as the window's close quits it, and then ends by the signal.
TEST_F(QuitOnStopSignalTest, AtTheLoginWindowOnScreenTheClientQuitsAsOnQuitAndEndsByTheSignal)
{
    std::string whyNot;
    auto* server = x11test::bareServer(whyNot);
    if (!server)
        GTEST_SKIP() << "no private X server: " << whyNot;
    ASSERT_NO_FATAL_FAILURE(startService());
    ASSERT_NO_FATAL_FAILURE(startClient({}, server->displayName()));
    // Said once the login window is drawn, by a turn of the main loop.
    ASSERT_TRUE(clientLogs("audio: no sound server answers")) << clientLog();
    EXPECT_EQ(threadsTakingStopSignals(), std::vector<std::string> {});

    m_client.signal(SIGTERM);
    auto status = endStatus();
    std::string log = clientLog();
    ASSERT_TRUE(endedBy(status, SIGTERM)) << describe(status) << "\n" << log;
    EXPECT_NE(log.find("application terminated with code 0"), std::string::npos) << log;
    EXPECT_NE(log.find("exit: the exit waits are done; the program ends by SIGTERM"), std::string::npos) << log;
    EXPECT_TRUE(m_service->bodiesFor("User/loginCode").empty());
}

// A stop signal the client was started ignoring (SIGHUP under nohup, SIGTERM)
// stays ignored: the client does not hold it back and it comes to nothing, so the
// client goes on to quit on the next. Ctrl-C, which a script's background
// starts its programs ignoring, is taken all the same.
TEST_F(QuitOnStopSignalTest, AStopSignalTheClientWasStartedIgnoringStaysIgnoredExceptCtrlC)
{
    struct Case {
        int ignored;
        // Sent in this order once the client is in the lesson.
        std::vector<int> sent;
        int endsBy;
    };
    const Case cases[] = { { SIGHUP, { SIGHUP, SIGTERM }, SIGTERM }, { SIGTERM, { SIGTERM, SIGINT }, SIGINT }, { SIGINT, { SIGINT }, SIGINT } };
    ASSERT_NO_FATAL_FAILURE(startService());
    for (const auto& c : cases) {
        SCOPED_TRACE("started ignoring " + signalName(c.ignored));
        fs::remove(tempDir() / "client.log");
        ASSERT_NO_FATAL_FAILURE(startClient({ "sonvary://lesson?code=731010" }, "", { c.ignored }));
        ASSERT_TRUE(clientLogs("headless: staying in the lesson")) << clientLog();
        const bool takenAnyway = c.ignored == SIGINT;
        EXPECT_EQ(threadsTakingStopSignals(maskOf({ SIGTERM, SIGINT, SIGHUP }) & ~(takenAnyway ? 0 : maskOf({ c.ignored }))),
            std::vector<std::string> {});
        // The main thread, whose mask the client's threads start with, does
        // not hold it back (a library's thread may block every signal of its own).
        if (!takenAnyway) {
            EXPECT_EQ(std::ranges::count(threadsBlocking(c.ignored), std::to_string(m_client.pid())), 0);
        }

        for (int number : c.sent)
            m_client.signal(number);
        auto status = endStatus();
        std::string log = clientLog();
        ASSERT_TRUE(endedBy(status, c.endsBy)) << describe(status) << "\n" << log;
        EXPECT_NE(log.find("quit: asked by " + signalName(c.endsBy)), std::string::npos) << log;
        if (!takenAnyway) {
            EXPECT_EQ(log.find("stop signals: " + signalName(c.ignored)), std::string::npos) << log;
        }
    }
}

// A run that ends by itself, with no signal (here a headless start with no
// lesson to join, as the login window's close ends an on-screen one), ends
// with its own status.
TEST_F(QuitOnStopSignalTest, WithoutAStopSignalTheClientEndsWithItsStatus)
{
    ASSERT_NO_FATAL_FAILURE(startService());
    ASSERT_NO_FATAL_FAILURE(startClient({}));
    auto status = endStatus();
    std::string log = clientLog();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(status) << "\n" << log;
    EXPECT_NE(log.find("exit: the exit waits are done; the program ends with status 0"), std::string::npos) << log;
}

} // namespace
