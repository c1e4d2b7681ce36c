#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a participant of a video room tells the others about its media, in
// its display name: the user id, then a word for each thing switched off,
// e.g. "1234 audio-muted camera-off". The server passes a changed display
// name on to everyone in the room, and lists it for each publisher to a
// newcomer, so both hear of a mute the same way.
struct JanusParticipantState {
    std::uint64_t uid { 0 };
    bool audioMuted { false };
    bool videoMuted { false };
    bool cameraOff { false };
    bool sharingScreen { false };

    std::string displayName() const;
    // Nothing when the name does not start with a user id in its canonical
    // text; words it does not know are ignored, so a newer sender's name
    // still reads.
    static std::optional<JanusParticipantState> fromDisplayName(const std::string& display);

    // Whether pictures come from this participant at all: a shared screen
    // is sent with the camera off, a muted stream sends nothing.
    bool isSendingVideo() const { return (!cameraOff || sharingScreen) && !videoMuted; }

    bool operator==(const JanusParticipantState&) const = default;
};

// A user id from its one canonical text: decimal digits with no sign, no
// leading zero and nothing around them, as the lesson issued it. A look-alike
// ("01001", "+1001", "1001 ") names no user: it is another participant, who
// must never be taken for (or remove) the user with that number.
std::optional<std::uint64_t> canonicalUserId(std::string_view text);

} // namespace platform
