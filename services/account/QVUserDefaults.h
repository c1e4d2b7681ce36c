#pragma once

#include "platform/foundation/Json.h"

#include <optional>
#include <string>

// The program's door to the user's defaults store. Every write is saved at
// once; reads apply the one "missing" rule of the login values.
class QVUserDefaults {
public:
    // Writes `value` under `key` and saves the store now. Nothing (or a JSON
    // null) removes the key. A list is kept as a JSON array.
    static void setValue(const std::optional<platform::Json>& value, const std::string& key);

    // The stored value: the empty text for a stored "<null>" or empty text,
    // nothing when the key was never written, otherwise the value unchanged.
    static std::optional<platform::Json> getValueWithKey(const std::string& key);

    // The list stored under `key`: nothing when the key was never written; an
    // empty list when the stored value is empty or not a list.
    static std::optional<platform::Json> getMutArrayWithKey(const std::string& key);
};
