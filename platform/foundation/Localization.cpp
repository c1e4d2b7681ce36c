/*
 * Holds the process-wide interface texts: a never-destroyed shared instance picks its language
 * from the environment, then reload reads that language's JSON table from the bundle into a map.
 * string returns a table entry or the key itself. formatText fills printf-style conversions with
 * already formatted string arguments, so localizedFormat is a lookup followed by substitution.
 */
#include "platform/foundation/Localization.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::string languageFromEnvironment()
{
    // The first of these that is set and non-empty decides: LC_ALL=C with LANG=zh_CN gives "en",
    // and any value starting with "zh" gives "zh".
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::string_view(value).starts_with("zh") ? "zh" : "en";
    }
    return "en";
}

} // namespace

Localization& Localization::shared()
{
    static Localization* instance = new Localization;
    return *instance;
}

Localization::Localization()
    : m_language(languageFromEnvironment())
{
    reload();
}

void Localization::setLanguage(const std::string& language)
{
    // Any language but "zh" is stored as "en", so the table path only names one of two files.
    m_language = language == "zh" ? "zh" : "en";
    reload();
}

void Localization::reload()
{
    // Cleared first, so a missing or malformed table leaves no entries and every key reads as
    // itself.
    m_table.clear();
    auto path = Bundle::main().pathForResource(m_language, "json", "strings");
    if (path.empty()) {
        Log::write("localisation: no string table for " + m_language);
        return;
    }
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    auto parsed = parseJson(buffer.str());
    if (!parsed || !parsed->is_object()) {
        Log::write("localisation: string table " + path.string() + " is not a JSON object");
        return;
    }
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        // Non-string values are skipped rather than converted.
        if (it->is_string())
            m_table[it.key()] = it->get<std::string>();
    }
}

std::string Localization::string(std::string_view key) const
{
    auto it = m_table.find(key);
    return it == m_table.end() ? std::string(key) : it->second;
}

std::string localized(std::string_view key) { return Localization::shared().string(key); }

std::string formatText(std::string_view pattern, const std::vector<std::string>& arguments)
{
    std::string out;
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            ++i;
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // %[n$][flags][width][.precision][length]conversion
        std::size_t j = i + 1;
        std::size_t position = 0;
        std::size_t digitsStart = j;
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])))
            ++j;
        // Digits count as a position only when a '$' follows them; otherwise j backs up so they
        // are read as a width. "%2$@ %1$@" with {"a","b"} gives "b a".
        if (j < pattern.size() && pattern[j] == '$' && j > digitsStart) {
            position = std::stoul(std::string(pattern.substr(digitsStart, j - digitsStart)));
            ++j;
        } else {
            j = digitsStart;
        }
        while (j < pattern.size() && std::string_view("-+ 0#").find(pattern[j]) != std::string_view::npos)
            ++j;
        while (j < pattern.size() && (std::isdigit(static_cast<unsigned char>(pattern[j])) || pattern[j] == '.'))
            ++j;
        while (j < pattern.size() && std::string_view("hlLqjzt").find(pattern[j]) != std::string_view::npos)
            ++j;
        if (j < pattern.size() && std::string_view("@dDiuUxXoOfFeEgGcsp").find(pattern[j]) != std::string_view::npos) {
            // Positional conversions leave next alone, while an unfilled sequential conversion
            // still uses up its slot: "%@ %@" with {"x"} gives "x %@".
            std::size_t index = position ? position - 1 : next++;
            if (index < arguments.size()) {
                out += arguments[index];
                i = j + 1;
                continue;
            }
        }
        // Not a conversion we can fill: keep the text as written.
        out += c;
        ++i;
    }
    return out;
}

std::string localizedFormat(std::string_view key, const std::vector<std::string>& arguments)
{
    return formatText(localized(key), arguments);
}

} // namespace platform
