#pragma once

#include <functional>
#include <string>

namespace platform {

// The values the messaging kit hands around: text messages, the member that
// sent or joined, send options and the connection states it reports.

struct RtmMessage {
    std::string text;
    // The service kept the message for this user while it was offline and
    // hands it over late; said by the service, never by the sender.
    bool isOfflineMessage { false };
};

// A channel member as the service knows it: the user id is the one the
// service authenticated at log-in, never something a message claims.
struct RtmMember {
    std::string userId;
    std::string channelId;
};

struct RtmSendMessageOptions {
    bool enableOfflineMessaging { false };
    bool enableHistoricalMessaging { false };
};

enum class RtmConnectionState {
    Disconnected = 1,
    Connecting = 2,
    Connected = 3,
    Reconnecting = 4,
    Aborted = 5,
};

enum class RtmConnectionChangeReason {
    Login = 1,
    LoginSuccess = 2,
    LoginFailure = 3,
    LoginTimeout = 4,
    Interrupted = 5,
    Logout = 6,
    BannedByServer = 7,
    RemoteLogin = 8,
};

// Result codes of the kit's completions; 0 is success everywhere.
namespace RtmError {
constexpr int Ok = 0;
constexpr int Failure = 1;
constexpr int InvalidArgument = 2;
// A peer message found nobody online under that user id.
constexpr int PeerUnreachable = 3;
// The service refused the log-in: the token is not the user's.
constexpr int LoginRejected = 4;
// The service could not be reached, or did not finish the log-in in time.
constexpr int ServiceUnreachable = 5;
constexpr int AlreadyLoggedIn = 8;
constexpr int AlreadyJoined = 9;
constexpr int NotInChannel = 10;
constexpr int NotLoggedIn = 102;
} // namespace RtmError

using RtmCompletion = std::function<void(int errorCode)>;

} // namespace platform
