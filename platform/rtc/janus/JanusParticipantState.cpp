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
    JanusParticipantState state;
    auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), state.uid);
    if (error != std::errc {} || end != first.data() + first.size())
        return std::nullopt;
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

} // namespace platform
