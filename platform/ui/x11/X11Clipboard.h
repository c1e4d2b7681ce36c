#pragma once

#include "platform/ui/x11/X11Connection.h"

#include <optional>
#include <string>

namespace platform::x11 {

// The CLIPBOARD selection as plain text: offers the program's own copied
// text to other programs and fetches theirs, waiting a bounded time for the
// owner's answer. Text bigger than kMaxBytes is refused rather than cut.
class X11Clipboard {
public:
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;
    static constexpr double kAnswerTimeoutSeconds = 1.0;

    explicit X11Clipboard(X11Connection& connection);
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // The hidden window that owns the selection and receives its answers.
    ::Window window() const { return m_window; }

    void setText(const std::string& text);
    // The clipboard's text as UTF-8; empty when it is empty, holds no text
    // or its owner does not answer in time.
    std::string text();
    bool ownsSelection() const { return m_owned; }

    // Serves other programs' requests and notes a lost ownership; false for
    // events that are not the clipboard's.
    bool handleEvent(const XEvent& event);

    // Latin-1 (the STRING type) to UTF-8 and back; characters outside
    // Latin-1 become '?'. Invalid UTF-8 sequences read as U+FFFD.
    static std::string latin1ToUtf8(const std::string& latin1);
    static std::string utf8ToLatin1(const std::string& utf8);
    static std::string validUtf8(const std::string& bytes);

private:
    std::optional<std::string> fetch(Atom target);
    bool waitForEvent(int type, XEvent& event, double deadline);
    std::optional<std::string> readProperty(Atom& type);
    std::optional<std::string> readIncremental();
    void answerRequest(const XSelectionRequestEvent& request);

    X11Connection& m_connection;
    ::Window m_window { 0 };
    std::string m_text;
    bool m_owned { false };
};

} // namespace platform::x11
