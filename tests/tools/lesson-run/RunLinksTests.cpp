// The run declares the client the desktop's handler of the lesson links for
// its own lesson service: a link opened while no client runs starts a client
// that asks the run's service, wherever the run's ports are.
#include "tests/tools/lesson-run/RunCommandFixture.h"

#include "tests/support/process/DesktopEntryCommand.h"
#include "tests/support/process/OwnUserEnvironment.h"

namespace runcommand {
namespace {

namespace fs = std::filesystem;

TEST_F(RunCommandTest, TheEntryTheRunInstallsSendsALinkToTheRunsLessonService)
{
    // The real set-up of the entry in place of the stand-in, for a user of this test's own.
    fs::remove(checkout() / "scripts/install-desktop-entry.sh");
    fs::create_symlink(runscripts::sourceDir() / "scripts/install-desktop-entry.sh", checkout() / "scripts/install-desktop-entry.sh");
    const auto data = tempDir() / "data";
    m_moreEnvironment = { "XDG_DATA_HOME=" + data.string(), "XDG_CONFIG_HOME=" + (tempDir() / "config").string() };
    ASSERT_NE(m_servicePort, 8642) << "the run is to serve on a port other than the built-in one";

    startRun(m_run, "run");
    ASSERT_TRUE(waitUntilServing(m_run, "run")) << textOf(outputOf("run"));
    const std::string link = "sonvary://lesson?code=731011";
    auto command = testsupport::desktopEntryCommand(textOf(testsupport::installedDesktopEntry(data)), link);
    ASSERT_TRUE(command) << textOf(testsupport::installedDesktopEntry(data));
    ASSERT_EQ(command->front(), (checkout() / "build/app/lesson-client").string());

    // The client the entry names (here the real one in the stand-in's
    // place), started by the link for a user whose client is not running.
    command->front() = LESSON_CLIENT_PROGRAM;
    testsupport::ChildProcess client;
    ASSERT_TRUE(client.start({ *command, testsupport::ownUserEnvironment(tempDir() / "user"), -1, -1, -1, tempDir() / "client.log" }));

    const auto serviceLog = checkout() / "build/lesson-servers/service.log";
    const auto asked = [&] { return textOf(serviceLog).find("User/loginCode") != std::string::npos; };
    waitUntil([&] { return asked() || client.hasEnded(); }, 60);
    EXPECT_TRUE(asked()) << "the run's lesson service heard no login; the client said:\n" << textOf(tempDir() / "client.log");
    client.stop();
}

} // namespace
} // namespace runcommand
