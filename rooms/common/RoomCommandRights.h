#pragma once

#include <optional>
#include <string>

class QVSecretKeyManager;

// Who may command what through the room messages, the same rule in every
// room. A sender is any participant of the lesson and is believed only as
// far as the lesson's own roles and account settings allow: the teacher and
// the assistant lead, and a share is started only by an account that may
// share.
namespace RoomCommandRights {

using Text = std::optional<std::string>;

// The teacher or the assistant of the lesson (a missing id is nobody).
bool leadsTheLesson(const QVSecretKeyManager& lesson, const Text& userID);

// A mute-all or unmute-all for the group or for one participant.
bool mayMuteAll(const QVSecretKeyManager& lesson, const Text& sender);

// A received mute-all or unmute-all, whose sender the messaging service has
// stored: true when that sender may send it (and `lastObeyed` becomes him);
// otherwise the stored sender goes back to `lastObeyed`, with a log line
// naming `roomLabel`.
bool acceptStoredMuteAllSender(const QVSecretKeyManager& lesson, Text& lastObeyed, const std::string& roomLabel);

// A "startShareScreen": the sender's account may share the screen (its
// screen-sharing setting in the lesson's participant list reads as 1).
bool mayStartShare(const QVSecretKeyManager& lesson, const Text& sender);

// A "stopShareScreen" of the share `sharer` runs: from the sharer himself,
// the teacher or the assistant, and never while the local user shares (his
// share ends with his own button).
bool mayStopShare(const QVSecretKeyManager& lesson, const Text& sender, const Text& sharer, bool localUserShares);

// The stored sharer made the room's own record `sharer` again (nobody: the
// empty text), after a share command the room did not follow.
void restoreStoredSharer(const Text& sharer);

// A received "startShareScreen", whose sender the messaging service has
// stored as the sharer: true when his account may share and the room shows
// no share now (`sharer`, the room's own record, names nobody; while the
// local user shares it names him). Otherwise the stored sharer goes back to
// `sharer`, with a log line naming `roomLabel`.
bool acceptStoredShareStart(const QVSecretKeyManager& lesson, const Text& sharer, const std::string& roomLabel);

// A received "stopShareScreen" of the share `sharer` runs, whose sender the
// messaging service has stored: true when that sender may stop it (see
// mayStopShare). Otherwise the stored sharer goes back to `sharer`, with a
// log line naming `roomLabel`.
bool acceptStoredShareStop(
    const QVSecretKeyManager& lesson, const Text& sharer, bool localUserShares, const std::string& roomLabel);

} // namespace RoomCommandRights
