#pragma once

#include "platform/foundation/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the server models are filled from an answer's "data": each key goes to
// the field of the same name. A key that is absent or null leaves its field
// unset; a number that arrives for a text field becomes its decimal text and a
// numeric text that arrives for an integer field becomes its number. Every
// model offers `static Model fromJson(const platform::Json& object)` built
// from these helpers.
namespace jsonmodel {

// The value under `key` as text; nothing when the key is absent or null.
// Booleans read as "1" and "0", like the server's other flags.
inline std::optional<std::string> textAt(const platform::Json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_boolean())
        return std::string(it->get<bool>() ? "1" : "0");
    return platform::textOf(&*it);
}

// The value under `key` as a 64-bit integer; 0 when absent, null or not numeric.
inline std::int64_t int64At(const platform::Json& object, std::string_view key)
{
    if (!object.is_object())
        return 0;
    auto it = object.find(key);
    return it == object.end() ? 0 : platform::int64Of(&*it);
}

// A nested model; nothing unless the value under `key` is a JSON object.
template<typename Model>
std::optional<Model> objectAt(const platform::Json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_object())
        return std::nullopt;
    return Model::fromJson(*it);
}

// A list of nested models, in the server's order; elements that are not JSON
// objects are skipped. Nothing when the value under `key` is not a list.
template<typename Model>
std::optional<std::vector<Model>> listAt(const platform::Json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return std::nullopt;
    std::vector<Model> models;
    for (const auto& element : *it) {
        if (element.is_object())
            models.push_back(Model::fromJson(element));
    }
    return models;
}

} // namespace jsonmodel
