#include "platform/foundation/Log.h"

#include <cstdio>
#include <mutex>
#include <syslog.h>

namespace platform {

namespace {

struct LogState {
    std::mutex mutex;
    Log::Sink sink;
    bool toStderr { false };
    bool syslogOpen { false };
};

LogState& state()
{
    static LogState* s = new LogState;
    return *s;
}

// Control characters from outside (a link, a server's text) would break the
// one-line form or drive the terminal the log is shown in: they are written
// as \xNN instead.
std::string escapeControlCharacters(std::string_view line)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(line.size());
    for (char c : line) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace

void Log::write(std::string_view line)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::string text = escapeControlCharacters(line);
    if (s.sink) {
        s.sink(text);
        return;
    }
    if (!s.syslogOpen) {
        openlog("lesson-client", LOG_PID, LOG_USER);
        s.syslogOpen = true;
    }
    // "%s": the line is data, never a format.
    syslog(LOG_INFO, "%s", text.c_str());
    if (s.toStderr)
        std::fprintf(stderr, "%s\n", text.c_str());
}

void Log::setSink(Sink sink)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

void Log::setAlsoToStderr(bool enabled)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.toStderr = enabled;
}

std::string logExtract(std::string_view text, std::size_t longest)
{
    if (text.size() <= longest)
        return std::string(text);
    return std::string(text.substr(0, longest)) + "... (" + std::to_string(text.size()) + " bytes)";
}

std::string redacted(std::string_view secret)
{
    if (secret.empty())
        return "<empty>";
    // Neither the length nor any character: a short lesson code could be
    // guessed from either.
    return "<redacted>";
}

LogCapture::LogCapture()
{
    Log::setSink([this](const std::string& line) { m_lines.push_back(line); });
}

LogCapture::~LogCapture() { Log::setSink({}); }

bool LogCapture::contains(std::string_view fragment) const
{
    for (const auto& line : m_lines) {
        if (line.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

std::string LogCapture::joined() const
{
    std::string all;
    for (const auto& line : m_lines)
        all += line + "\n";
    return all;
}

} // namespace platform
