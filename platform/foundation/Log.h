#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The diagnostic log: one free-text line per event. The program writes to
// syslog (and to stderr when asked); tests install a capturing sink.
class Log {
public:
    using Sink = std::function<void(const std::string& line)>;

    static void write(std::string_view line);
    // Replaces where lines go; an empty sink restores the default.
    static void setSink(Sink sink);
    static void setAlsoToStderr(bool enabled);
};

inline void logLine(std::string_view line) { Log::write(line); }

// What the log shows in place of a secret (token, lesson code, keys): a mark
// that tells only whether there was one, never its length or any character.
std::string redacted(std::string_view secret);

// A bounded piece of outside text (a received message, a topic) for the log:
// the text itself when short, else its first `longest` bytes and its size.
std::string logExtract(std::string_view text, std::size_t longest = 160);

// Collects log lines for a test while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return m_lines; }
    bool contains(std::string_view fragment) const;
    std::string joined() const;
    void clear() { m_lines.clear(); }

private:
    std::vector<std::string> m_lines;
};

} // namespace platform
