#pragma once

#include "platform/rtm/RtmTypes.h"
#include "platform/rtm/mqtt/BrokerAddress.h"
#include "platform/rtm/mqtt/MqttArrivalGate.h"
#include "platform/rtm/mqtt/MqttArrivalInbox.h"
#include "platform/rtm/mqtt/MqttConnectionSettings.h"
#include "platform/rtm/mqtt/MqttNetworkThreads.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct mosquitto;
struct mosquitto_message;

namespace platform {

// One session's connection to the broker, run by a network thread of its
// own: it connects once (clean session, the caller's last will), keeps the
// connection open and, when it drops, tries again with a growing delay until
// it is closed. Nothing here knows the messaging rules; the owner (the
// client) does, on the main thread.
//
// Publishing and subscribing may be called from the main thread at any time
// (libmosquitto queues them and wakes the network thread). Everything the
// connection reports reaches the listener on the main thread, in the order
// it happened, holding both the listener and the connection weakly, so a
// listener or connection gone by then misses it. When the owner lets go of
// the connection, it closes like close(), but beside the owner's thread:
// its network thread, which never waits for the main thread, keeps it until
// it has closed (MqttNetworkThreads), and nothing reaches the main thread
// any more.
//
// The owner sorts what arrives by its topic (`ArrivalSorter`, called on the
// network thread): what participants send is bounded before it reaches the
// main thread, each sender's messages up to a rate (MqttArrivalGate) and a
// bounded number waiting at once (MqttArrivalInbox); the rest is dropped,
// and the log counts what was dropped (at most a line a second). The
// channel's state and the owner's own markers are never dropped.
class MqttConnection {
public:
    using ArrivalKind = MqttArrivalInbox::Kind;
    // Message, State or Own for a topic; called on the network thread, so it
    // reads nothing that changes.
    using ArrivalSorter = std::function<ArrivalKind(std::string_view topic)>;
    // A state payload longer than this is no state anyone sends: it is
    // bounded like a message.
    static constexpr std::size_t kMaxStateBytes { 32 * 1024 };
    // The bounds on participants' messages waiting for the main thread.
    static constexpr std::size_t kMaxQueuedArrivals { MqttArrivalInbox::kMaxQueuedMessages };
    static constexpr std::size_t kMaxQueuedBytes { MqttArrivalInbox::kMaxQueuedMessageBytes };

    // What the bounds did so far (for the log and for measurements).
    struct ArrivalFigures {
        std::uint64_t droppedAboveRate { 0 };
        std::uint64_t droppedQueueFull { 0 };
        std::size_t peakQueuedBytes { 0 };
    };

    struct Credentials {
        std::string userId;
        std::string token;
        std::string clientId;
    };
    // A retained message the broker publishes when the connection ends without a clean disconnect.
    struct Will {
        std::string topic;
        std::string payload;
    };

    class Listener {
    public:
        virtual ~Listener() = default;
        // The broker accepted the log-in; `reconnected` after an interruption.
        virtual void connectionOpened(MqttConnection&, bool /*reconnected*/) { }
        // The log-in cannot complete (refused, no broker, out of time); the
        // network thread has ended. `detail` is for the log and holds no secret.
        virtual void connectionFailed(MqttConnection&, int /*errorCode*/, RtmConnectionChangeReason, const std::string& /*detail*/) { }
        // A connection the broker had accepted dropped; the connection is
        // trying to get it back. It comes after connectionOpened and what
        // arrived before the drop, so the owner knows whether it had finished
        // logging in, and closes the connection if not.
        virtual void connectionInterrupted(MqttConnection&) { }
        // After close() or abandon(): the network thread has ended.
        virtual void connectionClosed(MqttConnection&) { }
        virtual void messageArrived(MqttConnection&, const std::string& /*topic*/, const std::string& /*payload*/, bool /*retained*/) { }
        virtual void publishAcknowledged(MqttConnection&, int /*messageId*/) { }
    };

    // Starts connecting at once, on the network thread (the name look-up too).
    static std::shared_ptr<MqttConnection> open(const BrokerAddress& address, const MqttConnectionSettings& settings,
        const Credentials& credentials, const Will& will, ArrivalSorter sorter, std::weak_ptr<Listener> listener);
    ~MqttConnection();
    MqttConnection(const MqttConnection&) = delete;
    MqttConnection& operator=(const MqttConnection&) = delete;

    // --- any thread
    // At least-once publish; the message id its acknowledgement will carry,
    // or nothing when libmosquitto refused it (no connection, too large).
    std::optional<int> publish(const std::string& topic, const std::string& payload, bool retain);
    bool subscribe(const std::string& filter);
    bool unsubscribe(const std::string& filter);
    // The owner finished logging in: the log-in deadline no longer applies.
    void markReady() { m_ready = true; }
    // Waits (a bounded time, on the network thread) for what is in flight,
    // disconnects cleanly so no last will is published, and ends the thread.
    void close();
    // Drops the connection without a word to the broker, as a crash or a lost
    // network would (the broker then publishes the last will), and ends the thread.
    void abandon();
    // Drops the connection and makes it again, as after an interruption.
    void reconnect();

    ArrivalFigures arrivalFigures() const;

private:
    MqttConnection(const BrokerAddress& address, const MqttConnectionSettings& settings, std::weak_ptr<Listener> listener);

    void run();
    void post(std::function<void(Listener&, MqttConnection&)> event);
    void fail(int errorCode, RtmConnectionChangeReason reason, std::string detail);
    // Sleeps on the network thread; false when close or abandon woke it.
    bool pause(double seconds);
    bool closeRequested();
    bool abandonRequested();
    bool takeReconnectRequest();
    // Sets one of the requests below and wakes the network thread.
    void request(bool MqttConnection::*flag);
    bool isRequested(bool MqttConnection::*flag);

    static void connected(mosquitto*, void* self, int code);
    static void messageReceived(mosquitto*, void* self, const mosquitto_message* message);
    static void published(mosquitto*, void* self, int messageId);
    // Main thread: hands over a batch of what waits, and drains again while more does.
    void drain();
    void enqueued(MqttArrivalInbox::Pushed pushed);
    // Main thread: logs the drops since the last report.
    void reportDrops();

    BrokerAddress m_address;
    MqttConnectionSettings m_settings;
    std::weak_ptr<Listener> m_listener;
    ArrivalSorter m_sorter;
    // The owner's hold: gone once the owner let go.
    std::weak_ptr<MqttConnection> m_self;
    mosquitto* m_mosquitto { nullptr };
    std::shared_ptr<MqttNetworkThreads::Thread> m_thread;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_closeRequested { false };
    bool m_abandonRequested { false };
    bool m_reconnectRequested { false };
    std::atomic<bool> m_ready { false };
    std::atomic<int> m_inFlight { 0 };

    MqttArrivalInbox m_inbox;
    std::atomic<std::uint64_t> m_droppedAboveRate { 0 };
    // Main thread: drops already in the log, and when the last line went.
    std::uint64_t m_reportedDrops { 0 };
    double m_lastDropReport { -1e9 };

    // Network thread only.
    bool m_open { false };
    bool m_everOpened { false };
    bool m_refused { false };
    bool m_interrupted { false };
    double m_reconnectDelay { 0 };
    MqttArrivalGate m_gate;
};

} // namespace platform
