/*
 * Runs a private janus media server as a child process for one test and talks to it over HTTP. The
 * constructor makes a temporary folder and an RTP port block, then start() picks loopback ports,
 * writes the configuration files, launches the process and polls the public API until it answers.
 * Later requests go through the admin API with the generated admin secret: askAdmin for sessions
 * and handles, askVideoRoom for the video-room plugin. Rooms made by createRoom are recorded in
 * m_rooms and made again whenever start() brings the server back up.
 */
#include "tests/support/net/JanusServer.h"

#include "platform/foundation/Json.h"
#include "platform/net/HttpTransfer.h"
#include "tests/support/net/LoopbackPort.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// start() tries this many launches. A launch that fails or never answers is stopped, and each
// later attempt gets fresh ports.
constexpr int kLaunchAttempts = 3;
// Bounds the polling in waitUntilAnswering, which checks about every 50 ms.
constexpr auto kStartTimeout = std::chrono::seconds(15);
constexpr auto kStopTimeout = std::chrono::seconds(5);

// A loopback port nobody listens on now. Another process may take it before
// the server does; the server then fails to start and is launched again.

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    // Replaces any earlier file, so a restart rewrites each configuration with the ports picked
    // for it. The stream's state after writing catches a failed open or write, and the exception
    // propagates out of start().
    std::ofstream out(path);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// The address this machine reaches others from (no packet is sent). The
// server never gathers candidates on loopback, so this one address keeps its
// candidates to one; empty when the machine has no route.
std::string firstAddress()
{
    // Connecting a UDP socket sends nothing; it only makes the kernel choose a route and with it
    // the local address, which getsockname then reads. A failure at any of the three steps leaves
    // the result empty, and the socket is closed on every path after it was made.
    int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return {};
    sockaddr_in remote {};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(9);
    ::inet_pton(AF_INET, "1.1.1.1", &remote.sin_addr);
    sockaddr_in local {};
    socklen_t length = sizeof(local);
    std::string address;
    char text[INET_ADDRSTRLEN] = {};
    if (::connect(probe, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length) == 0
        && ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text)))
        address = text;
    ::close(probe);
    return address;
}

std::string randomText()
{
    // Two 64-bit draws are written in decimal and joined, so the text is up to 40 digits long. A
    // fresh engine is seeded on each call.
    std::mt19937_64 random { std::random_device {}() };
    return std::to_string(random()) + std::to_string(random());
}

} // namespace

// Only a LessonService server gets a room admin key. With the key empty, createRoom sends none and
// the plugin configuration names none.
JanusServer::JanusServer(Access access, int sessionTimeout)
    : m_access(access)
    , m_sessionTimeout(sessionTimeout)
    , m_adminSecret(randomText())
    , m_roomAdminKey(access == Access::LessonService ? randomText() : std::string())
{
    // mkdtemp replaces the trailing XXXXXX in place, so once it succeeds the string holds the new
    // folder's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "janus-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder for the media server");
    m_folder = pattern;
    // A block of 200 ports of its own, so that servers of tests running side
    // by side rarely meet.
    std::mt19937 random { std::random_device {}() };
    // The base is a multiple of 200 from 20000 to 59800. For example, a draw giving 3 yields
    // 20600, and the configuration then names the range 20600-20799.
    m_rtpBase = 20000 + static_cast<int>(random() % 200) * 200;
    // Its result is not checked here; a caller learns of a failed start through isRunning(), and
    // the folder with its log is still there for log().
    start();
}

JanusServer::~JanusServer()
{
    // The process is ended first so that nothing writes into the folder while it is removed. The
    // error_code overload keeps the destructor from throwing.
    stop();
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
}

std::string JanusServer::url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/janus"; }

std::string JanusServer::adminUrl() const { return "http://127.0.0.1:" + std::to_string(m_adminPort) + "/admin"; }

