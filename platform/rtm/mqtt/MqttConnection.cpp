#include "platform/rtm/mqtt/MqttConnection.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TrustedAuthority.h"
#include "platform/rtm/mqtt/MqttNetworkThreads.h"

#include <mosquitto.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point after(double seconds)
{
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

// A turn of the network loop waits at most this long, so a close or abandon
// request is noticed promptly even when nothing arrives.
constexpr int kLoopTurnMillis { 100 };

void initializeLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string describe(int code)
{
    if (code == MOSQ_ERR_ERRNO)
        return std::strerror(errno);
    return mosquitto_strerror(code);
}

} // namespace

std::shared_ptr<MqttConnection> MqttConnection::open(const BrokerAddress& address,
    const MqttConnectionSettings& settings, const Credentials& credentials, const Will& will, ArrivalSorter sorter,
    std::weak_ptr<Listener> listener)
{
    initializeLibraryOnce();
    // Held by the owner and by the network thread. When the owner lets go,
    // the connection closes, and the network thread keeps it until it has
    // closed: nothing waits for the broker on the owner's thread.
    std::shared_ptr<MqttConnection> shared(new MqttConnection(address, settings, std::move(listener)));
    std::shared_ptr<MqttConnection> connection(shared.get(), [shared](MqttConnection* released) mutable {
        released->close();
        shared.reset();
    });
    connection->m_self = connection;
    connection->m_sorter = std::move(sorter);
    auto* handle = mosquitto_new(credentials.clientId.c_str(), true, connection.get());
    connection->m_mosquitto = handle;
    if (!handle) {
        connection->fail(RtmError::Failure, RtmConnectionChangeReason::LoginFailure, "no MQTT client could be made");
        return connection;
    }
    mosquitto_threaded_set(handle, true);
    // No window on what waits for the broker's acknowledgement: a message
    // held back by one would go out after a DISCONNECT queued meanwhile, and
    // a log-out's farewell with it, leaving the others to think this user is
    // still there.
    mosquitto_max_inflight_messages_set(handle, 0);
    if (address.tls) {
        auto authority = trustedAuthorityFile();
        int code = mosquitto_tls_set(handle, authority ? authority->c_str() : nullptr,
            authority ? nullptr : "/etc/ssl/certs", nullptr, nullptr, nullptr);
        if (code != MOSQ_ERR_SUCCESS) {
            connection->fail(RtmError::Failure, RtmConnectionChangeReason::LoginFailure,
                "cannot use the trusted authority for the broker: " + describe(code));
            return connection;
        }
    }
    mosquitto_username_pw_set(handle, credentials.userId.c_str(), credentials.token.c_str());
    mosquitto_will_set(handle, will.topic.c_str(), static_cast<int>(will.payload.size()), will.payload.data(), 1, true);
    mosquitto_connect_callback_set(handle, &MqttConnection::connected);
    mosquitto_message_callback_set(handle, &MqttConnection::messageReceived);
    mosquitto_publish_callback_set(handle, &MqttConnection::published);
    // After the library's own preparations: their cleanup at exit comes
    // after the exit has stopped the network threads.
    connection->m_thread = MqttNetworkThreads::starting(credentials.userId);
    try {
        std::thread([shared = std::move(shared)]() mutable {
            auto thread = shared->m_thread;
            shared->run();
            // Its last hold, most often: the connection goes before the thread counts as ended.
            shared.reset();
            MqttNetworkThreads::ended(*thread);
        }).detach();
    } catch (const std::system_error& error) {
        MqttNetworkThreads::ended(*connection->m_thread);
        connection->fail(RtmError::Failure, RtmConnectionChangeReason::LoginFailure,
            std::string("no network thread could be started: ") + error.what());
    }
    return connection;
}

MqttConnection::MqttConnection(
    const BrokerAddress& address, const MqttConnectionSettings& settings, std::weak_ptr<Listener> listener)
    : m_address(address)
    , m_settings(settings)
    , m_listener(std::move(listener))
    , m_reconnectDelay(settings.reconnectFirstDelaySeconds)
    , m_gate(settings.arrivalLimits)
{
}

