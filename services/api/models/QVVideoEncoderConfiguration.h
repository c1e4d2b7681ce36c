#pragma once

#include "platform/foundation/Json.h"

#include <cstdint>
#include <optional>
#include <string>

// The video encoder settings of a lesson-access answer. Each value is a
// decimal number in text form, as the server sends it.
struct QVVideoEncoderConfiguration {
    // The settings as the media kit takes them: width and height read as
    // single-precision numbers, the rest as 64-bit integers; a missing text,
    // or one that does not start with a number, reads as 0.
    struct Numbers {
        double width { 0 };
        double height { 0 };
        std::int64_t frameRate { 0 };
        std::int64_t minFrameRate { 0 };
        std::int64_t bitrate { 0 };
        std::int64_t minBitrate { 0 };
        std::int64_t degradationPreference { 0 };
        std::int64_t mirrorMode { 0 };
        std::int64_t orientationMode { 0 };
    };

    std::optional<std::string> vec_bitrate;
    std::optional<std::string> vec_minBitrate;
    std::optional<std::string> vec_frameRate;
    std::optional<std::string> vec_minFrameRate;
    std::optional<std::string> vec_degradationPreference;
    std::optional<std::string> vec_dimensions_width;
    std::optional<std::string> vec_dimensions_height;
    std::optional<std::string> vec_mirrorMode;
    std::optional<std::string> vec_orientationMode;

    static QVVideoEncoderConfiguration fromJson(const platform::Json& object);
    Numbers numbers() const;

    bool operator==(const QVVideoEncoderConfiguration&) const = default;
};
