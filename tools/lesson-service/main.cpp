// The local lesson service as a program: serves a lesson file on the loopback
// address until interrupted, printing the port it took and every request.

#include "tools/lesson-service/AllocatorArenas.h"
#include "tools/lesson-service/BrokerAclFile.h"
#include "tools/lesson-service/BrokerPasswordFile.h"
#include "tools/lesson-service/LessonService.h"
#include "tools/lesson-service/PrivateFile.h"

#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Prints `message`, when given, and the option summary on stderr, then returns 2, which callers
// return from main as the status of a bad command line; --help prints the same text but exits 0.
int usage(const char* message)
{
    if (message)
        std::cerr << "lesson-service: " << message << "\n";
    std::cerr << "usage: lesson-service --lesson FILE [--port N] [--listen ADDRESS] [--broker-password-file PATH]\n"
                 "                      [--broker-acl-file PATH] [--broker mqtt://HOST:PORT] [--sfu http://HOST:PORT/PATH]\n"
                 "                      [--sfu-admin http://HOST:PORT/PATH --sfu-admin-secret-file FILE --sfu-room-key-file FILE]\n"
                 "                      [--sfu-admin-timeout SECONDS]\n"
                 "                      [--login-token-hours N] [--login-tokens-file FILE] [--messaging-tokens-file FILE]\n"
                 "                      [--tls-certificate FILE --tls-key FILE]\n"
                 "  --port N                     N from 0 to 65535; 0 takes any free port\n"
                 "  --listen ADDRESS             the address to listen on (127.0.0.1 by default)\n"
                 "  --broker-password-file PATH  writes every user's messaging token, hashed, for the broker\n"
                 "  --broker-acl-file PATH       writes the broker's access rules: each user reaches his own lessons only\n"
                 "  --broker, --sfu              the message broker and media server that lesson accesses\n"
                 "                               name, for clients that meet other machines\n"
                 "  --sfu-admin URL              the media server's admin API; this service then makes the\n"
                 "                               lesson rooms and gives each participant a token of his own\n"
                 "  --sfu-admin-secret-file FILE the admin API's secret\n"
                 "  --sfu-room-key-file FILE     the video-room plugin's admin key (for making rooms)\n"
                 "  --sfu-admin-timeout SECONDS  the deadline of one call of the admin API (1 to 600; 8 by default);\n"
                 "                               a stop ends the calls under way at once\n"
                 "  --login-token-hours N        how long a lesson-code login's token stays good (1 to 720; 12 by default)\n"
                 "  --login-tokens-file FILE     keeps the login tokens here (a private file), so that clients\n"
                 "                               logged in before a restart of this service stay logged in\n"
                 "  --messaging-tokens-file FILE keeps every user's messaging token here (a private file), so\n"
                 "                               that a service started again beside the running broker hands\n"
                 "                               out the tokens the broker holds; without it each start makes new ones\n"
                 "  --sfu-rooms-file FILE        keeps the media rooms' secrets, tokens and sessions and the key\n"
                 "                               of their names here (a private file), so that a restarted\n"
                 "                               service still owns its rooms under the same names\n"
                 "  --sfu-token-lifetime SECONDS how long a media token admits its user (14400 by default);\n"
                 "                               clients renew theirs ahead of its end\n"
                 "  --tls-certificate FILE, --tls-key FILE\n"
                 "                               serve over TLS with this certificate and key (PEM)\n";
    return 2;
}

std::optional<int> parsePort(const std::string& text)
{
    // Five digits at most keeps stoi from overflowing or throwing, and signs, spaces and empty
    // text fail the digit check; "99999" passes it and is then refused by the bound.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int port = std::stoi(text);
    return port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

std::optional<std::int64_t> parseSeconds(const std::string& text)
{
    // Eight digits keep stoll far from overflow; the bound is one year of seconds, so "0" and
    // "31536001" are both refused.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    std::int64_t seconds = std::stoll(text);
    return seconds >= 1 && seconds <= 365 * 24 * 3600 ? std::optional<std::int64_t>(seconds) : std::nullopt;
}

// The secret's first line; nothing for a missing, odd or empty file. Read
// from a file so that it never shows in the process list.
std::optional<std::string> readSecretFile(const std::string& path)
{
    std::error_code error;
    // A file over 1 KiB, a folder, or an error from either check gives nothing; the size is read
    // only after the type check passes.
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) > 1024 || error)
        return std::nullopt;
    std::ifstream in(path);
    std::string secret;
    // An empty file fails getline and so gives nothing.
    if (!std::getline(in, secret))
        return std::nullopt;
    // Strips a trailing CR from a CRLF file along with trailing spaces, so "abc \r" becomes "abc";
    // leading spaces and tabs stay part of the secret.
    while (!secret.empty() && (secret.back() == '\r' || secret.back() == ' '))
        secret.pop_back();
    if (secret.empty())
        return std::nullopt;
    return secret;
}

