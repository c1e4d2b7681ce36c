// The lesson service as operators run it, under an address-space limit
// (`ulimit -v`), while many callers each from an address of their own hold
// half-sent requests and log in at once: memory running short may fail a
// caller, never the service.
#include "platform/foundation/Json.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/LoopbackConnection.h"
#include "tests/support/net/LoopbackPort.h"
#include "tests/support/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// As in the report of the service ending: `ulimit -v 600000`.
constexpr const char* kAddressSpaceKiB = "600000";
constexpr int kHalfSentRequests = 100;
constexpr int kLogins = 200;
constexpr const char* kLessonCode = "731010";

std::string memoryShortLesson()
{
    return std::string(R"({"config": {"agoraAppId": "app-1"}, "codes": {")") + kLessonCode
        + R"(": {"user_id": "1010", "user_type": "0", "meeting_id": "9001"}}, "meetings": {}})";
}

// A socket that closes itself.
struct OpenSocket {
    int fd { -1 };
    explicit OpenSocket(int descriptor)
        : fd(descriptor)
    {
    }
    OpenSocket(OpenSocket&& other) noexcept
        : fd(other.fd)
    {
        other.fd = -1;
    }
    OpenSocket(const OpenSocket&) = delete;
    OpenSocket& operator=(const OpenSocket&) = delete;
    OpenSocket& operator=(OpenSocket&&) = delete;
    ~OpenSocket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool send(const std::string& bytes) const
    {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything until the service closes, or until `deadline` (which bounds
    // a hang only).
    std::string readAll(std::chrono::steady_clock::time_point deadline) const
    {
        std::string text;
        char bytes[4096];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry { fd, POLLIN, 0 };
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
                return text;
            auto got = ::recv(fd, bytes, sizeof(bytes), 0);
            if (got <= 0)
                return text;
            text.append(bytes, static_cast<std::size_t>(got));
        }
    }
};

std::string loginRequest()
{
    std::string body = std::string(R"({"code":")") + kLessonCode + "\"}";
    return "POST /api/User/loginCode HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Whether an answer to loginRequest() logs the user in: status 200, code 0
// and a token.
bool logsIn(const std::string& answer)
{
    if (!answer.starts_with("HTTP/1.1 200 "))
        return false;
    auto bodyAt = answer.find("\r\n\r\n");
    auto body = platform::parseJson(answer.substr(bodyAt == std::string::npos ? answer.size() : bodyAt + 4));
    return body && body->is_object() && body->value("code", -1) == 0 && body->contains("data")
        && (*body)["data"].is_object() && !(*body)["data"].value("token", std::string()).empty();
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string addressSpaceOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:"))
            return line.substr(7);
    return "?";
}

TEST(LessonServiceMemoryShortTest, AFloodOfHalfSentRequestsAndLoginsUnderAnAddressSpaceLimitLeavesTheServiceServing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve terabytes of address space, so no address-space limit can hold this build";
#endif
    auto folder = testsupport::makeTempDir("memory-short");
    auto lessonFile = folder / "lesson.json";
    std::ofstream(lessonFile) << memoryShortLesson();
    int port = testsupport::freeLoopbackPort();
    ASSERT_GT(port, 0);
    // The limit is set in the child before the service starts, as `ulimit`
    // does; the allocator's own settings are the service's, not this run's.
    testsupport::ChildProcess::Setup setup;
    setup.arguments = { "/bin/sh", "-c", std::string("ulimit -v ") + kAddressSpaceKiB + R"( && exec "$0" "$@")",
        LESSON_SERVICE_PROGRAM, "--lesson", lessonFile.string(), "--port", std::to_string(port) };
    setup.environment = testsupport::environmentWithout({ "MALLOC_" });
    setup.log = folder / "service.log";
    testsupport::ChildProcess service(setup);
    ASSERT_TRUE(service.isRunning());
    auto serviceLog = [&] { return fileText(setup.log); };

    // Bounds the start only.
    auto started = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (serviceLog().find("lesson-service: port") == std::string::npos && !service.hasEnded()
        && std::chrono::steady_clock::now() < started)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(serviceLog().find("lesson-service: port"), std::string::npos) << serviceLog();

    std::vector<OpenSocket> halfSent;
    for (int i = 0; i < kHalfSentRequests; ++i) {
        halfSent.emplace_back(testsupport::connectFromLoopbackAddress("127.0.1." + std::to_string(1 + i), port));
        ASSERT_GE(halfSent.back().fd, 0) << "half-sent request " << i;
        halfSent.back().send("POST /api/User/loginCode HTTP/1.1\r\nContent-Type: application/json\r\n");
    }
    // Every login is sent before any answer is read, so that they are served at once.
    std::vector<OpenSocket> logins;
    for (int i = 0; i < kLogins; ++i) {
        logins.emplace_back(testsupport::connectFromLoopbackAddress(
            "127.0." + std::to_string(2 + i / 250) + "." + std::to_string(1 + i % 250), port));
        ASSERT_GE(logins.back().fd, 0) << "login " << i;
        logins.back().send(loginRequest());
    }
    std::printf("address space of the service with %d half-sent requests and %d logins open:%s\n",
        kHalfSentRequests, kLogins, addressSpaceOf(service.pid()).c_str());
    // Bounds a hang only.
    auto answered = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int loggedIn = 0;
    for (const auto& login : logins)
        loggedIn += logsIn(login.readAll(answered)) ? 1 : 0;
    halfSent.clear();

    EXPECT_FALSE(service.hasEnded()) << serviceLog();
    EXPECT_EQ(loggedIn, kLogins) << "within the limit, every login of the flood is served";
    OpenSocket after(testsupport::connectFromLoopbackAddress("127.0.0.1", port));
    ASSERT_GE(after.fd, 0) << "the service no longer takes connections";
    after.send(loginRequest());
    EXPECT_TRUE(logsIn(after.readAll(std::chrono::steady_clock::now() + std::chrono::seconds(30))))
        << "a login after the flood";
    EXPECT_EQ(serviceLog().find("terminate called"), std::string::npos) << serviceLog();
    service.stop();
    std::filesystem::remove_all(folder);
}

} // namespace
