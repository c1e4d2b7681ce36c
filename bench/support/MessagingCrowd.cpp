/*
 * Stands in for many messaging-channel members inside this process as plain mosquitto (MQTT)
 * connections. The constructor makes a handle per member. startArriving sets each member's
 * credentials, will, callbacks and due time, then splits the members into shards, each driven by a
 * worker thread that connects the members who are due and reads and writes their sockets through
 * poll. The library callbacks run on those workers: on connect they subscribe and publish presence
 * and membership, a completed membership publish marks the member arrived, and incoming messages
 * count toward settling and toward the watched message. All of this is kept under State::mutex,
 * with `changed` waking the waiting methods. A second mutex, `connecting`, keeps program starts
 * apart from socket opening, and the destructor stops and joins the workers before it disconnects
 * the handles.
 */
#include "bench/support/MessagingCrowd.h"

#include "platform/foundation/Uuid.h"
#include "platform/rtm/mqtt/MqttEnvelope.h"
#include "platform/rtm/mqtt/MqttTopic.h"

#include <fcntl.h>
#include <mosquitto.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <set>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace bench {

namespace {

// Passed to mosquitto_connect; loop_misc in run sends the pings it needs.
constexpr int kKeepAliveSeconds = 60;
// What one member reads or writes at a turn at most (it stops earlier when
// the socket has no more): enough that a member with much waiting drains it
// in a few turns, yet no member holds up the others for long.
constexpr int kPacketsPerTurn = 64;
// Threads the crowd reads on at most, one per 250 members.
constexpr std::size_t kThreads = 4;

// The descriptors this process has open.
std::set<int> openDescriptors()
{
    // Entries that don't parse as numbers are skipped; when /proc/self/fd cannot be read, the set
    // is empty.
    std::set<int> open;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int descriptor = -1;
        auto name = entry.path().filename().string();
        if (std::from_chars(name.data(), name.data() + name.size(), descriptor).ec == std::errc())
            open.insert(descriptor);
    }
    return open;
}

// Keeps the descriptors opened since `before` (the members' connections and
// the broker library's own wake-up pairs) from the programs started later: a
// client would find its own connection past the numbers its broker library
// can wait on.
void closeOnExecSince(const std::set<int>& before)
{
    // Marks every descriptor not in `before`, including any another thread of the process opened
    // meanwhile.
    for (int descriptor : openDescriptors())
        if (!before.contains(descriptor))
            ::fcntl(descriptor, F_SETFD, ::fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
}

} // namespace

// Shared by the shards, the callbacks (through Connection::crowd) and the public methods.
struct MessagingCrowd::State {
    struct Connection {
        State* crowd { nullptr };
        std::string userId;
        std::string token;
        std::string session;
        mosquitto* handle { nullptr };
        // The message id of the member's membership publish; -1 until the connect callback has
        // stored it.
        int membershipMessage { -1 };
        // When he is to connect, from the start of the arrival.
        Clock::duration dueAfter {};
        bool arrived { false };
        // Whether he had arrived when the watch began.
        bool inAtWatch { false };
        std::optional<Clock::time_point> arrivedAt;
        // Presences and memberships of the crowd's members heard, his own included.
        std::size_t membersHeard { 0 };
        std::optional<Clock::time_point> settledAt;
        std::optional<Clock::time_point> watchedAt;
    };