MqttConnection::~MqttConnection()
{
    // The network thread has ended, or never started.
    if (m_mosquitto)
        mosquitto_destroy(m_mosquitto);
}

// --- main thread

std::optional<int> MqttConnection::publish(const std::string& topic, const std::string& payload, bool retain)
{
    if (!m_mosquitto)
        return std::nullopt;
    int messageId = 0;
    // Counted before the call: the acknowledgement may arrive before it returns.
    ++m_inFlight;
    int code = mosquitto_publish(m_mosquitto, &messageId, topic.c_str(), static_cast<int>(payload.size()),
        payload.data(), 1, retain);
    if (code != MOSQ_ERR_SUCCESS) {
        --m_inFlight;
        return std::nullopt;
    }
    return messageId;
}

bool MqttConnection::subscribe(const std::string& filter)
{
    return m_mosquitto && mosquitto_subscribe(m_mosquitto, nullptr, filter.c_str(), 1) == MOSQ_ERR_SUCCESS;
}

bool MqttConnection::unsubscribe(const std::string& filter)
{
    return m_mosquitto && mosquitto_unsubscribe(m_mosquitto, nullptr, filter.c_str()) == MOSQ_ERR_SUCCESS;
}

void MqttConnection::close()
{
    request(&MqttConnection::m_closeRequested);
    if (m_thread)
        m_thread->closing();
}

void MqttConnection::abandon() { request(&MqttConnection::m_abandonRequested); }

void MqttConnection::reconnect() { request(&MqttConnection::m_reconnectRequested); }

void MqttConnection::request(bool MqttConnection::*flag)
{
    {
        std::lock_guard lock(m_mutex);
        this->*flag = true;
    }
    m_wake.notify_all();
}

bool MqttConnection::isRequested(bool MqttConnection::*flag)
{
    std::lock_guard lock(m_mutex);
    return this->*flag;
}

bool MqttConnection::takeReconnectRequest()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_reconnectRequested, false);
}

bool MqttConnection::closeRequested() { return isRequested(&MqttConnection::m_closeRequested); }

bool MqttConnection::abandonRequested() { return isRequested(&MqttConnection::m_abandonRequested); }

void MqttConnection::post(std::function<void(Listener&, MqttConnection&)> event)
{
    if (m_self.expired())
        return;
    enqueued(m_inbox.pushEvent([listener = m_listener, self = m_self, event = std::move(event)] {
        auto target = listener.lock();
        auto connection = self.lock();
        if (target && connection)
            event(*target, *connection);
    }));
}

void MqttConnection::enqueued(MqttArrivalInbox::Pushed pushed)
{
    if (pushed != MqttArrivalInbox::Pushed::NeedsDrain)
        return;
    dispatchMain([self = m_self] {
        if (auto connection = self.lock())
            connection->drain();
    });
}

void MqttConnection::drain()
{
    // A bounded batch per turn of the main loop, so that a burst does not
    // hold up what else waits there.
    constexpr std::size_t batch { 256 };
    bool more = false;
    auto entries = m_inbox.take(batch, more);
    if (more) {
        dispatchMain([self = m_self] {
            if (auto connection = self.lock())
                connection->drain();
        });
    }
    // The caller holds this connection until the batch is done, whatever an entry does.
    for (auto& entry : entries) {
        if (entry.kind == ArrivalKind::Event) {
            entry.event();
            continue;
        }
        auto listener = m_listener.lock();
        if (!listener)
            continue;
        listener->messageArrived(*this, entry.topic, entry.payload, entry.retained);
    }
    reportDrops();
}

void MqttConnection::fail(int errorCode, RtmConnectionChangeReason reason, std::string detail)
{
    post([errorCode, reason, detail = std::move(detail)](Listener& listener, MqttConnection& connection) {
        listener.connectionFailed(connection, errorCode, reason, detail);
    });
}

// --- network thread

bool MqttConnection::pause(double seconds)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_until(lock, after(seconds), [this] { return m_closeRequested || m_abandonRequested; });
}

