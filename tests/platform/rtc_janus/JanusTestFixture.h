#pragma once

#include "platform/rtc/janus/SfuAddress.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/JanusServer.h"

#include <memory>
#include <unistd.h>
#include <string>

namespace testsupport {

// One private media server for the whole suite (it takes a moment to
// start); each test uses rooms of its own name, so tests never meet.
class JanusTestFixture : public ProcessFixture {
protected:
    static void SetUpTestSuite() { s_server = std::make_unique<JanusServer>(); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        ProcessFixture::SetUp();
        ASSERT_TRUE(s_server->isRunning() || s_server->start()) << s_server->log();
    }

    static JanusServer& server() { return *s_server; }
    static platform::SfuAddress address() { return { s_server->url(), {} }; }
    // A room name no other test uses.
    static std::string uniqueName(const std::string& stem)
    {
        static int counter = 0;
        return stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    }
    // Such a room, made on the server with `pin` (as the lesson's organiser
    // makes rooms; participants do not).
    static std::string uniqueRoom(const std::string& stem, const std::string& pin = "key")
    {
        std::string room = uniqueName(stem);
        EXPECT_TRUE(s_server->createRoom(room, pin)) << s_server->log();
        return room;
    }

private:
    static inline std::unique_ptr<JanusServer> s_server;
};

} // namespace testsupport
