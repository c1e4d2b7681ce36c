/*
 * Keeps the encoder settings as the server's texts and converts them to numbers only when asked.
 * fromJson stores each vec_ key as optional text. numbers reads them back, width and height as
 * single-precision values and the rest as 64-bit integers.
 */
#include "services/api/models/QVVideoEncoderConfiguration.h"

#include "services/api/models/JsonModelMapping.h"

using jsonmodel::textAt;

QVVideoEncoderConfiguration QVVideoEncoderConfiguration::fromJson(const platform::Json& object)
{
    QVVideoEncoderConfiguration model;
    model.vec_bitrate = textAt(object, "vec_bitrate");
    model.vec_minBitrate = textAt(object, "vec_minBitrate");
    model.vec_frameRate = textAt(object, "vec_frameRate");
    model.vec_minFrameRate = textAt(object, "vec_minFrameRate");
    model.vec_degradationPreference = textAt(object, "vec_degradationPreference");
    model.vec_dimensions_width = textAt(object, "vec_dimensions_width");
    model.vec_dimensions_height = textAt(object, "vec_dimensions_height");
    model.vec_mirrorMode = textAt(object, "vec_mirrorMode");
    model.vec_orientationMode = textAt(object, "vec_orientationMode");
    return model;
}

namespace {

std::int64_t integerOf(const std::optional<std::string>& text) { return text ? platform::leadingInt64(*text) : 0; }

double floatOf(const std::optional<std::string>& text)
{
    // Rounds through float before widening, so a width of "640.1" comes back as the nearest float,
    // 640.0999755859375, not 640.1.
    return text ? static_cast<double>(static_cast<float>(platform::leadingDouble(*text))) : 0;
}

} // namespace

// Each call parses the texts again; nothing is cached between calls.
QVVideoEncoderConfiguration::Numbers QVVideoEncoderConfiguration::numbers() const
{
    Numbers numbers;
    numbers.width = floatOf(vec_dimensions_width);
    numbers.height = floatOf(vec_dimensions_height);
    numbers.frameRate = integerOf(vec_frameRate);
    numbers.minFrameRate = integerOf(vec_minFrameRate);
    numbers.bitrate = integerOf(vec_bitrate);
    numbers.minBitrate = integerOf(vec_minBitrate);
    numbers.degradationPreference = integerOf(vec_degradationPreference);
    numbers.mirrorMode = integerOf(vec_mirrorMode);
    numbers.orientationMode = integerOf(vec_orientationMode);
    return numbers;
}
