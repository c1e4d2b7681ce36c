#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"

#include <limits>
#include <optional>
#include <string>
#include <string_view>

// How views keep their values in a keyed archive (a JSON object). Each
// decoder reads `archive[key]` and gives nothing when the key is missing or
// its value is not of the expected shape, so a damaged archive never throws.
namespace archive {

platform::Json encodeColor(const platform::Color& color);
platform::Json encodeFont(const platform::Font& font);
platform::Json encodeRect(const platform::Rect& rect);
platform::Json encodeAttributedString(const platform::AttributedString& text);

std::optional<std::string> decodeText(const platform::Json& archive, std::string_view key);
std::optional<platform::Color> decodeColor(const platform::Json& archive, std::string_view key);
std::optional<platform::Font> decodeFont(const platform::Json& archive, std::string_view key);
std::optional<platform::Rect> decodeRect(const platform::Json& archive, std::string_view key);
std::optional<platform::AttributedString> decodeAttributedString(const platform::Json& archive, std::string_view key);
std::optional<double> decodeDouble(const platform::Json& archive, std::string_view key);
// An integer within [minimum, maximum]; other numbers count as missing.
std::optional<long> decodeInteger(const platform::Json& archive, std::string_view key,
    long minimum = std::numeric_limits<long>::min(), long maximum = std::numeric_limits<long>::max());

} // namespace archive