std::optional<platform::Json> JanusServer::askVideoRoom(const platform::Json& request) const
{
    // The plugin request travels inside a message_plugin call of the admin API, so the admin
    // secret authorises it. The plugin's own answer is the "response" object, returned only when
    // the outer answer says success. A body that does not parse as a JSON object gives nothing.
    platform::Json call { { "janus", "message_plugin" }, { "plugin", "janus.plugin.videoroom" },
        { "transaction", "room" }, { "admin_secret", m_adminSecret }, { "request", request } };
    auto response = platform::HttpTransfer::perform(
        platform::HttpRequest { adminUrl(), platform::HttpMethod::Post, {}, call.dump(), 5 });
    auto answer = platform::parseJson(response.body);
    if (!answer || !answer->is_object() || answer->value("janus", std::string()) != "success"
        || !answer->contains("response") || !(*answer)["response"].is_object())
        return std::nullopt;
    return (*answer)["response"];
}

std::optional<platform::Json> JanusServer::askAdmin(const std::string& path, platform::Json request) const
{
    // The request is taken by value so the transaction and admin secret can be added to the
    // caller's request. `path` is empty for the server itself, or "/<session>" or
    // "/<session>/<handle>" below it.
    request["transaction"] = "admin";
    request["admin_secret"] = m_adminSecret;
    auto response = platform::HttpTransfer::perform(
        platform::HttpRequest { adminUrl() + path, platform::HttpMethod::Post, {}, request.dump(), 5 });
    auto answer = platform::parseJson(response.body);
    if (!answer || !answer->is_object() || answer->value("janus", std::string()) != "success")
        return std::nullopt;
    return answer;
}

namespace {

// Whether `value` holds a "feed_id" of `feed` anywhere.
bool namesFeed(const platform::Json& value, const std::string& feed)
{
    // Searches the whole tree. For feed "u1", {"streams":[{"feed_id":"u1"}]} is found through the
    // object, the array and the inner object, while a numeric feed_id never matches.
    if (value.is_object()) {
        for (const auto& [key, item] : value.items())
            if ((key == "feed_id" && item.is_string() && item.get<std::string>() == feed) || namesFeed(item, feed))
                return true;
    } else if (value.is_array()) {
        for (const auto& item : value)
            if (namesFeed(item, feed))
                return true;
    }
    return false;
}

std::vector<std::uint64_t> idsIn(const std::optional<platform::Json>& answer, const char* key)
{
    // A missing answer, a missing key or a value that is not an array gives an empty list. Entries
    // that are not unsigned numbers are skipped, so callers just loop over what remains.
    std::vector<std::uint64_t> ids;
    if (answer && answer->contains(key) && (*answer)[key].is_array())
        for (const auto& id : (*answer)[key])
            if (id.is_number_unsigned())
                ids.push_back(id.get<std::uint64_t>());
    return ids;
}

} // namespace

int JanusServer::breakSubscriptions(const std::string& room, const std::string& feed, SubscriptionFault fault) const
{
    int hit = 0;
    // Walks every session, then every handle in it, asking for handle_info. Handles that vanish
    // between the listing and the asking give no answer and are skipped.
    for (auto session : idsIn(askAdmin("", { { "janus", "list_sessions" } }), "sessions")) {
        std::string sessionPath = "/" + std::to_string(session);
        for (auto handle : idsIn(askAdmin(sessionPath, { { "janus", "list_handles" } }), "handles")) {
            std::string handlePath = sessionPath + "/" + std::to_string(handle);
            auto info = askAdmin(handlePath, { { "janus", "handle_info" } });
            if (!info || !info->contains("info") || !(*info)["info"].is_object())
                continue;
            // A handle counts only if it is a video-room subscriber in `room` whose plugin data
            // names `feed` somewhere. The room is compared as a string because the plugin is
            // configured with string ids.
            auto specific = (*info)["info"].value("plugin_specific", platform::Json::object());
            if (!specific.is_object() || specific.value("type", std::string()) != "subscriber"
                || specific.value("room", std::string()) != room || !namesFeed(specific, feed))
                continue;
            const char* request = fault == SubscriptionFault::HangUp ? "hangup_webrtc" : "detach_handle";
            // Counted only when the admin API answers success for the hang-up or the detach.
            hit += askAdmin(handlePath, { { "janus", request } }).has_value();
        }
    }
    return hit;
}

