#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

using Json = nlohmann::json;

// The one rule for "missing": absent, null, the empty text or the text "<null>".
bool isMissing(const Json* value);
bool isMissingText(std::string_view text);
bool isMissingOptionalText(const std::optional<std::string>& text);

// Reads the leading decimal number of a text the way the server's numbers in
// text are read: optional spaces and sign, then digits; "640abc" is 640 and
// "abc" is 0. Out-of-range values clamp to the type's limits.
std::int32_t leadingInt32(std::string_view text);
std::int64_t leadingInt64(std::string_view text);
// The same for a leading decimal fraction ("12.5s" is 12.5).
double leadingDouble(std::string_view text);

// A JSON value as text: strings as they are, numbers and booleans in their
// JSON spelling, null and absent as nothing.
std::optional<std::string> textOf(const Json* value);
// `object[key]` as text, or nothing when the object or the key is missing.
std::optional<std::string> textAt(const Json& object, std::string_view key);
// A JSON value as a 64-bit integer: numbers directly, text by its leading number.
std::int64_t int64Of(const Json* value);

// Deeper nesting than this is not taken as JSON: no answer, command or file
// of the client comes near it.
inline constexpr int kMaxJsonDepth = 128;

// Parses without throwing; nothing for input that is not JSON, which
// includes input nested deeper than kMaxJsonDepth.
std::optional<Json> parseJson(std::string_view text);
std::string compactJson(const Json& value);
std::string prettyJson(const Json& value);

} // namespace platform