    Lesson lesson;
    std::unordered_set<std::string> memberIds;
    // What was open before the crowd opened anything.
    std::set<int> descriptorsBefore;
    // Owns the connections; shards and callbacks hold plain pointers into it.
    std::vector<std::unique_ptr<Connection>> connections;
    // Held by a worker while it opens a member's connection, and by
    // whoever starts a program meanwhile.
    std::mutex connecting;
    // Set just before the workers start; each dueAfter counts from it.
    Clock::time_point arrivalStarted;
    // A few threads share the members, so that the crowd keeps up with the
    // broker when the machine has cores for it.
    struct Shard {
        std::vector<Connection*> members;
        // The first member not yet connected (the shard's own thread's).
        std::size_t nextToConnect { 0 };
        std::thread worker;
    };
    std::vector<std::unique_ptr<Shard>> shards;
    // Guards arrived, connectError, the watch and each connection's flags and times.
    std::mutex mutex;
    std::size_t arrived { 0 };
    // Only the first connection failure is kept.
    std::string connectError;
    std::condition_variable changed;
    // Empty until watchFor, and no watch is checked while it is empty.
    std::string watchedTopic;
    std::string watchedText;
    // Updated from the workers without the mutex.
    std::atomic<std::size_t> received { 0 };
    std::atomic<std::size_t> rosterReceived { 0 };
    std::atomic<bool> stopping { false };

    void run(Shard& shard);
    void connectDue(Shard& shard);
};

namespace {

using Connection = MessagingCrowd::State::Connection;

// A nonzero code means the broker refused the member, who then never arrives. The subscriptions
// use QoS 1, presence and membership are published retained, and the membership's message id is
// stored under the mutex, where published compares it.
void connected(mosquitto* handle, void* data, int code)
{
    auto& connection = *static_cast<Connection*>(data);
    if (code != 0)
        return;
    const auto& lesson = connection.crowd->lesson;
    // What the client subscribes to at its log-in and when it joins the channel.
    for (const auto& filter : { platform::MqttTopic::presenceFilter(lesson.appId),
             platform::MqttTopic::peerInboxFilter(lesson.appId, connection.userId),
             platform::MqttTopic::ownMembershipsFilter(lesson.appId, connection.userId),
             platform::MqttTopic::membershipFilter(lesson.appId, lesson.channelId),
             platform::MqttTopic::channelMessageFilter(lesson.appId, lesson.channelId) })
        mosquitto_subscribe(handle, nullptr, filter.c_str(), 1);
    // Presence online with this connection's session.
    auto presence = platform::MqttEnvelope::presence({ true, connection.session });
    auto presenceTopic = platform::MqttTopic::presence(lesson.appId, connection.userId);
    mosquitto_publish(handle, nullptr, presenceTopic.c_str(), static_cast<int>(presence.size()), presence.data(), 1, true);
    auto membership = platform::MqttEnvelope::membership(connection.session);
    auto membershipTopic = platform::MqttTopic::membership(lesson.appId, lesson.channelId, connection.userId);
    int message = 0;
    // `message` receives the id the library gives this publish.
    mosquitto_publish(handle, &message, membershipTopic.c_str(), static_cast<int>(membership.size()), membership.data(), 1, true);
    std::lock_guard lock(connection.crowd->mutex);
    connection.membershipMessage = message;
}

// Runs for every completed publish; only the membership's counts, and only once per member.
void published(mosquitto*, void* data, int message)
{
    auto& connection = *static_cast<Connection*>(data);
    std::lock_guard lock(connection.crowd->mutex);
    if (message != connection.membershipMessage || connection.arrived)
        return;
    connection.arrived = true;
    ++connection.crowd->arrived;
    connection.arrivedAt = MessagingCrowd::Clock::now();
    connection.crowd->changed.notify_all();
}

// Every message counts toward `received`, and every presence or membership, from anyone, toward
// `rosterReceived`. Only those of crowd members count toward settling: with 100 members, a member
// settles after 200, his own included, and a message delivered twice counts twice.
void messageArrived(mosquitto*, void* data, const mosquitto_message* message)
{
    auto& connection = *static_cast<Connection*>(data);
    auto& crowd = *connection.crowd;
    ++crowd.received;
    auto topic = message->topic ? platform::MqttTopic::parse(message->topic) : std::nullopt;
    bool roster = topic && (topic->kind == platform::MqttTopic::Kind::Presence || topic->kind == platform::MqttTopic::Kind::Membership);
    if (roster)
        ++crowd.rosterReceived;
    std::lock_guard lock(crowd.mutex);
    if (!connection.settledAt && roster && crowd.memberIds.contains(topic->userId)) {
        if (++connection.membersHeard >= 2 * crowd.connections.size()) {
            connection.settledAt = MessagingCrowd::Clock::now();
            crowd.changed.notify_all();
        }
    }
    // Only a member's first message on exactly the watched topic whose payload contains the
    // watched text is timed.
    if (connection.watchedAt || crowd.watchedTopic.empty() || !message->topic || crowd.watchedTopic != message->topic)
        return;
    // A negative payload length is taken as 0.
    std::string_view payload(static_cast<const char*>(message->payload), static_cast<std::size_t>(std::max(0, message->payloadlen)));
    if (payload.find(crowd.watchedText) == std::string_view::npos)
        return;
    connection.watchedAt = MessagingCrowd::Clock::now();
    crowd.changed.notify_all();
}

} // namespace