bool JanusServer::createRoom(const std::string& room, const std::string& pin)
{
    // Makes private rooms for up to 8 publishers. The pin is sent only when given, and the
    // plugin's admin key only on a LessonService server, where rooms are made only with that key.
    platform::Json request { { "request", "create" }, { "room", room }, { "publishers", 8 }, { "is_private", true } };
    if (!pin.empty())
        request["pin"] = pin;
    if (!m_roomAdminKey.empty())
        request["admin_key"] = m_roomAdminKey;
    auto answer = askVideoRoom(request);
    // Only a "created" answer counts; anything else, an error answer included, gives false. The
    // (room, pin) pair is recorded once, and start() replays the record after a restart.
    bool made = answer && answer->value("videoroom", std::string()) == "created";
    if (made && std::find(m_rooms.begin(), m_rooms.end(), std::pair(room, pin)) == m_rooms.end())
        m_rooms.emplace_back(room, pin);
    return made;
}

std::optional<std::vector<std::string>> JanusServer::participants(const std::string& room) const
{
    // Only string ids are kept, matching the plugin's string id setting. An empty room gives an
    // empty list, while a missing room or a silent server gives nothing.
    auto answer = askVideoRoom({ { "request", "listparticipants" }, { "room", room } });
    if (!answer || answer->value("videoroom", std::string()) != "participants" || !answer->contains("participants")
        || !(*answer)["participants"].is_array())
        return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& participant : (*answer)["participants"])
        if (participant.is_object() && participant.contains("id") && participant["id"].is_string())
            ids.push_back(participant["id"].get<std::string>());
    return ids;
}