// A write cut short by the end of an earlier run left a copy of the file's
// secrets beside it, marked as the service's own; gone before this run reads
// or answers anything.
void removeLeftoversOfKeptFiles(const std::vector<std::string>& keptFiles)
{
    for (const auto& file : keptFiles) {
        // An empty path is an option that was not given.
        if (file.empty())
            continue;
        std::string error;
        // Removals and an error are reported separately, so one file can print both lines.
        if (auto removed = lessonservice::removeLeftoverCopies(file, error))
            std::cerr << "lesson-service: removed " << removed << " leftover copies of " << file
                      << " (writes cut short)\n";
        if (!error.empty())
            std::cerr << "lesson-service: " << error << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Called before the options are read and before any of the service's threads exist.
    lessonservice::shareAllocatorArenas();
    std::string lessonPath;
    std::string passwordFilePath;
    int port = 8642;
    std::string brokerUrl;
    std::string listenAddress { "127.0.0.1" };
    std::string sfuUrl;
    std::string aclFilePath;
    std::string certificateFile;
    std::string keyFile;
    lessonservice::MediaRooms::Settings media;
    std::int64_t loginTokenSeconds = lessonservice::LoginTokens::kDefaultLifetimeSeconds;
    std::string loginTokensFile;
    std::string messagingTokensFile;
    // Every option but --help takes the next argument as its value, and a repeated option keeps
    // its last value.
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // --help takes effect only if no earlier option already failed, since the loop returns at
        // the first error.
        if (argument == "--help" || argument == "-h") {
            usage(nullptr);
            return 0;
        }
        // This is checked before the option is recognised, so a trailing unknown option and a
        // trailing --port both give this message rather than their own.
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
        } else if (argument == "--listen") {
            listenAddress = argv[++i];
        } else if (argument == "--broker") {
            brokerUrl = argv[++i];
            // Only the scheme is checked; the rest of the address is passed on as given.
            if (!brokerUrl.starts_with("mqtt://") && !brokerUrl.starts_with("mqtts://"))
                return usage("the broker address must start with mqtt:// or mqtts://");
        } else if (argument == "--sfu") {
            sfuUrl = argv[++i];
            if (!sfuUrl.starts_with("http://") && !sfuUrl.starts_with("https://"))
                return usage("the media server address must start with http:// or https://");
        } else if (argument == "--login-token-hours") {
            // parsePort accepts values up to 65535, so 721 to 65535 pass it and are refused here;
            // 24 hours gives 86400 seconds.
            auto hours = parsePort(argv[++i]); // a small whole number, as a port is
            if (!hours || *hours < 1 || *hours > 720)
                return usage("the login token's hours must be a number from 1 to 720");
            // The value is widened to 64 bits before multiplying, so the product is computed in
            // std::int64_t.
            loginTokenSeconds = std::int64_t { *hours } * 60 * 60;
        } else if (argument == "--login-tokens-file") {
            loginTokensFile = argv[++i];
        } else if (argument == "--messaging-tokens-file") {
            messagingTokensFile = argv[++i];
        } else if (argument == "--tls-certificate") {
            certificateFile = argv[++i];
        } else if (argument == "--tls-key") {
            keyFile = argv[++i];
        } else if (argument == "--broker-acl-file") {
            aclFilePath = argv[++i];
        } else if (argument == "--sfu-admin") {
            media.adminUrl = argv[++i];
            if (!media.adminUrl.starts_with("http://") && !media.adminUrl.starts_with("https://"))
                return usage("the media server's admin address must start with http:// or https://");
        } else if (argument == "--sfu-admin-timeout") {
            // As with the hours, parsePort's wider range is narrowed here to 1 to 600.
            auto seconds = parsePort(argv[++i]); // a small whole number, as a port is
            if (!seconds || *seconds < 1 || *seconds > 600)
                return usage("the admin API's timeout must be a number of seconds from 1 to 600");
            media.adminCallSeconds = *seconds;
        } else if (argument == "--sfu-rooms-file") {
            media.stateFile = argv[++i];
        } else if (argument == "--sfu-token-lifetime") {
            auto lifetime = parseSeconds(argv[++i]);
            if (!lifetime)
                return usage("the media token lifetime must be a number of seconds from 1 to 31536000");
            media.tokenLifetimeSeconds = *lifetime;
        } else if (argument == "--sfu-admin-secret-file" || argument == "--sfu-room-key-file") {
            // The secret is read now, while parsing, so an unreadable file stops the program
            // before the lesson is loaded.
            auto secret = readSecretFile(argv[++i]);
            if (!secret)
                return usage("a secret file must be a readable file of one line (at most 1 KiB)");
            (argument == "--sfu-admin-secret-file" ? media.adminSecret : media.roomAdminKey) = *secret;
        } else {
            // Any unrecognised option ends the program with the usage text.
            return usage("unknown option");
        }
    }
    // This is the one option that every run needs.
    if (lessonPath.empty())
        return usage("a lesson file is needed");
    // The certificate and the key are given both or neither; one alone is refused.
    if (certificateFile.empty() != keyFile.empty())
        return usage("--tls-certificate and --tls-key go together");
    // An empty secret here means its option was not given, since readSecretFile never returns an
    // empty secret.
    if (!media.adminUrl.empty() && (media.adminSecret.empty() || media.roomAdminKey.empty()))
        return usage("--sfu-admin needs --sfu-admin-secret-file and --sfu-room-key-file");

    // Runs before the lesson is loaded and before any of these files is read or written, so no
    // leftover is taken for a write of this run; paths that were not given are empty and skipped.
    removeLeftoversOfKeptFiles({ loginTokensFile, messagingTokensFile, media.stateFile.string(), passwordFilePath, aclFilePath });

    std::string error;
    // Setup failures from here on exit with 1, while the bad command lines above exit with 2.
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
    // sigwait below needs these signals blocked; without the mask, a SIGINT would end the process
    // at once instead of reaching the orderly stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Written from the lesson before the lesson is moved into the service on the next line.
    if (!aclFilePath.empty() && !lessonservice::BrokerAclFile::write(aclFilePath, *lesson, error)) {
        std::cerr << "lesson-service: " << error << "\n";
        return 1;
    }
    // `lesson` is moved from here and not read again.
    lessonservice::LessonService service(std::move(*lesson));
    service.setServerAddresses(brokerUrl, sfuUrl);
    service.setLoginTokenLifetime(loginTokenSeconds);
    // Any failure to set up a kept file stops the program before it listens.
    if (!loginTokensFile.empty() && !service.keepLoginTokensIn(loginTokensFile, error)) {
        std::cerr << "lesson-service: " << error << "\n";
        return 1;
    }
    // Set before the broker password file below is written from service.messagingTokens(), so that
    // file is written from the tokens as this call leaves them.
    if (!messagingTokensFile.empty() && !service.keepMessagingTokensIn(messagingTokensFile, error)) {
        std::cerr << "lesson-service: " << error << "\n";
        return 1;
    }
    service.setListenAddress(listenAddress);
    if (!certificateFile.empty())
        service.setTls(certificateFile, keyFile);
    // Shared with the service and also held here, so the rooms can be stopped before the service
    // at the end.
    std::shared_ptr<lessonservice::MediaRooms> rooms;
    if (!media.adminUrl.empty()) {
        rooms = std::make_shared<lessonservice::MediaRooms>(media);
        // A restore failure exits before the server starts, like the other file errors.
        if (!rooms->restore(error)) {
            std::cerr << "lesson-service: " << error << "\n";
            return 1;
        }
        rooms->startWatching();
        service.setMediaRooms(rooms);
    }
    // The broker starts on this file; the tokens themselves are answered only
    // to their own users in the lesson access.
    if (!passwordFilePath.empty()
        && !lessonservice::BrokerPasswordFile::write(passwordFilePath, service.messagingTokens().all(), error)) {
        std::cerr << "lesson-service: " << error << "\n";
        return 1;
    }
    // Each line is flushed at once, since stdout to a pipe or a file is fully buffered and a
    // reader would otherwise see requests late.
    service.setRequestLog([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    // start returns the port actually taken, which differs from `port` when 0 asked for any free
    // one, and returns nothing when it cannot listen.
    auto taken = service.start(port);
    if (!taken) {
        std::cerr << "lesson-service: cannot listen on " << listenAddress << ":" << port
                  << (certificateFile.empty() ? "" : " (or cannot read the TLS certificate and key)") << "\n";
        return 1;
    }
    // The printed port is the one taken, so with --port 0 a caller learns it from this line.
    std::printf("lesson-service: port %d, base address %s\n", *taken, service.baseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    // Waits on this thread alone until SIGINT or SIGTERM arrives; `received` tells which one, for
    // the exit status.
    sigwait(&stopSignals, &received);
    // The media server's calls end first: the requests waiting on them are
    // then answered at once, and the server's stop need not wait for them.
    if (rooms)
        rooms->stop();
    service.stop();
    // Ctrl-C ends it with the status a shell gives a command Ctrl-C ended
    // (128 + SIGINT), so that whoever keeps it running can tell that stop,
    // which is the whole run's, from a SIGTERM (a person's `kill`, which a
    // supervisor recovers from).
    return received == SIGINT ? 128 + SIGINT : 0;
}
