/*
 * Writes and reads a participant's media state as a display name: the decimal user id, then one
 * fixed word for each flag that is on, always in the same order. Reading requires a canonical id
 * as the first word and takes flags from any later words it knows.
 */
#include "platform/rtc/janus/JanusParticipantState.h"

#include <charconv>
#include <sstream>

namespace platform {

namespace {

constexpr const char* kAudioMuted = "audio-muted";
constexpr const char* kVideoMuted = "video-muted";
constexpr const char* kCameraOff = "camera-off";
constexpr const char* kSharingScreen = "screen";

} // namespace

std::string JanusParticipantState::displayName() const
{
    std::string name = std::to_string(uid);
    // For uid 1234 with audio muted and the screen shared, this gives "1234 audio-muted screen".
    for (auto [on, word] : { std::pair { audioMuted, kAudioMuted }, std::pair { videoMuted, kVideoMuted },
             std::pair { cameraOff, kCameraOff }, std::pair { sharingScreen, kSharingScreen } })
        if (on)
            name += std::string(" ") + word;
    return name;
}

std::optional<JanusParticipantState> JanusParticipantState::fromDisplayName(const std::string& display)
{
    std::istringstream words(display);
    std::string first;
    if (!(words >> first))
        return std::nullopt;
    auto uid = canonicalUserId(first);
    if (!uid)
        return std::nullopt;
    JanusParticipantState state;
    state.uid = *uid;
    // Repeated or unknown words change nothing; a flag is on only if its word appears somewhere
    // after the id.
    for (std::string word; words >> word;) {
        if (word == kAudioMuted)
            state.audioMuted = true;
        else if (word == kVideoMuted)
            state.videoMuted = true;
        else if (word == kCameraOff)
            state.cameraOff = true;
        else if (word == kSharingScreen)
            state.sharingScreen = true;
    }
    return state;
}

std::optional<std::uint64_t> canonicalUserId(std::string_view text)
{
    // Testing the first character rules out an empty text, a sign and a leading zero before
    // from_chars ever runs.
    if (text.empty() || text.front() < '1' || text.front() > '9')
        return std::nullopt;
    std::uint64_t uid = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
    // A number too large for 64 bits (from_chars reports it through its error code) or any
    // trailing text such as "12a" is rejected.
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return uid;
}

} // namespace platform
