/*
 * Parses a script into one function call whose arguments are strings, walking the text once with a
 * cursor that only moves forward. Each step either consumes the expected piece and advances, or
 * stops in place so a failure can report where it happened. String arguments are found by scanning
 * for the closing quote and then decoded by the JSON reader. parse builds a fresh reader for each
 * script, so no state carries between calls.
 */
#include "platform/web/ScriptCall.h"

#include "platform/foundation/Json.h"

#include <cctype>

namespace platform {

namespace {

class CallReader {
public:
    explicit CallReader(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<ScriptCall> read(std::string* error)
    {
        ScriptCall call;
        skipBlanks();
        if (!readName(call.function))
            return fail(error, "the script does not start with a function name");
        skipBlanks();
        if (!take('('))
            return fail(error, "the function name is not followed by \"(\"");
        skipBlanks();
        // An empty argument list is accepted here; otherwise the loop demands a literal first, so
        // `f(,)` and `f("a",)` both fail at the literal check.
        if (!take(')')) {
            while (true) {
                skipBlanks();
                std::string argument;
                if (!readTextLiteral(argument))
                    return fail(error, "argument " + std::to_string(call.arguments.size() + 1) + " is not a JSON text literal");
                call.arguments.push_back(std::move(argument));
                skipBlanks();
                if (take(')'))
                    break;
                if (!take(','))
                    return fail(error, "the arguments are not separated by \",\" or closed by \")\"");
            }
        }
        skipBlanks();
        // The semicolon is optional, so take's false result is ignored.
        take(';');
        skipBlanks();
        // Example: in `f("a") g()` reading stops at the g, since only blanks and one semicolon may
        // follow the call.
        if (m_at != m_text.size())
            return fail(error, "something follows the call");
        return call;
    }

private:
    std::optional<ScriptCall> fail(std::string* error, std::string reason) const
    {
        // The position is where reading stopped, counted from 0; for `f(1)` it is 2, the place of
        // the 1.
        if (error)
            *error = std::move(reason) + " (at character " + std::to_string(m_at) + ")";
        return std::nullopt;
    }

    void skipBlanks()
    {
        // Only these four characters count as blanks; any other whitespace ends the skip and then
        // fails whatever is read next.
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    bool take(char expected)
    {
        if (m_at < m_text.size() && m_text[m_at] == expected) {
            ++m_at;
            return true;
        }
        return false;
    }

    // A letter, '_' or '$' may start a name, and digits may only continue it, so `f1()` is read
    // but `1f()` fails.
    static bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
    static bool isNamePart(char c) { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

    bool readName(std::string& name)
    {
        if (m_at >= m_text.size() || !isNameStart(m_text[m_at]))
            return false;
        auto start = m_at;
        while (m_at < m_text.size() && isNamePart(m_text[m_at]))
            ++m_at;
        name = std::string(m_text.substr(start, m_at - start));
        return true;
    }

    // Finds the literal's closing quote, then lets the JSON reader decode it,
    // which refuses bare control characters, bad escapes and broken UTF-8.
    bool readTextLiteral(std::string& value)
    {
        if (m_at >= m_text.size() || m_text[m_at] != '"')
            return false;
        auto end = m_at + 1;
        // A backslash skips the character after it, so an escaped quote does not end the literal;
        // a trailing backslash carries end past the text and the check below refuses it.
        while (end < m_text.size() && m_text[end] != '"')
            end += m_text[end] == '\\' ? 2 : 1;
        if (end >= m_text.size())
            return false;
        // The slice includes both quotes, so the JSON reader sees a whole string literal; the
        // cursor moves only after decoding succeeds.
        auto decoded = parseJson(m_text.substr(m_at, end - m_at + 1));
        if (!decoded || !decoded->is_string())
            return false;
        value = decoded->get<std::string>();
        m_at = end + 1;
        return true;
    }

    std::string_view m_text;
    std::size_t m_at { 0 };
};

} // namespace

std::optional<ScriptCall> ScriptCall::parse(std::string_view script, std::string* error)
{
    return CallReader(script).read(error);
}

} // namespace platform
