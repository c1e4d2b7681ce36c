#include "bench/support/MessagingCrowd.h"

#include "platform/foundation/Uuid.h"
#include "platform/rtm/mqtt/MqttEnvelope.h"
#include "platform/rtm/mqtt/MqttTopic.h"

#include <fcntl.h>
#include <mosquitto.h>
#include <poll.h>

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

constexpr int kKeepAliveSeconds = 60;
// What one member reads or writes at a turn at most (it stops earlier when
// the socket has no more): enough that a member with much waiting drains it
// in a few turns, yet no member holds up the others for long.
constexpr int kPacketsPerTurn = 64;

// The descriptors this process has open.
std::set<int> openDescriptors()
{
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
    for (int descriptor : openDescriptors())
        if (!before.contains(descriptor))
            ::fcntl(descriptor, F_SETFD, ::fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
}

} // namespace

struct MessagingCrowd::State {
    struct Connection {
        State* crowd { nullptr };
        std::string userId;
        std::string token;
        std::string session;
        mosquitto* handle { nullptr };
        int membershipMessage { -1 };
        bool arrived { false };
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
    std::vector<std::unique_ptr<Connection>> connections;
    std::mutex mutex;
    std::condition_variable changed;
    std::string watchedTopic;
    std::string watchedText;
    std::atomic<std::size_t> received { 0 };
    std::atomic<bool> stopping { false };
    std::thread worker;

    void run();
};

namespace {

using Connection = MessagingCrowd::State::Connection;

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
    auto presence = platform::MqttEnvelope::presence({ true, connection.session });
    auto presenceTopic = platform::MqttTopic::presence(lesson.appId, connection.userId);
    mosquitto_publish(handle, nullptr, presenceTopic.c_str(), static_cast<int>(presence.size()), presence.data(), 1, true);
    auto membership = platform::MqttEnvelope::membership(connection.session);
    auto membershipTopic = platform::MqttTopic::membership(lesson.appId, lesson.channelId, connection.userId);
    int message = 0;
    mosquitto_publish(handle, &message, membershipTopic.c_str(), static_cast<int>(membership.size()), membership.data(), 1, true);
    std::lock_guard lock(connection.crowd->mutex);
    connection.membershipMessage = message;
}

void published(mosquitto*, void* data, int message)
{
    auto& connection = *static_cast<Connection*>(data);
    std::lock_guard lock(connection.crowd->mutex);
    if (message != connection.membershipMessage || connection.arrived)
        return;
    connection.arrived = true;
    connection.arrivedAt = MessagingCrowd::Clock::now();
    connection.crowd->changed.notify_all();
}

void messageArrived(mosquitto*, void* data, const mosquitto_message* message)
{
    auto& connection = *static_cast<Connection*>(data);
    auto& crowd = *connection.crowd;
    ++crowd.received;
    std::lock_guard lock(crowd.mutex);
    if (!connection.settledAt && message->topic) {
        auto topic = platform::MqttTopic::parse(message->topic);
        if (topic && topic->kind != platform::MqttTopic::Kind::ChannelMessage && topic->kind != platform::MqttTopic::Kind::PeerMessage
            && crowd.memberIds.contains(topic->userId)) {
            if (++connection.membersHeard >= 2 * crowd.connections.size()) {
                connection.settledAt = MessagingCrowd::Clock::now();
                crowd.changed.notify_all();
            }
        }
    }
    if (connection.watchedAt || crowd.watchedTopic.empty() || !message->topic || crowd.watchedTopic != message->topic)
        return;
    std::string_view payload(static_cast<const char*>(message->payload), static_cast<std::size_t>(std::max(0, message->payloadlen)));
    if (payload.find(crowd.watchedText) == std::string_view::npos)
        return;
    connection.watchedAt = MessagingCrowd::Clock::now();
    crowd.changed.notify_all();
}

} // namespace