// Connects the members whose time has come, each connection kept from the
// programs started later.
void MessagingCrowd::State::connectDue(Shard& shard)
{
    // Once every member of the shard is connected, it returns without taking the lock.
    auto& members = shard.members;
    auto& next = shard.nextToConnect;
    if (next == members.size())
        return;
    auto now = Clock::now();
    // Held across the connects, so whileNoneConnects cannot start a program while a socket is not
    // yet close-on-exec.
    std::lock_guard lock(connecting);
    // Connects in shard order every member whose due time has passed; within a shard the due times
    // only grow.
    for (; next < members.size() && arrivalStarted + members[next]->dueAfter <= now; ++next) {
        auto& connection = *members[next];
        // A failed connect records the first error and moves on, so that member never arrives.
        if (int code = mosquitto_connect(connection.handle, lesson.host.c_str(), lesson.port, kKeepAliveSeconds);
            code != MOSQ_ERR_SUCCESS) {
            std::lock_guard stateLock(mutex);
            if (connectError.empty())
                connectError = "member " + connection.userId + " cannot reach the broker: " + mosquitto_strerror(code);
            continue;
        }
        if (int socket = mosquitto_socket(connection.handle); socket >= 0)
            ::fcntl(socket, F_SETFD, ::fcntl(socket, F_GETFD) | FD_CLOEXEC);
    }
    // After the last connection, every other descriptor opened since construction is swept as
    // well.
    if (next == members.size())
        closeOnExecSince(descriptorsBefore);
}

// Connects the shard's members as they are due, and reads and writes for
// each as their sockets become ready; the keep-alive once a second.
void MessagingCrowd::State::run(Shard& shard)
{
    std::vector<pollfd> ready;
    std::vector<Connection*> polled;
    auto lastHousekeeping = Clock::now();
    while (!stopping) {
        connectDue(shard);
        ready.clear();
        polled.clear();
        for (auto* connection : shard.members) {
            int socket = mosquitto_socket(connection->handle);
            if (socket < 0)
                continue;
            // Always read; write only when the library has something queued.
            short events = POLLIN;
            if (mosquitto_want_write(connection->handle))
                events |= POLLOUT;
            ready.push_back({ socket, events, 0 });
            polled.push_back(connection);
        }
        // At most 50 ms, less when the next member is due sooner: due in 12 ms gives 12, already
        // due gives 0.
        int wait = 50;
        if (shard.nextToConnect < shard.members.size()) {
            auto untilNext = arrivalStarted + shard.members[shard.nextToConnect]->dueAfter - Clock::now();
            wait = static_cast<int>(std::clamp<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(untilNext).count(), 0, wait));
        }
        // A failed poll, e.g. an interrupted one, just starts the next turn.
        if (::poll(ready.data(), ready.size(), wait) < 0)
            continue;
        for (std::size_t i = 0; i < ready.size(); ++i) {
            // Errors and hang-ups also go to loop_read, so the library notices the lost
            // connection.
            if (ready[i].revents & (POLLIN | POLLERR | POLLHUP))
                mosquitto_loop_read(polled[i]->handle, kPacketsPerTurn);
            if (ready[i].revents & POLLOUT)
                mosquitto_loop_write(polled[i]->handle, kPacketsPerTurn);
        }
        // Once a second, for every member of the shard, connected or not.
        if (Clock::now() - lastHousekeeping >= std::chrono::seconds(1)) {
            lastHousekeeping = Clock::now();
            for (auto* connection : shard.members)
                mosquitto_loop_misc(connection->handle);
        }
    }
}

