#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The interface texts: string tables per language in resources/strings/
// (<language>.json, one JSON object of key to text). A key with no entry
// reads as the key itself.
class Localization {
public:
    static Localization& shared();

    // "en" or "zh"; the default follows LC_ALL, LC_MESSAGES or LANG.
    void setLanguage(const std::string& language);
    const std::string& language() const { return m_language; }

    std::string string(std::string_view key) const;
    // Reloads the tables from the resources folder.
    void reload();

private:
    Localization();
    std::string m_language;
    std::map<std::string, std::string, std::less<>> m_table;
};

// The localised text of `key`.
std::string localized(std::string_view key);

// Substitutes `arguments`, in order, for the conversions in `pattern` ("%@",
// "%d", "%ld", "%s", positional "%1$@" ...); "%%" is a percent sign. Table
// texts are patterns, never printf formats: a stray conversion without an
// argument stays as written and nothing is read from memory.
std::string formatText(std::string_view pattern, const std::vector<std::string>& arguments);
std::string localizedFormat(std::string_view key, const std::vector<std::string>& arguments);

} // namespace platform
