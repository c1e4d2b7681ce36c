/*
 * Tests ScriptCall::parse, which accepts only one call of a bare function name whose arguments are
 * JSON string literals. It yields the name and the decoded arguments, and refuses anything else
 * with an error that points at a character.
 */
#include "platform/web/ScriptCall.h"

#include <gtest/gtest.h>

using platform::ScriptCall;

namespace {

TEST(ScriptCallTest, ReadsCallsWhoseArgumentsAreJsonTextLiterals)
{
    struct Case {
        const char* script;
        const char* function;
        std::vector<std::string> arguments;
    } cases[] = {
        { "myMethdLogOut()", "myMethdLogOut", {} },
        { "  f ( ) ; ", "f", {} },
        { R"(f("a", "b","c"))", "f", { "a", "b", "c" } },
        { R"(f("say \"hi\"", "back\\slash"))", "f", { "say \"hi\"", "back\\slash" } },
        { R"(f("\u2028\u2029", "line\nbreak", "\u00e9"))", "f", { "\u2028\u2029", "line\nbreak", "\u00e9" } },
        { "f(\"\xE4\xB8\xAD\")", "f", { "\xE4\xB8\xAD" } },
        { R"($_f9(""))", "$_f9", { "" } },
    };
    for (const auto& c : cases) {
        std::string error;
        auto call = ScriptCall::parse(c.script, &error);
        // The error text is printed only to explain an unexpected refusal.
        ASSERT_TRUE(call) << c.script << ": " << error;
        EXPECT_EQ(call->function, c.function) << c.script;
        EXPECT_EQ(call->arguments, c.arguments) << c.script;
    }
}

TEST(ScriptCallTest, RefusesEverythingElseWithAReason)
{
    // Each script breaks one rule: no or an unclosed argument list, a leading digit, single
    // quotes, bare words or numbers, a missing or trailing comma, anything after the call, a bad
    // escape, a raw control character, broken UTF-8, member access, or a chained call.
    const char* scripts[] = {
        "",
        "f",
        "9f()",
        "f(",
        "f(\"a\"",
        "f('a')",
        "f(a)",
        "f(1)",
        R"(f("a" "b"))",
        R"(f("a",))",
        R"(f("a"); g())",
        R"(f("a")) + g()",
        R"(f("a\"); g(\""))" "x",
        R"(f("bad \q escape"))",
        "f(\"raw\ncontrol\")",
        "f(\"broken \xC3 utf8\")",
        "window.f()",
        "f()()",
    };
    for (const char* script : scripts) {
        std::string error;
        EXPECT_FALSE(ScriptCall::parse(script, &error)) << script;
        // Every refusal, whatever its cause, must report a position.
        EXPECT_NE(error.find("at character"), std::string::npos) << script << ": " << error;
    }
}

} // namespace
