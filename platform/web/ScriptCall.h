#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The only kind of script the web view runs: one call of a page function
// whose arguments are JSON string literals, such as `f("a", "b\"c")` or
// `g()`, with an optional closing semicolon. Anything else is refused, so a
// value that reaches a script can never become code.
struct ScriptCall {
    std::string function;
    std::vector<std::string> arguments;

    // The call `script` makes, or nothing with the reason in `error`.
    static std::optional<ScriptCall> parse(std::string_view script, std::string* error = nullptr);
};

} // namespace platform
