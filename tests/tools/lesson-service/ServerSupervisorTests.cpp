// The run command's supervisor of the lesson service (scripts/server-supervisor.sh),
// run as the run command runs it: a background job of a `set -euo pipefail`
// shell that stops it with SIGTERM.
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/LoopbackPort.h"
#include "tests/support/process/ChildProcess.h"

#include "BuildConfig.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/types.h>

namespace {

const std::filesystem::path kSourceDir = std::filesystem::path(BUILD_RESOURCES_DIR).parent_path();

// Runs the supervisor over the command after the log and the ready pattern,
// and says how it returned; a SIGTERM stops it as the run's own stop does.
constexpr const char* kRunShell = R"(set -euo pipefail
source "$0"
supervise_server "lesson service" "$1" "$2" -- "${@:3}" &
supervisor=$!
trap 'kill -TERM "$supervisor" 2>/dev/null || true' TERM
status=0
wait "$supervisor" || status=$?
# The TERM interrupts the wait; the supervisor is still ending the server.
if [ "$status" -gt 128 ]; then status=0; wait "$supervisor" || status=$?; fi
echo "supervisor returned $status"
)";

std::string textOf(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

class ServerSupervisorTest : public testsupport::ProcessFixture {
protected:
    // The supervisor over `command`, its own lines in output(), the
    // command's in serviceLog(); `environment`: "NAME=value" settings added.
    void supervise(const std::vector<std::string>& command, const std::string& ready,
        const std::vector<std::string>& environment = {})
    {
        std::vector<std::string> arguments { "bash", "-c", kRunShell, (kSourceDir / "scripts/server-supervisor.sh").string(),
            serviceLog().string(), ready };
        arguments.insert(arguments.end(), command.begin(), command.end());
        auto settings = testsupport::environmentWithout({});
        settings.insert(settings.end(), environment.begin(), environment.end());
        ASSERT_TRUE(m_supervisor.start({ arguments, settings, -1, -1, -1, tempDir() / "supervisor.out" }));
    }
    std::filesystem::path serviceLog() const { return tempDir() / "service.log"; }
    std::string output() const { return textOf(tempDir() / "supervisor.out"); }
    // The supervised program, as a child of the supervisor's shell; -1 while there is none.
    pid_t serviceProcess() const
    {
        std::ifstream shells("/proc/" + std::to_string(m_supervisor.pid()) + "/task/" + std::to_string(m_supervisor.pid()) + "/children");
        for (pid_t shell = 0; shells >> shell;) {
            std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
            for (pid_t child = 0; children >> child;)
                if (textOf("/proc/" + std::to_string(child) + "/comm") == "lesson-service\n")
                    return child;
        }
        return -1;
    }
    bool answersOn(int port) const
    {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5);
        client.set_read_timeout(30);
        auto answer = client.Post("/api/Init/getPCConfig", "{}", "application/json");
        return answer && answer->status == 200;
    }

    testsupport::ChildProcess m_supervisor;
};

// Killed outright, the service is started again on its port and says so;
// the run's stop then ends it without a restart and leaves nothing running.
TEST_F(ServerSupervisorTest, StartsTheKilledServiceAgainOnItsPortAndEndsItWithTheRun)
{
    int port = testsupport::freeLoopbackPort();
    ASSERT_NE(port, 0);
    supervise({ LESSON_SERVICE_PROGRAM, "--lesson", (kSourceDir / "tools/lesson-service/sample-lesson.json").string(),
                  "--listen", "127.0.0.1", "--port", std::to_string(port) },
        "^lesson-service: port");
    ASSERT_TRUE(waitUntil([&] { return countOf(textOf(serviceLog()), "lesson-service: port") == 1; }, 60)) << output();
    pid_t first = serviceProcess();
    ASSERT_GT(first, 0);
    EXPECT_TRUE(answersOn(port));

    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return output().find("run: the lesson service serves again") != std::string::npos; }, 60))
        << output();
    EXPECT_NE(output().find("run: the lesson service ended unexpectedly (killed by SIGKILL); starting it again with the same files"),
        std::string::npos)
        << output();
    EXPECT_EQ(countOf(textOf(serviceLog()), "lesson-service: port " + std::to_string(port)), 2u) << textOf(serviceLog());
    pid_t second = serviceProcess();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_TRUE(answersOn(port));

    m_supervisor.signal(SIGTERM);
    // Generous: only a supervisor that does not end the service fails this.
    ASSERT_TRUE(m_supervisor.hasEnded(std::chrono::seconds(60))) << output();
    EXPECT_NE(output().find("supervisor returned 0"), std::string::npos) << output();
    EXPECT_EQ(countOf(output(), "ended unexpectedly"), 1u) << output();
    EXPECT_EQ(::kill(second, 0), -1) << "the service outlived the run";
    EXPECT_FALSE(answersOn(port));
}

// A command that cannot start is not started again (the run reports it), and
// one that keeps ending at once is started again after growing pauses, then
// given up with a plain message.
TEST_F(ServerSupervisorTest, GivesUpOnACommandThatCannotStartOrKeepsEndingAtOnce)
{
    const auto saidOnce = (tempDir() / "said-ready-late-once").string();
    const std::string lateReadyOnce = "echo starting; if [ -e '" + saidOnce + "' ]; then echo ready; else touch '" + saidOnce
        + "'; (sleep 0.5; echo ready) & fi; exit 3";
    struct Case {
        const char* what;
        const char* script;
        std::size_t starts;
        std::vector<std::string> said;
    } cases[] = {
        { "never ready", "echo starting; exit 3", 1, {} },
        { "ready, then ending at once", "echo starting; echo ready; exit 3", 3,
            { "run: the lesson service ended unexpectedly (exit status 3); starting it again with the same files in 0.050 s",
                "run: the lesson service ended unexpectedly (exit status 3); starting it again with the same files in 0.100 s",
                "run: the lesson service ended 3 times in a row within 30 s of its start (last: exit status 3); not starting it again" } },
        // At its first start what it said reaches the log only after its
        // end (as through a slow pipe on a busy machine): it was ready all
        // the same.
        { "ready said just as it ends", lateReadyOnce.c_str(), 3,
            { "run: the lesson service ended unexpectedly (exit status 3); starting it again with the same files in 0.050 s",
                "run: the lesson service ended unexpectedly (exit status 3); starting it again with the same files in 0.100 s",
                "run: the lesson service ended 3 times in a row within 30 s of its start (last: exit status 3); not starting it again" } },
    };
    for (const auto& row : cases) {
        std::filesystem::remove(serviceLog());
        std::filesystem::remove(tempDir() / "supervisor.out");
        supervise({ "bash", "-c", row.script }, "^ready", { "supervise_quick_ends=3", "supervise_pause_ms=50" });
        // Generous: only a supervisor that goes on fails this.
        ASSERT_TRUE(m_supervisor.hasEnded(std::chrono::seconds(60))) << row.what << ": " << output();
        std::string said = output();
        EXPECT_NE(said.find("supervisor returned 1"), std::string::npos) << row.what << ": " << said;
        EXPECT_EQ(countOf(textOf(serviceLog()), "starting"), row.starts) << row.what << ": " << said;
        for (const auto& line : row.said)
            EXPECT_NE(said.find(line), std::string::npos) << row.what << ": " << said;
        EXPECT_EQ(countOf(said, "run: "), row.said.size()) << row.what << ": " << said;
    }
}

} // namespace
