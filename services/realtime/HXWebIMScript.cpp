/*
 * Builds script text that calls a page function, writing each argument as a JSON string literal
 * and escaping the two line separators as well.
 */
#include "services/realtime/HXWebIMScript.h"

#include "platform/foundation/Json.h"

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The next search starts after the inserted text, so that text is never scanned again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

std::string HXWebIMScript::textLiteral(std::string_view text)
{
    std::string literal = platform::compactJson(platform::Json(std::string(text)));
    replaceAll(literal, "\u2028", "\\u2028");
    replaceAll(literal, "\u2029", "\\u2029");
    return literal;
}

std::string HXWebIMScript::call(std::string_view function, const std::vector<std::optional<std::string>>& arguments)
{
    std::string script(function);
    script += '(';
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            script += ", ";
        // An unset argument becomes "", so call("f", {"x", nullopt}) gives f("x", "").
        script += textLiteral(arguments[i].value_or(std::string()));
    }
    script += ')';
    return script;
}