// Reads and writes for every member as their sockets become ready; the
// keep-alive once a second.
void MessagingCrowd::State::run()
{
    std::vector<pollfd> ready;
    std::vector<Connection*> polled;
    auto lastHousekeeping = Clock::now();
    while (!stopping) {
        ready.clear();
        polled.clear();
        for (const auto& connection : connections) {
            int socket = mosquitto_socket(connection->handle);
            if (socket < 0)
                continue;
            short events = POLLIN;
            if (mosquitto_want_write(connection->handle))
                events |= POLLOUT;
            ready.push_back({ socket, events, 0 });
            polled.push_back(connection.get());
        }
        if (::poll(ready.data(), ready.size(), 50) < 0)
            continue;
        for (std::size_t i = 0; i < ready.size(); ++i) {
            if (ready[i].revents & (POLLIN | POLLERR | POLLHUP))
                mosquitto_loop_read(polled[i]->handle, kPacketsPerTurn);
            if (ready[i].revents & POLLOUT)
                mosquitto_loop_write(polled[i]->handle, kPacketsPerTurn);
        }
        if (Clock::now() - lastHousekeeping >= std::chrono::seconds(1)) {
            lastHousekeeping = Clock::now();
            for (const auto& connection : connections)
                mosquitto_loop_misc(connection->handle);
        }
    }
}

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
}

MessagingCrowd::~MessagingCrowd()
{
    m_state->stopping = true;
    if (m_state->worker.joinable())
        m_state->worker.join();
    for (const auto& connection : m_state->connections) {
        mosquitto_disconnect(connection->handle);
        mosquitto_loop_write(connection->handle, 1);
        mosquitto_destroy(connection->handle);
    }
}

std::optional<MessagingCrowd::Arrival> MessagingCrowd::arrive(double timeoutSeconds, std::string& error)
{
    const auto& lesson = m_state->lesson;
    for (const auto& connection : m_state->connections) {
        auto* handle = connection->handle;
        mosquitto_username_pw_set(handle, connection->userId.c_str(), connection->token.c_str());
        auto will = platform::MqttEnvelope::presence({ false, connection->session });
        auto willTopic = platform::MqttTopic::presence(lesson.appId, connection->userId);
        mosquitto_will_set(handle, willTopic.c_str(), static_cast<int>(will.size()), will.data(), 1, true);
        mosquitto_connect_callback_set(handle, connected);
        mosquitto_publish_callback_set(handle, published);
        mosquitto_message_callback_set(handle, messageArrived);
        if (int code = mosquitto_connect(handle, lesson.host.c_str(), lesson.port, kKeepAliveSeconds); code != MOSQ_ERR_SUCCESS) {
            error = "member " + connection->userId + " cannot reach the broker: " + mosquitto_strerror(code);
            return std::nullopt;
        }
    }
    closeOnExecSince(m_state->descriptorsBefore);
    m_state->worker = std::thread([state = m_state.get()] { state->run(); });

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
            + count([](const auto& connection) { return connection->settledAt.has_value(); }) + " heard of all";
        return std::nullopt;
    }
    Arrival arrival;
    for (const auto& connection : m_state->connections) {
        arrival.acknowledged = std::max(arrival.acknowledged, *connection->arrivedAt);
        arrival.settled = std::max(arrival.settled, *connection->settledAt);
    }
    return arrival;
}

void MessagingCrowd::watchFor(const std::string& senderId, const std::string& text)
{
    std::lock_guard lock(m_state->mutex);
    m_state->watchedTopic = platform::MqttTopic::channelMessage(m_state->lesson.appId, m_state->lesson.channelId, senderId);
    m_state->watchedText = text;
    for (const auto& connection : m_state->connections)
        connection->watchedAt.reset();
}

std::vector<MessagingCrowd::Clock::time_point> MessagingCrowd::waitForWatched(double timeoutSeconds)
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
        return std::all_of(m_state->connections.begin(), m_state->connections.end(),
            [](const auto& connection) { return connection->watchedAt.has_value(); });
    });
    std::vector<Clock::time_point> times;
    for (const auto& connection : m_state->connections)
        if (connection->watchedAt)
            times.push_back(*connection->watchedAt);
    std::sort(times.begin(), times.end());
    return times;
}

std::size_t MessagingCrowd::messagesReceived() const { return m_state->received; }

} // namespace bench
