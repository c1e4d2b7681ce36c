#pragma once

#include "platform/rtm/mqtt/MqttArrivalGate.h"

namespace platform {

// How patiently the networked messaging client talks to its broker. The
// defaults suit a person's session; tests shorten them.
struct MqttConnectionSettings {
    // Seconds a log-in may take, from the first connection attempt until the
    // service is ready (presence and inbox subscribed); then it fails.
    double loginTimeoutSeconds { 10 };
    // The broker drops a client silent for one and a half times this.
    int keepAliveSeconds { 10 };
    // After the connection drops: the first wait before trying again, doubled
    // after every failed attempt up to the longest.
    double reconnectFirstDelaySeconds { 1 };
    // Short enough that a client is back within seconds of its broker.
    double reconnectLongestDelaySeconds { 8 };
    // Seconds a channel join, or the return after an interruption, may wait
    // for the broker to hand over the channel's state; then the join fails
    // and the return is made again.
    double syncTimeoutSeconds { 10 };
    // Seconds a close (a log-out, or a client let go) waits for the broker to
    // acknowledge what is still in flight (the last messages, clearing the
    // presence) before disconnecting, and then for the broker to end the
    // connection; a broker silent for longer is given up. The close waits
    // on the connection's network thread, never on the main thread, so it
    // can be patient with a broker that stalls for a moment.
    double closeGraceSeconds { 5 };
    // How much of each sender's messages is let through.
    MqttArrivalGate::Limits arrivalLimits {};
};

} // namespace platform
