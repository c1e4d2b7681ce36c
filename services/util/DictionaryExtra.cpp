/*
 * Flattens a JSON object's values into text and pretty-prints the result, or gives nothing for a
 * non-object.
 */
#include "services/util/DictionaryExtra.h"

std::optional<std::string> dictionaryToJson(const platform::Json& dictionary)
{
    if (!dictionary.is_object())
        return std::nullopt;
    auto texts = platform::Json::object();
    for (const auto& [key, value] : dictionary.items())
        texts[key] = value.is_string() ? value : platform::Json(platform::compactJson(value));
    return platform::prettyJson(texts);
}