// The descriptors are listed before the library or any handle opens one; each handle gets its
// connection as user data, with a clean session.
MessagingCrowd::MessagingCrowd(Lesson lesson, std::vector<Member> members)
    : m_state(std::make_unique<State>())
{
    mosquitto_lib_init();
    m_state->descriptorsBefore = openDescriptors();
    m_state->lesson = std::move(lesson);
    for (auto& member : members) {
        auto connection = std::make_unique<Connection>();
        connection->crowd = m_state.get();
        connection->userId = std::move(member.userId);
        connection->token = std::move(member.token);
        connection->session = platform::makeUuidString();
        connection->handle = mosquitto_new(nullptr, true, connection.get());
        m_state->memberIds.insert(connection->userId);
        m_state->connections.push_back(std::move(connection));
    }
    // The library's own wake-up pairs, made with each handle.
    closeOnExecSince(m_state->descriptorsBefore);
}

// The workers use the handles, so they are stopped and joined before any handle is disconnected
// and destroyed; the single write tries to send the disconnect.
MessagingCrowd::~MessagingCrowd()
{
    m_state->stopping = true;
    for (const auto& shard : m_state->shards)
        if (shard->worker.joinable())
            shard->worker.join();
    for (const auto& connection : m_state->connections) {
        mosquitto_disconnect(connection->handle);
        mosquitto_loop_write(connection->handle, 1);
        mosquitto_destroy(connection->handle);
    }
}

// All members at once, then waits until everyone has arrived and settled.
std::optional<MessagingCrowd::Arrival> MessagingCrowd::arrive(double timeoutSeconds, std::string& error)
{
    startArriving(0);
    return waitUntilArrived(timeoutSeconds, error);
}

// The will is a retained offline presence for the session. Due times are spread * i / count: 60 s
// over 4 members gives 0, 15, 30 and 45 s. Members are dealt round robin to the shards, and with
// no members no loop runs.
void MessagingCrowd::startArriving(double spreadSeconds)
{
    const auto& lesson = m_state->lesson;
    auto count = m_state->connections.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto& connection = *m_state->connections[i];
        auto* handle = connection.handle;
        mosquitto_username_pw_set(handle, connection.userId.c_str(), connection.token.c_str());
        auto will = platform::MqttEnvelope::presence({ false, connection.session });
        auto willTopic = platform::MqttTopic::presence(lesson.appId, connection.userId);
        mosquitto_will_set(handle, willTopic.c_str(), static_cast<int>(will.size()), will.data(), 1, true);
        mosquitto_connect_callback_set(handle, connected);
        mosquitto_publish_callback_set(handle, published);
        mosquitto_message_callback_set(handle, messageArrived);
        connection.dueAfter = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(spreadSeconds * static_cast<double>(i) / static_cast<double>(count)));
    }
    auto shardCount = std::clamp<std::size_t>(count / 250, 1, kThreads);
    for (std::size_t i = 0; i < shardCount; ++i)
        m_state->shards.push_back(std::make_unique<State::Shard>());
    for (std::size_t i = 0; i < count; ++i)
        m_state->shards[i % shardCount]->members.push_back(m_state->connections[i].get());
    // Set before the threads are made, so each worker sees it.
    m_state->arrivalStarted = Clock::now();
    for (const auto& shard : m_state->shards)
        shard->worker = std::thread([state = m_state.get(), shard = shard.get()] { state->run(*shard); });
}

// Also wakes on a connect error; true only if `count` members have arrived.
bool MessagingCrowd::waitForArrivals(std::size_t count, double timeoutSeconds)
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(
        lock, std::chrono::duration<double>(timeoutSeconds), [&] { return m_state->arrived >= count || !m_state->connectError.empty(); })
        && m_state->arrived >= count;
}

