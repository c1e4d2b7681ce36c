#pragma once

#include "platform/foundation/Json.h"

#include <optional>
#include <string>

// The object as pretty-printed JSON text with every value as text (a value
// that is not text becomes its JSON spelling); nothing for a value that is
// not an object.
std::optional<std::string> dictionaryToJson(const platform::Json& dictionary);
