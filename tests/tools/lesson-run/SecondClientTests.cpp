// The second client's command (scripts/run-second-client.sh) beside a
// lesson service, in a checkout of its own: which settings folders it
// leaves behind.
#include "tests/tools/lesson-run/RunCommandFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace runcommand;
using runscripts::hasExited;
using runscripts::textOf;
using testsupport::KnownProcess;

class SecondClientTest : public RunCommandTest {
protected:
    void SetUp() override
    {
        RunCommandTest::SetUp();
        if (HasFatalFailure())
            return;
        // The lesson service alone: its lesson names no other server, so the
        // client holds it within itself.
        ASSERT_TRUE(m_service.start({ { LESSON_SERVICE_PROGRAM, "--lesson",
                                          (checkout() / "tools/lesson-service/sample-lesson.json").string(), "--port",
                                          std::to_string(m_servicePort) },
            std::nullopt, -1, -1, -1, tempDir() / "service.out" }));
        ASSERT_TRUE(waitUntil([&] { return runscripts::serviceAnswersOn(m_servicePort) || hasExited(m_service); }, 60));
        ASSERT_TRUE(runscripts::serviceAnswersOn(m_servicePort)) << textOf(tempDir() / "service.out");
    }
    void TearDown() override
    {
        if (m_release >= 0)
            ::close(m_release);
        m_client.stop(std::chrono::seconds(30));
        m_service.stop();
        RunCommandTest::TearDown();
    }

    std::filesystem::path folderOf(const std::string& code) const { return checkout() / "build/second-client" / code; }
    static std::string loggedInSettings(const std::string& code)
    {
        return "{\n  \"login_account\": \"" + code + "\",\n  \"token\": \"t\"\n}\n";
    }
    // The script with `code`, until it has handed over to its client (or
    // ended); its client reads what the test writes to m_release (a
    // stand-in waits on it). The processes that will judge the folder once
    // its clients are gone are made by then.
    std::vector<KnownProcess> startSecondClient(const std::string& code)
    {
        if (m_release >= 0)
            releaseClient();
        int release[2];
        if (::pipe2(release, O_CLOEXEC) != 0)
            return {};
        runscripts::InterruptAsFromATerminal interrupt;
        const bool started = m_client.start({ { "bash", (checkout() / "scripts/run-second-client.sh").string(), code }, scriptEnvironment(),
            release[0], -1, -1, outputOf(code) });
        ::close(release[0]);
        m_release = release[1];
        EXPECT_TRUE(started);
        EXPECT_TRUE(waitUntil(
            [&] { return textOf(outputOf(code)).find("run-second-client: joining with code") != std::string::npos || hasExited(m_client); },
            60))
            << textOf(outputOf(code));
        return judgesOf(folderOf(code));
    }
    void releaseClient()
    {
        ::close(m_release);
        m_release = -1;
    }
    // The processes that judge `folder` once its clients are gone. A judge's
    // shell forks for the commands it runs, and a fork shows the shell's
    // arguments until it has become the command: a process whose parent is
    // a judge is not one itself.
    static std::vector<KnownProcess> judgesOf(const std::filesystem::path& folder)
    {
        std::vector<std::pair<pid_t, pid_t>> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const auto arguments = textOf(entry.path() / "cmdline");
            if (arguments.find(std::string("run-second-client-forget") + '\0' + folder.string() + '\0') == std::string::npos)
                continue;
            const auto stat = textOf(entry.path() / "stat");
            const auto fields = stat.rfind(") ");
            pid_t parent = 0;
            if (fields != std::string::npos)
                std::istringstream(stat.substr(fields + 4)) >> parent;
            found.emplace_back(std::stoi(entry.path().filename().string()), parent);
        }
        std::vector<pid_t> judges;
        for (const auto& [pid, parent] : found)
            if (std::ranges::none_of(found, [parent = parent](const auto& other) { return other.first == parent; }))
                judges.push_back(pid);
        return KnownProcess::of(judges);
    }
    // Until the client has ended and so has what judges its folder; whether they did.
    bool clientAndJudgesEnded(const std::vector<KnownProcess>& judges)
    {
        return waitUntil([&] { return hasExited(m_client) && allEnded(judges); }, 120);
    }

    testsupport::ChildProcess m_service;
    testsupport::ChildProcess m_client;
    int m_release { -1 };
};

