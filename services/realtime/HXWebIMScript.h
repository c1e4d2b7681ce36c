#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The script texts that call the instant-messaging page's functions. Every
// argument is written as a JSON text literal, so no value (an id from the
// server, a key) can end the literal early or add code to the call.
class HXWebIMScript {
public:
    // `function("a", "b", ...)`; a missing value is the empty text.
    static std::string call(std::string_view function, const std::vector<std::optional<std::string>>& arguments);
    // `text` as a double-quoted literal with quotes, backslashes and control
    // characters escaped, and the line separators U+2028 and U+2029 too
    // (older script engines end a literal there).
    static std::string textLiteral(std::string_view text);
};
