#include "platform/foundation/LogRedaction.h"

#include "platform/foundation/Log.h"

#include <cctype>
#include <optional>
#include <vector>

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

// The words of a field name, lowered: split at anything but a letter or a
// digit, where a small letter meets a capital ("apiKey"), where a run of
// capitals meets a capitalised word ("APIKey") and between letters and digits.
std::vector<std::string> wordsOf(std::string_view name)
{
    auto isUpper = [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; };
    auto isLower = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::vector<std::string> words;
    std::string word;
    auto endWord = [&] {
        if (!word.empty())
            words.push_back(std::move(word));
        word.clear();
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (!isUpper(c) && !isLower(c) && !isDigit(c)) {
            endWord();
            continue;
        }
        if (!word.empty()) {
            char before = name[i - 1];
            bool upperAfterLower = isUpper(c) && (isLower(before) || isDigit(before));
            bool capitalisedAfterCapitals = isUpper(c) && isUpper(before) && i + 1 < name.size() && isLower(name[i + 1]);
            bool digitsMeetLetters = isDigit(c) != isDigit(before);
            if (upperAfterLower || capitalisedAfterCapitals || digitsMeetLetters)
                endWord();
        }
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    endWord();
    return words;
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
    std::string lowered(name);
    for (auto& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // These letters name a secret wherever they stand ("accesstoken", "sfu_token").
    for (std::string_view root : { "token", "secret", "password", "passwd" })
        if (lowered.find(root) != std::string::npos)
            return true;
    // "key" and "code" also stand inside harmless words (encoder, keyboard,
    // codec), so they count only where a word of the name ends in them:
    // "channel_key", "apiKey", "lessonCode", "passcode".
    for (const auto& word : wordsOf(name)) {
        std::string_view w = word;
        if (w.ends_with('s'))
            w.remove_suffix(1);
        if (w.ends_with("key") || w.ends_with("code"))
            return true;
    }
    return false;
}

Json withSecretFieldsRedacted(Json value)
{
    redactInPlace(value);
    return value;
}

Json answerForLog(Json answer)
{
    // The envelope's own numeric "code" is the answer's status, which a
    // reader of the log needs; the name anywhere else stays hidden.
    std::optional<Json> status;
    if (answer.is_object())
        if (auto code = answer.find("code"); code != answer.end() && code->is_number_integer())
            status = *code;
    redactInPlace(answer);
    if (status)
        answer["code"] = *status;
    return answer;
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
