#pragma once

#include <string>
#include <string_view>

namespace lessonservice {

// The name of a lesson's room on the media server: the lesson's channel
// followed by the HMAC-SHA256 of the channel under `key` (the first 128 bits,
// as hex). The media server lists any room's participants to whoever names
// the room, and channel names can be guessed; this name is learnt only from
// the lesson access, which goes to the lesson's own participants. The same
// key gives the same name, so that clients rejoining, renewals and a
// restarted service meet in the same room.
std::string mediaRoomName(std::string_view channel, std::string_view key);

} // namespace lessonservice
