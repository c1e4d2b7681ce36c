// The local lesson service as a program: serves a lesson file on the loopback
// address until interrupted, printing the port it took and every request.

#include "tools/lesson-service/BrokerPasswordFile.h"
#include "tools/lesson-service/LessonService.h"
#include "tools/lesson-service/RequestLog.h"

#include <csignal>
#include <optional>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

int usage(const char* message)
{
    if (message)
        std::cerr << "lesson-service: " << message << "\n";
    std::cerr << "usage: lesson-service --lesson FILE [--port N] [--broker-password-file PATH]\n"
                 "  --port N                     N from 0 to 65535; 0 takes any free port\n"
                 "  --broker-password-file PATH  writes every user's messaging token, hashed, for the broker\n";
    return 2;
}

std::optional<int> parsePort(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int port = std::stoi(text);
    return port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    std::string lessonPath;
    std::string passwordFilePath;
    int port = 8642;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            usage(nullptr);
            return 0;
        }
        if (i + 1 >= argc)
            return usage("each option needs a value");
        if (argument == "--lesson") {
            lessonPath = argv[++i];
        } else if (argument == "--broker-password-file") {
            passwordFilePath = argv[++i];
        } else if (argument == "--port") {
            auto parsed = parsePort(argv[++i]);
            if (!parsed)
                return usage("the port must be a number from 0 to 65535");
            port = *parsed;
        } else {
            return usage("unknown option");
        }
    }
    if (lessonPath.empty())
        return usage("a lesson file is needed");

    std::string error;
    auto lesson = lessonservice::LessonFile::load(lessonPath, error);
    if (!lesson) {
        std::cerr << "lesson-service: " << error << "\n";
        return 1;
    }

    // Block the stop signals before the server starts its threads, so that
    // only this thread receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    lessonservice::LessonService service(std::move(*lesson));
    // The broker starts on this file; the tokens themselves are answered only
    // to their own users in the lesson access.
    if (!passwordFilePath.empty()
        && !lessonservice::BrokerPasswordFile::write(passwordFilePath, service.messagingTokens().all(), error)) {
        std::cerr << "lesson-service: " << error << "\n";
        return 1;
    }
    service.setRequestObserver([](const lessonservice::LessonService::RecordedRequest& request) {
        std::printf("%s\n", lessonservice::requestLineForLog(request.path, request.body).c_str());
        std::fflush(stdout);
    });
    auto taken = service.start(port);
    if (!taken) {
        std::cerr << "lesson-service: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::printf("lesson-service: port %d, base address %s\n", *taken, service.baseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    service.stop();
    return 0;
}