// The client as it is built: a code that never joined leaves no settings
// folder behind, one that joined keeps its folder, its login and pictures.
TEST_F(SecondClientTest, OnlyACodeThatJoinedKeepsItsFolder)
{
    std::filesystem::remove(checkout() / "build/app/lesson-client");
    std::filesystem::create_symlink(LESSON_CLIENT_PROGRAM, checkout() / "build/app/lesson-client");
    struct Case {
        const char* code;
        bool joins;
    } cases[] = { { "999999", false }, { "731011", true } };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        const auto judges = startSecondClient(row.code);
        EXPECT_EQ(judges.size(), 1u);
        // Generous: only a client or a judge that goes on fails this.
        ASSERT_TRUE(clientAndJudgesEnded(judges)) << textOf(outputOf(row.code));
        const auto status = m_client.waitForExit();
        ASSERT_TRUE(status);
        const auto said = textOf(outputOf(row.code));
        if (row.joins) {
            EXPECT_EQ(shellStatusOf(*status), 0) << said;
            EXPECT_TRUE(std::filesystem::exists(folderOf(row.code) / "snapshots/room-window.png")) << said;
            EXPECT_NE(textOf(folderOf(row.code) / "config/lesson-client/defaults.json").find("\"login_account\""), std::string::npos);
        } else {
            EXPECT_EQ(shellStatusOf(*status), 1) << said;
            EXPECT_NE(said.find("headless: the road ended on the login panel"), std::string::npos) << said;
            EXPECT_FALSE(std::filesystem::exists(folderOf(row.code))) << said;
        }
    }
}

// The folder is judged once its client has ended, whichever way: a login
// recorded while the client ran keeps it, and so does one of an earlier
// start; a client killed outright without a login leaves nothing. The
// stand-in client draws a picture, waits for the test, then records a
// login or not.
TEST_F(SecondClientTest, TheFolderIsJudgedWhenItsClientHasEndedWhicheverWay)
{
    enum class End { byItself, killed };
    struct Case {
        const char* code;
        bool loggedInBefore;
        bool logsIn;
        End end;
        bool kept;
    } cases[] = {
        { "424201", false, true, End::byItself, true },
        { "424202", false, false, End::killed, false },
        { "424203", true, false, End::byItself, true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        const auto settings = folderOf(row.code) / "config/lesson-client/defaults.json";
        if (row.loggedInBefore) {
            std::filesystem::create_directories(settings.parent_path());
            std::ofstream(settings) << loggedInSettings(row.code);
        }
        writeProgram(checkout() / "build/app/lesson-client",
            recordsItself(clientsFile()) + "mkdir -p \"$LESSON_CLIENT_SNAPSHOTS\"\necho picture >\"$LESSON_CLIENT_SNAPSHOTS/login-window.png\"\n"
            + "read -r release\n"
            + (row.logsIn ? "mkdir \"$XDG_CONFIG_HOME/lesson-client\" && printf '%s' '" + loggedInSettings(row.code)
                        + "' >\"$XDG_CONFIG_HOME/lesson-client/defaults.json\"\n"
                          : std::string())
            + "exit 1");
        const auto clients = recordedProcesses(clientsFile()).size();
        const auto judges = startSecondClient(row.code);
        EXPECT_EQ(judges.size(), row.loggedInBefore ? 0u : 1u);
        ASSERT_TRUE(waitUntil([&] { return recordedProcesses(clientsFile()).size() > clients || hasExited(m_client); }, 60))
            << textOf(outputOf(row.code));
        ASSERT_FALSE(hasExited(m_client)) << textOf(outputOf(row.code));

        if (row.end == End::killed)
            m_client.kill();
        else
            releaseClient();
        ASSERT_TRUE(clientAndJudgesEnded(judges)) << textOf(outputOf(row.code));
        if (row.kept) {
            EXPECT_EQ(textOf(folderOf(row.code) / "snapshots/login-window.png"), "picture\n");
            EXPECT_EQ(textOf(settings), loggedInSettings(row.code));
        } else {
            EXPECT_FALSE(std::filesystem::exists(folderOf(row.code)));
        }
    }
}

} // namespace