void MqttConnection::run()
{
    // Around what the process's exit cannot cut short: a connection attempt
    // looks the broker's name up (seconds, with a name server that does not
    // answer), here on the network thread.
    auto beyondReach = [this](auto&& call) {
        m_thread->waiting(true);
        auto result = call();
        m_thread->waiting(false);
        m_thread->stopIfExiting();
        return result;
    };
    m_thread->stopIfExiting();
    auto loginDeadline = after(m_settings.loginTimeoutSeconds);
    // This user's sessions still closing here go first: what they sent and
    // their farewells reach the broker before this one says it is online.
    // Not for longer than they wait for the broker's acknowledgements.
    auto closesAwaited = std::min(loginDeadline, after(m_settings.closeGraceSeconds));
    beyondReach([this, closesAwaited] {
        m_thread->waitForEarlierCloses(closesAwaited, [this] { return closeRequested() || abandonRequested(); });
        return true;
    });
    if (closeRequested() || abandonRequested()) {
        post([](Listener& listener, MqttConnection& connection) { listener.connectionClosed(connection); });
        return;
    }
    int code = beyondReach([this] {
        return mosquitto_connect_async(
            m_mosquitto, m_address.host.c_str(), m_address.port, std::max(5, m_settings.keepAliveSeconds));
    });
    if (code != MOSQ_ERR_SUCCESS) {
        fail(RtmError::ServiceUnreachable, RtmConnectionChangeReason::LoginFailure,
            "cannot reach the broker at " + m_address.host + ":" + std::to_string(m_address.port) + ": " + describe(code));
        return;
    }
    std::optional<SteadyClock::time_point> closeDeadline;
    bool disconnectSent = false;
    while (true) {
        m_thread->stopIfExiting();
        if (abandonRequested()) {
            // No DISCONNECT: the broker sees the connection break and publishes the will.
            if (int socket = mosquitto_socket(m_mosquitto); socket >= 0)
                ::shutdown(socket, SHUT_RDWR);
            break;
        }
        if (takeReconnectRequest() && m_open && !closeDeadline) {
            // Broken off like a lost network: the next turn sees it and connects again.
            if (int socket = mosquitto_socket(m_mosquitto); socket >= 0)
                ::shutdown(socket, SHUT_RDWR);
        }
        if (!closeDeadline && closeRequested()) {
            // Whether or not anyone still listens: a socket closed with the
            // broker's answers unread is reset, and the reset throws away
            // whatever the broker had not read yet, the last messages and the
            // farewell among them.
            closeDeadline = after(m_settings.closeGraceSeconds);
        }
        if (closeDeadline && !disconnectSent) {
            if (!m_open)
                break;
            if (m_inFlight <= 0 || SteadyClock::now() >= *closeDeadline) {
                mosquitto_disconnect(m_mosquitto);
                disconnectSent = true;
                closeDeadline = after(m_settings.closeGraceSeconds);
            }
        }

        code = mosquitto_loop(m_mosquitto, kLoopTurnMillis, 1);
        if (disconnectSent && (code != MOSQ_ERR_SUCCESS || SteadyClock::now() >= *closeDeadline))
            break;
        if (m_refused)
            return;
        if (code == MOSQ_ERR_SUCCESS) {
            if (!m_ready && SteadyClock::now() >= loginDeadline) {
                fail(RtmError::ServiceUnreachable, RtmConnectionChangeReason::LoginTimeout,
                    "the broker at " + m_address.host + ":" + std::to_string(m_address.port)
                        + " did not complete the log-in in time");
                return;
            }
            continue;
        }

        // The connection failed or dropped. Once the broker has accepted the
        // log-in, the owner decides what a drop means: it may be done logging
        // in on the main thread already, whatever m_ready says here yet.
        m_open = false;
        if (!m_everOpened && !closeDeadline) {
            fail(RtmError::ServiceUnreachable, RtmConnectionChangeReason::LoginFailure,
                "lost the broker at " + m_address.host + ":" + std::to_string(m_address.port)
                    + " while logging in: " + describe(code));
            return;
        }
        if (closeDeadline)
            break;
        if (!m_interrupted) {
            m_interrupted = true;
            m_inFlight = 0;
            post([](Listener& listener, MqttConnection& connection) { listener.connectionInterrupted(connection); });
        }
        if (!beyondReach([this] { return pause(m_reconnectDelay); }))
            continue;
        m_reconnectDelay = std::min(m_reconnectDelay * 2, m_settings.reconnectLongestDelaySeconds);
        // A failure shows in the next turn of the loop, which waits again.
        beyondReach([this] { return mosquitto_reconnect_async(m_mosquitto); });
    }
    post([](Listener& listener, MqttConnection& connection) { listener.connectionClosed(connection); });
}

