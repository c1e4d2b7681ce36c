/*
 * Turns a desktop entry's text into the argument list an opener would run for a link, and names
 * where the set-up installs the entry. Only the first Exec line is read; any later one is ignored.
 */
#include "tests/support/process/DesktopEntryCommand.h"

#include <sstream>

namespace testsupport {

std::optional<std::vector<std::string>> desktopEntryCommand(const std::string& entry, const std::string& link)
{
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("Exec="))
            continue;
        std::istringstream words(line.substr(5));
        std::vector<std::string> command;
        bool linkGiven = false;
        // For "Exec=client --open %u" and link "x", the words give { "client", "--open", "x" };
        // any word with a quote, backslash, backtick or dollar rejects the whole entry.
        for (std::string word; words >> word;) {
            if (word.find_first_of("\"'\\`$") != std::string::npos)
                return std::nullopt;
            if (word == "%u" || word == "%U" || word == "%f" || word == "%F") {
                command.push_back(link);
                linkGiven = true;
            } else {
                command.push_back(word);
            }
        }
        // Without this check, an Exec line with no words would make a command of the link alone.
        if (command.empty())
            return std::nullopt;
        if (!linkGiven)
            command.push_back(link);
        return command;
    }
    return std::nullopt;
}

std::filesystem::path installedDesktopEntry(const std::filesystem::path& data) { return data / "applications" / "lesson-client.desktop"; }

} // namespace testsupport
