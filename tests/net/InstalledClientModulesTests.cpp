// The client program itself, headless, joining a lesson that names its
// broker and media server: its network back end is a module it loads from
// its own folder when the lesson needs it. Nothing listens at the servers'
// addresses; what matters is whether the module serves.
#include "tests/support/process/ParticipantProcess.h"
#include "tests/support/process/ScopedEnvironment.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tools/lesson-service/LessonService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

class InstalledClientTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        service = std::make_unique<lessonservice::LessonService>(testsupport::RoomLessons::load());
        service->setServerAddresses("mqtt://127.0.0.1:9", "http://127.0.0.1:9/janus");
        ASSERT_TRUE(service->start(0));
    }
    void TearDown() override
    {
        client.reset();
        ProcessFixture::TearDown();
        service.reset();
    }

    // Starts `program` headless, joining as a student by link, and waits
    // until its log shows `line` (true) or it ends or half a minute passes.
    bool joinAndWaitFor(const fs::path& program, const std::string& line)
    {
        // Each run keeps its settings and link socket in a folder of its own.
        auto state = program.parent_path() / "state";
        fs::create_directories(state);
        {
            testsupport::ScopedEnvironment display("DISPLAY", std::nullopt);
            testsupport::ScopedEnvironment pulse("PULSE_SERVER", "unix:" + (tempDir() / "no-sound-server").string());
            testsupport::ScopedEnvironment snapshots("LESSON_CLIENT_SNAPSHOTS", (state / "snapshots").string());
            testsupport::ScopedEnvironment configuration("XDG_CONFIG_HOME", (state / "config").string());
            testsupport::ScopedEnvironment runtime("XDG_RUNTIME_DIR", state.string());
            client = std::make_unique<testsupport::ParticipantProcess>(program,
                std::vector<std::string> { "--lesson-service", service->baseUrl(), "sonvary://lesson?code=732010" },
                state);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (client->logTail().find(line) != std::string::npos)
                return true;
            // Its standard output is read away, so that it never blocks on it.
            while (client->readLine(0.05))
                ;
        }
        return false;
    }

    std::unique_ptr<lessonservice::LessonService> service;
    std::unique_ptr<testsupport::ParticipantProcess> client;
};

// As the desktop entry may start it: through a link in another folder. The
// modules beside the program itself are found and the room opens.
TEST_F(InstalledClientTest, StartedThroughALinkTheClientFindsItsModules)
{
    auto link = tempDir() / "bin" / "lesson-client";
    fs::create_directories(link.parent_path());
    fs::create_symlink(LESSON_CLIENT_PROGRAM, link);
    EXPECT_TRUE(joinAndWaitFor(link, "headless: the room window is drawn")) << client->logTail();
    EXPECT_NE(client->logTail().find("media: through the lesson's media server"), std::string::npos) << client->logTail();
    EXPECT_EQ(client->logTail().find("does not load"), std::string::npos) << client->logTail();
}

// A copy of the program whose network module is missing or broken refuses
// the lesson, saying why, rather than holding it alone in its process.
TEST_F(InstalledClientTest, WithoutAWorkingNetworkModuleTheClientRefusesTheLessonAndSaysWhy)
{
    const fs::path built = fs::path(LESSON_CLIENT_PROGRAM).parent_path();
    for (bool broken : { false, true }) {
        SCOPED_TRACE(broken ? "broken module" : "missing module");
        auto folder = tempDir() / (broken ? "broken" : "missing");
        fs::create_directories(folder);
        fs::create_hard_link(LESSON_CLIENT_PROGRAM, folder / "lesson-client");
        for (const char* module : { "liblesson-sound-server.so", "liblesson-http.so" })
            fs::create_hard_link(built / module, folder / module);
        if (broken)
            std::ofstream(folder / "liblesson-network.so") << std::string(4096, 'x');
        EXPECT_TRUE(joinAndWaitFor(folder / "lesson-client", "headless: the road ended on the login panel"))
            << client->logTail();
        auto log = client->logTail();
        EXPECT_NE(log.find("login: the lesson cannot be joined, a part of this client does not load: "
                      + (folder / "liblesson-network.so").string() + ": "
                      + (broken ? "invalid ELF header" : "cannot open shared object file")),
            std::string::npos)
            << log;
        EXPECT_EQ(log.find("through the lesson's"), std::string::npos) << log;
        client.reset();
    }
}

// A copy of the program without its HTTP module (libcurl's) still starts,
// and its lesson-code login fails with the reason rather than hanging or
// ending the program.
TEST_F(InstalledClientTest, WithoutItsHttpModuleTheClientSaysItCannotMakeRequests)
{
    const fs::path built = fs::path(LESSON_CLIENT_PROGRAM).parent_path();
    auto folder = tempDir() / "no-http";
    fs::create_directories(folder);
    fs::create_hard_link(LESSON_CLIENT_PROGRAM, folder / "lesson-client");
    fs::create_hard_link(built / "liblesson-sound-server.so", folder / "liblesson-sound-server.so");
    EXPECT_TRUE(joinAndWaitFor(folder / "lesson-client", "headless: the road ended on the login panel"))
        << client->logTail();
    auto log = client->logTail();
    EXPECT_NE(log.find("module: cannot load liblesson-http.so: " + (folder / "liblesson-http.so").string()
                  + ": cannot open shared object file"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("through the lesson's"), std::string::npos) << log;
}

} // namespace
