#pragma once

#include <functional>
#include <string>

// The timed message the HTTP client shows its failures with: a text in the
// middle of the key window for a number of seconds. The shell installs the
// on-screen message as the presenter; until one is installed the text only
// reaches the diagnostic log.
class TimedMessage {
public:
    using Presenter = std::function<void(const std::string& text, double seconds)>;

    static void show(const std::string& text, double seconds);
    static void setPresenter(Presenter presenter);
};