// Needs every member both arrived and settled; a connect error doesn't end this wait early, but on
// timeout it is added to the counts in `error`.
std::optional<MessagingCrowd::Arrival> MessagingCrowd::waitUntilArrived(double timeoutSeconds, std::string& error)
{
    std::unique_lock lock(m_state->mutex);
    auto everyone = [&] {
        return std::all_of(m_state->connections.begin(), m_state->connections.end(),
            [](const auto& connection) { return connection->arrived && connection->settledAt; });
    };
    if (!m_state->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), everyone)) {
        auto count = [&](auto predicate) {
            return std::to_string(std::count_if(m_state->connections.begin(), m_state->connections.end(), predicate));
        };
        error = count([](const auto& connection) { return connection->arrived; }) + " of "
            + std::to_string(m_state->connections.size()) + " members arrived, "
            + count([](const auto& connection) { return connection->settledAt.has_value(); }) + " heard of all"
            + (m_state->connectError.empty() ? "" : "; " + m_state->connectError);
        return std::nullopt;
    }
    // Each time is the latest over all members; with no members both keep their default values.
    Arrival arrival;
    for (const auto& connection : m_state->connections) {
        arrival.acknowledged = std::max(arrival.acknowledged, *connection->arrivedAt);
        arrival.settled = std::max(arrival.settled, *connection->settledAt);
    }
    return arrival;
}

std::size_t MessagingCrowd::arrivals() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->arrived;
}

// Holds the same lock as connectDue for as long as `work` runs.
void MessagingCrowd::whileNoneConnects(const std::function<void()>& work)
{
    std::lock_guard lock(m_state->connecting);
    work();
}

// Clears earlier watch times; the members arrived at this moment are the ones waitForWatched waits
// for, and their number is returned.
std::size_t MessagingCrowd::watchFor(const std::string& senderId, const std::string& text)
{
    std::lock_guard lock(m_state->mutex);
    m_state->watchedTopic = platform::MqttTopic::channelMessage(m_state->lesson.appId, m_state->lesson.channelId, senderId);
    m_state->watchedText = text;
    for (const auto& connection : m_state->connections) {
        connection->watchedAt.reset();
        connection->inAtWatch = connection->arrived;
    }
    return m_state->arrived;
}

// Waits for every member who was in at the watch; on timeout it returns the sorted times of only
// those reached.
std::vector<MessagingCrowd::Clock::time_point> MessagingCrowd::waitForWatched(double timeoutSeconds)
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
        return std::all_of(m_state->connections.begin(), m_state->connections.end(),
            [](const auto& connection) { return !connection->inAtWatch || connection->watchedAt.has_value(); });
    });
    std::vector<Clock::time_point> times;
    for (const auto& connection : m_state->connections)
        if (connection->inAtWatch && connection->watchedAt)
            times.push_back(*connection->watchedAt);
    std::sort(times.begin(), times.end());
    return times;
}

// Members who arrived after watchFor but still saw the watched message.
std::size_t MessagingCrowd::watchedByLaterArrivals() const
{
    std::lock_guard lock(m_state->mutex);
    return static_cast<std::size_t>(std::count_if(m_state->connections.begin(), m_state->connections.end(),
        [](const auto& connection) { return !connection->inAtWatch && connection->watchedAt.has_value(); }));
}

// Read without the mutex.
std::size_t MessagingCrowd::messagesReceived() const { return m_state->received; }

std::size_t MessagingCrowd::rosterMessagesReceived() const { return m_state->rosterReceived; }

// Sums each worker thread's own processor clock; threads not started or already joined add
// nothing.
double MessagingCrowd::processorSeconds() const
{
    double seconds = 0;
    for (const auto& shard : m_state->shards) {
        clockid_t clock {};
        timespec spent {};
        if (shard->worker.joinable() && ::pthread_getcpuclockid(shard->worker.native_handle(), &clock) == 0
            && ::clock_gettime(clock, &spent) == 0)
            seconds += static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
    }
    return seconds;
}

} // namespace bench