std::string JanusServer::log() const
{
    std::ifstream in(m_folder / "janus.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool JanusServer::start()
{
    // A server that is already running is left as it is, and its rooms are not made again.
    if (isRunning())
        return true;
    // After a stop() the old ports are still set, so the first attempt reuses them. The very first
    // start, with port 0, and every retry pick fresh ports, with the admin port distinct from the
    // public one.
    bool keepPort = m_port != 0;
    for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
        if (!keepPort || attempt > 0) {
            m_port = freeLoopbackPort();
            do
                m_adminPort = freeLoopbackPort();
            while (m_adminPort == m_port);
        }
        // Rewritten on each attempt because the ports in the transport file may have changed.
        writeConfiguration();
        if (launch() && waitUntilAnswering()) {
            // What the server had before it went away.
            auto rooms = m_rooms;
            for (const auto& [room, pin] : rooms)
                createRoom(room, pin);
            return true;
        }
        // Ends a process that launched but never answered before the next attempt reuses the same
        // folder.
        stop();
    }
    return false;
}

void JanusServer::writeConfiguration()
{
    // Each module folder gets a symlink to just the one library it needs, so only that one is
    // found there. Link errors are ignored so a restart, which finds the links already in place,
    // goes on.
    auto conf = m_folder / "conf";
    std::filesystem::create_directories(conf);
    // Folders holding only the one plugin and the one transport; the event
    // handler and logger folders stay empty.
    for (const char* name : { "plugins", "transports", "events", "loggers" })
        std::filesystem::create_directories(m_folder / name);
    std::error_code error;
    std::filesystem::create_symlink(std::filesystem::path(kPluginsFolder) / "libjanus_videoroom.so",
        m_folder / "plugins" / "libjanus_videoroom.so", error);
    std::filesystem::create_symlink(std::filesystem::path(kTransportsFolder) / "libjanus_http.so",
        m_folder / "transports" / "libjanus_http.so", error);

    auto folder = [this](const char* name) { return (m_folder / name).string(); };
    std::ostringstream core;
    core << "general: {\n"
         << "  configs_folder = \"" << conf.string() << "\"\n"
         << "  plugins_folder = \"" << folder("plugins") << "\"\n"
         << "  transports_folder = \"" << folder("transports") << "\"\n"
         << "  events_folder = \"" << folder("events") << "\"\n"
         << "  loggers_folder = \"" << folder("loggers") << "\"\n"
         << "  debug_level = 4\n"
         << "  session_timeout = " << m_sessionTimeout << "\n";
    core << "  admin_secret = \"" << m_adminSecret << "\"\n";
    // Only the LessonService setup turns on token authentication, so there clients need a token
    // stored through the admin API.
    if (m_access == Access::LessonService)
        core << "  token_auth = true\n";
    core << "}\n"
         << "media: {\n"
         << "  rtp_port_range = \"" << m_rtpBase << "-" << m_rtpBase + 199 << "\"\n"
         << "}\n"
         << "nat: {\n";
    // The one address for ICE is named only when firstAddress finds one; otherwise the line is
    // left out.
    if (auto address = firstAddress(); !address.empty())
        core << "  ice_enforce_list = \"" << address << "\"\n";
    core << "  ignore_mdns = true\n"
         << "}\n"
         << "events: {\n"
         << "  broadcast = false\n"
         << "}\n";
    writeFile(conf / "janus.jcfg", core.str());
    writeFile(conf / "janus.transport.http.jcfg",
        "general: {\n  json = \"plain\"\n  base_path = \"/janus\"\n  http = true\n  port = " + std::to_string(m_port)
            + "\n  ip = \"127.0.0.1\"\n  https = false\n}\nadmin: {\n  admin_base_path = \"/admin\"\n  admin_http = true\n"
            + "  admin_ip = \"127.0.0.1\"\n  admin_port = " + std::to_string(m_adminPort) + "\n  admin_https = false\n}\n");
    // string_ids makes room and user ids strings, which createRoom, participants and
    // breakSubscriptions rely on. The LessonService setup adds the admin key and locks forwarding
    // and recording.
    std::string videoRoom = "general: {\n  string_ids = true\n";
    if (m_access == Access::LessonService)
        videoRoom += "  admin_key = \"" + m_roomAdminKey + "\"\n  lock_rtp_forward = true\n  lock_record = true\n";
    writeFile(conf / "janus.plugin.videoroom.jcfg", videoRoom + "}\n");
}

bool JanusServer::launch()
{
    // Its log goes to a file of its own (-L); nothing else it writes is kept.
    ChildProcess::Setup setup;
    // The configuration folder and core file are the ones writeConfiguration just wrote; the log
    // file is the one log() reads.
    setup.arguments = { "janus", "-F", (m_folder / "conf").string(), "-C", (m_folder / "conf" / "janus.jcfg").string(),
        "-L", (m_folder / "janus.log").string(), "-N", "-o" };
    if (!m_process.start(setup))
        return false;
    // A server that crashes leaves no core file (hundreds of MB) where the tests run.
    rlimit noCore { 0, 0 };
    ::prlimit(m_process.pid(), RLIMIT_CORE, &noCore, nullptr);
    return true;
}

bool JanusServer::waitUntilAnswering()
{
    // Asks the public API for info, with a short bound on each request. A successful answer whose
    // body mentions server_info counts as ready.
    platform::HttpRequest info { url(), platform::HttpMethod::Post, {}, R"({"janus":"info","transaction":"ready"})", 1 };
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // A process that has already ended stops the wait at once, instead of after the full 15 s.
        if (m_process.hasEnded())
            return false;
        auto response = platform::HttpTransfer::perform(info);
        if (response.hasAnswer() && response.hasSuccessStatus()
            && response.body.find("server_info") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::optional<std::size_t> JanusServer::sessionCount() const
{
    // No answer gives nothing, while an answer without a session list counts as zero sessions.
    auto answer = askAdmin("", { { "janus", "list_sessions" } });
    if (!answer)
        return std::nullopt;
    return idsIn(answer, "sessions").size();
}

bool JanusServer::limitOpenFiles(unsigned long count)
{
    rlimit limit { count, count };
    // Soft and hard limits are both set to `count`. A server that is not running gives false
    // without trying.
    return isRunning() && ::prlimit(m_process.pid(), RLIMIT_NOFILE, &limit, nullptr) == 0;
}

// SIGSTOP cannot be caught, so the server stops answering anything, its HTTP APIs included, until
// resume().
void JanusServer::pause() { m_process.signal(SIGSTOP); }

void JanusServer::resume() { m_process.signal(SIGCONT); }

void JanusServer::stop() { m_process.stop(kStopTimeout); }

} // namespace testsupport
