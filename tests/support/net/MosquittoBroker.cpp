/*
 * Runs a mosquitto broker as a child process for tests, in a temporary directory of its own that
 * holds the password file, the access rules, the configuration and the log. start() checks that
 * the program exists and writes the password file from the map unless useFilesOf named one. It
 * picks a port on a first start; launch() then writes the rules and the configuration (the bundled
 * template with its placeholders filled in) and spawns the program, and waitUntilAnswering() polls
 * the port until the broker accepts or exits. The log grows across restarts; the destructor
 * removes the whole directory.
 */
#include "tests/support/net/MosquittoBroker.h"

#include "platform/foundation/Bundle.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/LoopbackPort.h"
#include "tools/lesson-service/BrokerPasswordFile.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

using BrokerClock = std::chrono::steady_clock;

// A port nobody listens on right now; the broker binds it a moment later.

bool portAnswers(const std::string& host, int port)
{
    // Makes one TCP connection and closes it at once. The result is true only when connect
    // succeeds, so a refused port, or a socket that could not be made, counts as not answering.
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    bool answered = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    return answered;
}

// Returns the first of these fixed paths that is executable, or empty when none is, which start()
// reports as mosquitto not installed.
std::string brokerProgram()
{
    for (const char* candidate : { "/usr/sbin/mosquitto", "/usr/bin/mosquitto", "/usr/local/sbin/mosquitto" }) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

// Each search resumes after the inserted value, so a value holding its own placeholder is not
// replaced again. For example, "@PORT@:@PORT@" with "1883" gives "1883:1883".
void replaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// The directory is made once and kept for the object's life, so every start reuses the same
// passwd, acl, configuration and log paths.
MosquittoBroker::MosquittoBroker(std::map<std::string, std::string, std::less<>> passwords, std::string accessRules)
    : m_passwords(std::move(passwords))
    , m_accessRules(std::move(accessRules))
    , m_directory(makeTempDir("mosquitto-test"))
{
}

// Stops the broker before its files are removed. A removal failure is swallowed through the error
// code rather than thrown from the destructor.
MosquittoBroker::~MosquittoBroker()
{
    stop();
    std::error_code ec;
    std::filesystem::remove_all(m_directory, ec);
}

std::string MosquittoBroker::configuration() const
{
    auto resources = platform::Bundle::main().resourcesDirectory() / "broker";
    std::string text = readFile(resources / "mosquitto.conf");
    replaceAll(text, "@ADDRESS@", m_host);
    replaceAll(text, "@PORT@", std::to_string(m_port));
    // Uses the file named by useFilesOf when there is one, else the one start() writes.
    replaceAll(text, "@PASSWORD_FILE@", (m_passwordFile.empty() ? m_directory / "passwd" : m_passwordFile).string());
    // Picks a named rules file first; else the bundled acl when no rules text was given; else the
    // file launch() writes from that text.
    auto rules = !m_accessRulesFile.empty() ? m_accessRulesFile
        : m_accessRules.empty()             ? resources / "acl"
                                            : m_directory / "acl";
    replaceAll(text, "@ACL_FILE@", rules.string());
    replaceAll(text, "@LIMITS_PLUGIN@", BROKER_LIMITS_PLUGIN);
    // Started as root, mosquitto would otherwise switch to a user that cannot
    // read the private password file; as anyone else it never switches.
    if (const passwd* user = ::getpwuid(::geteuid()))
        text += std::string("\nuser ") + user->pw_name + "\n";
    if (!m_certificate.empty())
        text += "certfile " + m_certificate.string() + "\nkeyfile " + m_key.string() + "\n";
    if (!m_extraConfiguration.empty())
        text += "\n" + m_extraConfiguration + "\n";
    // Logs to stderr, which ChildProcess sends into broker.log, where output() and error() find
    // it.
    text += "log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\nlog_type information\n";
    return text;
}

bool MosquittoBroker::start()
{
    // A broker that is already running counts as started and is left as it is.
    if (isRunning())
        return true;
    m_error.clear();
    if (brokerProgram().empty()) {
        m_error = "mosquitto is not installed (scripts/setup.sh installs it)";
        return false;
    }
    std::string passwordError;
    // With useFilesOf, the given password file is used as it is and nothing is written.
    if (m_passwordFile.empty() && !lessonservice::BrokerPasswordFile::write(m_directory / "passwd", m_passwords, passwordError)) {
        m_error = passwordError;
        return false;
    }
    // The first start takes a free port; a port taken by someone else in the
    // moment between looking and binding makes the broker exit, so try again.
    // A restart keeps the port, which stays reserved for this process.
    bool firstStart = m_port == 0;
    // Makes five tries, each on a newly reserved port, only on a first start. A restart, or a port
    // fixed earlier by reservePort, gets one try.
    for (int attempt = 0; attempt < (firstStart ? 5 : 1); ++attempt) {
        if (firstStart)
            m_port = freeLoopbackPort();
        if (launch() && waitUntilAnswering())
            return true;
        // Stops a broker that was spawned but never answered, so the next try or start() begins
        // with no child.
        stop();
    }
    // Puts the last try's reason first, followed by the whole log, which holds every try's output
    // because the log is appended to.
    m_error += "\n--- broker output ---\n" + output();
    return false;
}

// Returns the port start() will then use; because m_port is no longer 0, start() makes a single
// attempt on it.
int MosquittoBroker::reservePort()
{
    if (m_port == 0)
        m_port = freeLoopbackPort();
    return m_port;
}

bool MosquittoBroker::launch()
{
    if (!m_accessRules.empty()) {
        std::ofstream rules(m_directory / "acl", std::ios::binary | std::ios::trunc);
        rules << m_accessRules;
        if (!rules) {
            m_error = "cannot write the access rules";
            return false;
        }
    }
    auto configPath = m_directory / "mosquitto.conf";
    {
        // Rebuilds the configuration on every launch, so a changed port, TLS or extra lines take
        // effect; the scope closes the file before the broker reads it.
        std::ofstream config(configPath, std::ios::binary | std::ios::trunc);
        config << configuration();
        if (!config) {
            m_error = "cannot write " + configPath.string();
            return false;
        }
    }
    // What it writes is kept across restarts, for a failing test's output.
    ChildProcess::Setup setup;
    std::string program = brokerProgram();
    setup.arguments = { program, "-c", configPath.string() };
    setup.log = m_directory / "broker.log";
    if (!m_process.start(setup)) {
        m_error = "cannot start " + program;
        return false;
    }
    return true;
}

bool MosquittoBroker::waitUntilAnswering()
{
    // Polls every 10 ms for up to 10 seconds; a child that exited is reported at once instead of
    // waiting out the deadline.
    auto deadline = BrokerClock::now() + std::chrono::seconds(10);
    while (BrokerClock::now() < deadline) {
        if (m_process.hasEnded()) {
            m_error = "the broker exited at start";
            return false;
        }
        if (portAnswers(m_host, m_port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_error = "the broker did not answer on port " + std::to_string(m_port) + " within 10 seconds";
    return false;
}

// Allows 5 seconds after SIGTERM before SIGKILL; m_port is kept, so the next start reuses it.
void MosquittoBroker::stop() { m_process.stop(std::chrono::seconds(5)); }

// SIGSTOP cannot be caught, so the broker halts with its sockets open; stop() still ends it, since
// ChildProcess::stop sends SIGCONT first.
void MosquittoBroker::pause() { m_process.signal(SIGSTOP); }

void MosquittoBroker::resume() { m_process.signal(SIGCONT); }

std::string MosquittoBroker::output() const { return readFile(m_directory / "broker.log"); }

} // namespace testsupport
