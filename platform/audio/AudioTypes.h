#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// An output device's number; 0 means "no device".
using AudioDeviceID = std::uint32_t;

// The device properties the program reads, sets and listens to.
enum class AudioDeviceProperty {
    Volume, // the main volume, 0 to 1
    Mute,
};

// What an output device offers. A property that is nothing is missing on
// the device (some outputs have no volume control of their own).
struct AudioOutputDescription {
    std::string name { "Built-in Output" };
    std::optional<float> volume { 0.5f };
    bool volumeSettable { true };
    std::optional<bool> muted { false };
    bool muteSettable { true };
};

// A sound server's microphones (its sources, monitors of outputs left out)
// and speakers (its sinks).
enum class SoundDeviceKind { Input, Output };

struct SoundDevice {
    // The server's name of the device, which a stream is opened on.
    std::string name;
    // What the user reads.
    std::string description;

    bool operator==(const SoundDevice&) const = default;
};

// The stream property a player tags its sound server stream with, so that
// the stream can be moved to another output by that tag.
inline constexpr const char* kSoundStreamTagProperty = "lesson.stream";

// What became of a request to move a playing stream to another output.
enum class StreamMove {
    Moved,
    // No stream of that tag plays (yet): it may still be opening.
    NoSuchStream,
    // No sound server, no such device, or the server refused.
    Failed,
};

} // namespace platform
