#pragma once

#include "platform/foundation/Json.h"

#include <optional>
#include <string>

// The room message record: what a participant tells the others besides
// audio and video (mute all, screen sharing, coming online). It travels as a
// JSON object with the keys "action", "msgSender" and "activeGroup"; a field
// that is not set is left out.
struct RtmMsgData {
    std::optional<std::string> action;
    // The sender's own user id, as the sender claims it.
    std::optional<std::string> msgSender;
    // The lesson's group id for everybody, or one participant's user id.
    std::optional<std::string> activeGroup;

    platform::Json toJson() const;
    // The wire form: the JSON object pretty-printed as UTF-8 text.
    std::string toJsonText() const;
    // Takes the three keys by name; values that are not text are read as
    // their JSON spelling, missing ones stay unset.
    static RtmMsgData fromJson(const platform::Json& object);

    bool operator==(const RtmMsgData&) const = default;
};