void MqttConnection::connected(mosquitto*, void* self, int code)
{
    auto& connection = *static_cast<MqttConnection*>(self);
    if (code != 0) {
        // A refused CONNECT is final: trying again with the same token cannot succeed.
        connection.m_refused = true;
        connection.fail(RtmError::LoginRejected, RtmConnectionChangeReason::LoginFailure,
            std::string("the broker refused the log-in: ") + mosquitto_connack_string(code));
        return;
    }
    bool reconnected = connection.m_everOpened;
    connection.m_open = true;
    connection.m_everOpened = true;
    connection.m_interrupted = false;
    connection.m_reconnectDelay = connection.m_settings.reconnectFirstDelaySeconds;
    connection.post([reconnected](Listener& listener, MqttConnection& opened) {
        listener.connectionOpened(opened, reconnected);
    });
}

void MqttConnection::messageReceived(mosquitto*, void* self, const mosquitto_message* message)
{
    auto& connection = *static_cast<MqttConnection*>(self);
    // Closing after its owner let go: nobody reads it.
    if (connection.m_self.expired())
        return;
    std::string_view topic = message->topic ? std::string_view(message->topic) : std::string_view();
    std::size_t payloadSize = message->payload && message->payloadlen > 0 ? static_cast<std::size_t>(message->payloadlen) : 0;
    std::string_view payload(payloadSize > 0 ? static_cast<const char*>(message->payload) : "", payloadSize);
    auto kind = connection.m_sorter ? connection.m_sorter(topic) : ArrivalKind::Message;
    if (kind == ArrivalKind::Event || (kind == ArrivalKind::State && payloadSize > kMaxStateBytes))
        kind = ArrivalKind::Message;
    // What participants send is dropped here, before any copy, when the
    // sender is above his rate or the main thread is behind.
    if (kind == ArrivalKind::Message && !connection.m_gate.admit(topic, topic.size() + payloadSize, steadySeconds())) {
        ++connection.m_droppedAboveRate;
        return;
    }
    connection.enqueued(connection.m_inbox.pushArrival(kind, topic, payload, message->retain));
}

void MqttConnection::reportDrops()
{
    std::uint64_t droppedFull = m_inbox.droppedMessages();
    std::uint64_t dropped = m_droppedAboveRate + droppedFull;
    double now = steadySeconds();
    if (dropped == m_reportedDrops || now - m_lastDropReport < 1)
        return;
    Log::write("messaging: dropped " + std::to_string(dropped - m_reportedDrops) + " arriving messages ("
        + std::to_string(m_droppedAboveRate.load()) + " above their sender's rate and " + std::to_string(droppedFull)
        + " with the arrival queue full, in all)");
    m_reportedDrops = dropped;
    m_lastDropReport = now;
}

MqttConnection::ArrivalFigures MqttConnection::arrivalFigures() const
{
    return { m_droppedAboveRate.load(), m_inbox.droppedMessages(), m_inbox.peakQueuedBytes() };
}

void MqttConnection::published(mosquitto*, void* self, int messageId)
{
    auto& connection = *static_cast<MqttConnection*>(self);
    --connection.m_inFlight;
    connection.post([messageId](Listener& listener, MqttConnection& publisher) {
        listener.publishAcknowledged(publisher, messageId);
    });
}

} // namespace platform
