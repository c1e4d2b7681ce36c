/*
 * Wraps the standard defaults store: a missing or JSON-null value removes its key, and a key never
 * written reads as nothing.
 */
#include "services/account/QVUserDefaults.h"

#include "platform/foundation/UserDefaults.h"

using platform::Json;
using platform::UserDefaults;

void QVUserDefaults::setValue(const std::optional<Json>& value, const std::string& key)
{
    auto& store = UserDefaults::standard();
    if (!value || value->is_null()) {
        store.removeObjectForKey(key);
        return;
    }
    store.setObject(key, *value);
}

std::optional<Json> QVUserDefaults::getValueWithKey(const std::string& key)
{
    const Json* stored = UserDefaults::standard().objectForKey(key);
    if (!stored)
        return std::nullopt;
    // A string that isMissingText judges missing reads back as the empty string; other strings and
    // non-strings come back unchanged.
    if (stored->is_string() && platform::isMissingText(stored->get_ref<const std::string&>()))
        return Json(std::string());
    return *stored;
}

std::optional<Json> QVUserDefaults::getMutArrayWithKey(const std::string& key)
{
    const Json* stored = UserDefaults::standard().objectForKey(key);
    if (!stored)
        return std::nullopt;
    // Any stored non-array, such as an object or a number, reads as an empty list rather than as
    // nothing.
    if (!stored->is_array())
        return Json::array();
    return *stored;
}
