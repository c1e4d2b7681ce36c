#include "platform/foundation/LogRedaction.h"

#include "platform/foundation/Log.h"

#include <array>
#include <cctype>

namespace platform {

namespace {

// A form field's name as it reads once unescaped ("+" is a space).
std::string unescapedName(std::string_view name)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%' && i + 2 < name.size() && hex(name[i + 1]) >= 0 && hex(name[i + 2]) >= 0) {
            text += static_cast<char>(hex(name[i + 1]) * 16 + hex(name[i + 2]));
            i += 2;
        } else {
            text += name[i] == '+' ? ' ' : name[i];
        }
    }
    return text;
}

void redactInPlace(Json& value)
{
    if (value.is_array()) {
        for (auto& element : value)
            redactInPlace(element);
        return;
    }
    if (!value.is_object())
        return;
    for (auto& [key, member] : value.items()) {
        if (isSecretFieldName(key) && !member.is_null())
            member = redacted(member.is_string() ? member.get<std::string>() : compactJson(member));
        else
            redactInPlace(member);
    }
}

} // namespace

bool isSecretFieldName(std::string_view name)
{
    constexpr std::array<std::string_view, 5> kSecretWords { "token", "secret", "key", "password", "code" };
    std::string lowered(name);
    for (auto& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto word : kSecretWords)
        if (lowered.find(word) != std::string::npos)
            return true;
    return false;
}

Json withSecretFieldsRedacted(Json value)
{
    redactInPlace(value);
    return value;
}

std::string formFieldsForLog(std::string_view fields)
{
    std::string shown;
    while (true) {
        auto end = fields.find('&');
        auto field = fields.substr(0, end);
        auto equals = field.find('=');
        if (equals != std::string_view::npos && isSecretFieldName(unescapedName(field.substr(0, equals))))
            shown += std::string(field.substr(0, equals + 1)) + redacted(field.substr(equals + 1));
        else
            shown += field;
        if (end == std::string_view::npos)
            return shown;
        shown += '&';
        fields.remove_prefix(end + 1);
    }
}

std::string urlForLog(std::string_view url)
{
    auto query = url.find('?');
    if (query == std::string_view::npos)
        return std::string(url);
    auto fragment = url.find('#', query);
    std::string shown = std::string(url.substr(0, query + 1)) + formFieldsForLog(url.substr(query + 1, fragment - query - 1));
    if (fragment != std::string_view::npos)
        shown += "#" + formFieldsForLog(url.substr(fragment + 1));
    return shown;
}

} // namespace platform
