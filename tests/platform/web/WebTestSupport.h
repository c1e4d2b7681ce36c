/*
 * Test doubles that record what a web view reports, so tests can check it afterwards.
 * RecordingHandler stores each script message in arrival order and filters the stored messages by
 * handler name. RecordingNavigation counts finished navigations and keeps each failure text.
 */
#pragma once

#include "platform/web/NavigationDelegate.h"
#include "platform/web/ScriptMessageHandler.h"

#include <string>
#include <vector>

namespace webtest {

// Keeps what a page posts, in order.
class RecordingHandler final : public platform::ScriptMessageHandler {
public:
    void didReceiveScriptMessage(platform::UserContentController&, const platform::ScriptMessage& message) override
    {
        messages.push_back(message);
    }

    // The statuses posted to `name`, as the numbers under "message".
    std::vector<int> statuses(const std::string& name) const
    {
        std::vector<int> found;
        for (const auto& message : messages) {
            if (message.name == name)
                found.push_back(message.body.at("message").get<int>());
        }
        return found;
    }
    // Returns the whole bodies posted under `name`, in arrival order, for checks on more than the
    // status number.
    std::vector<platform::Json> bodies(const std::string& name) const
    {
        std::vector<platform::Json> found;
        for (const auto& message : messages) {
            if (message.name == name)
                found.push_back(message.body);
        }
        return found;
    }

    std::vector<platform::ScriptMessage> messages;
};

class RecordingNavigation final : public platform::NavigationDelegate {
public:
    // Tests expect this count to rise only on a turn after the load call, never inside it.
    void didFinishNavigation(platform::WebView&) override { ++finished; }
    void didFailNavigation(platform::WebView&, const std::string& error) override { failures.push_back(error); }

    int finished { 0 };
    std::vector<std::string> failures;
};

} // namespace webtest
