#pragma once

namespace platform::instant_messaging {

// What the instant-messaging page and its caller agree on: the names of the
// two script message handlers the page posts to, and the statuses it reports.

// Receives {"message": status}.
constexpr const char* StatusHandlerName = "sendCMDMsgM";
// Receives {"message": {"action", "from", "ext": {"extra"}, "delay"?}}.
constexpr const char* CommandHandlerName = "receiveCMDMsgM";

enum class Status {
    Connected = 0,
    Disconnected = 1,
    LoggedIn = 2,
    LoginFailed = 3,
    CommandSent = 4,
    CommandFailed = 5,
};

} // namespace platform::instant_messaging
