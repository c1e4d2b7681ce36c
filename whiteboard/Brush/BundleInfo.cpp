/*
 * Reads a bundle's name, short version and identifier from its XML information property list, and
 * turns a BundleInfo into a JSON record and back. readBundleInfo loads the "Info.plist" resource
 * whole and hands it to topLevelTexts. topLevelTexts walks the tags, keeps depth inside dict and
 * array, and pairs each top-level key with a following string value. The value text goes through
 * xmlText to resolve entities. requiredText then picks out the three keys.
 */
#include "whiteboard/Brush/BundleInfo.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Utf8.h"
#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/Brush/KPError.h"
#include "whiteboard/Brush/RecordReader.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

namespace {

// 1 << 20 is 1,048,576 bytes; a longer file is refused once it has been read.
constexpr std::size_t kMaxInfoListBytes = 1 << 20;


// Character data with XML's five named entities and numeric references.
std::string xmlText(std::string_view raw)
{
    static const std::map<std::string_view, char> named {
        { "lt", '<' }, { "gt", '>' }, { "amp", '&' }, { "quot", '"' }, { "apos", '\'' }
    };
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            text += raw[i];
            continue;
        }
        auto end = raw.find(';', i);
        if (end == std::string_view::npos)
            throw DecodingError("the property list has an unfinished entity");
        auto entity = raw.substr(i + 1, end - i - 1);
        if (auto it = named.find(entity); it != named.end()) {
            text += it->second;
        } else if (entity.size() > 1 && entity[0] == '#') {
            // Only a lowercase 'x' marks hex. For example, "&#x20AC;" gives digits "20AC", read in
            // base 16 as 8364 and appended as UTF-8.
            bool hex = entity[1] == 'x';
            auto digits = std::string(entity.substr(hex ? 2 : 1));
            // At most eight digits keeps std::stoul within 32 bits: "FFFFFFFF" or "99999999" at
            // the most. Anything else is refused before conversion.
            if (digits.empty() || digits.size() > 8 || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
                throw DecodingError("the property list has a bad character reference");
            if (!platform::appendUtf8(text, static_cast<std::uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10))))
                throw DecodingError("the property list has a character reference outside Unicode");
        } else {
            throw DecodingError("the property list has an unknown entity");
        }
        // Moving to the ';' lets the loop's ++i step past the whole entity.
        i = end;
    }
    return text;
}

// The text values of the property list's top-level dictionary, by key. Only
// the XML form is read; values of other types and nested containers are
// passed over.
std::map<std::string, std::string> topLevelTexts(std::string_view xml)
{
    if (xml.find("<plist") == std::string_view::npos)
        throw DecodingError("the information file is not a property list");
    std::map<std::string, std::string> texts;
    std::optional<std::string> pendingKey;
    // Depth 1 is inside the top-level dict, since the plist element itself is not counted. Keys
    // and strings nested in deeper dicts or arrays are passed over.
    int depth = 0;
    std::size_t i = 0;
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        if (xml.substr(i).starts_with("<!--")) {
            i = xml.find("-->", i);
            if (i == std::string_view::npos)
                throw DecodingError("the property list has an unfinished comment");
            i += 3;
            continue;
        }
        auto close = xml.find('>', i);
        if (close == std::string_view::npos)
            throw DecodingError("the property list has an unfinished tag");
        auto tag = xml.substr(i + 1, close - i - 1);
        i = close + 1;
        // Declarations such as "<?xml ...?>" and "<!DOCTYPE ...>" carry no values.
        if (tag.empty() || tag[0] == '?' || tag[0] == '!')
            continue;
        bool closing = tag[0] == '/';
        bool empty = tag.back() == '/';
        auto name = tag.substr(closing ? 1 : 0, tag.size() - (closing ? 1 : 0) - (empty ? 1 : 0));
        name = name.substr(0, name.find_first_of(" \t\r\n"));
        if (name == "dict" || name == "array") {
            if (!empty)
                depth += closing ? -1 : 1;
            // A container breaks any key–value pair, so a key whose value is a dict or array
            // records nothing.
            pendingKey.reset();
            continue;
        }
        if (closing || depth != 1)
            continue;
        std::string text;
        // "<string/>" keeps text empty, so the key maps to "". The value is the raw text up to the
        // next '<'.
        if (!empty && (name == "key" || name == "string")) {
            auto end = xml.find('<', i);
            if (end == std::string_view::npos)
                throw DecodingError("the property list has an unfinished value");
            text = xmlText(xml.substr(i, end - i));
            i = end;
        }
        if (name == "key") {
            pendingKey = std::move(text);
        } else {
            // A non-string value (integer, true, date) after a key drops that key, as does a
            // second key in a row. A repeated key keeps its last string.
            if (name == "string" && pendingKey)
                texts[*pendingKey] = std::move(text);
            pendingKey.reset();
        }
    }
    return texts;
}

std::string requiredText(const std::map<std::string, std::string>& texts, const std::string& key)
{
    auto it = texts.find(key);
    if (it == texts.end())
        throw DecodingError("the information file has no text \"" + key + "\"");
    return it->second;
}

} // namespace

platform::Json BundleInfo::encoded() const
{
    return { { "name", name }, { "version", version }, { "identifier", identifier } };
}

BundleInfo BundleInfo::decoded(const platform::Json& record)
{
    RecordReader reader(record, "the bundle record");
    // A braced list runs its reads left to right, so name is checked first.
    return { reader.text("name"), reader.text("version"), reader.text("identifier") };
}

BundleInfo readBundleInfo(const platform::Bundle& bundle)
{
    auto path = bundle.pathForResource("Info", "plist");
    if (path.empty())
        throw KPError::fileNotExists("Info.plist");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::filesystem::filesystem_error("cannot read the bundle's information file", path,
            std::error_code(errno ? errno : EIO, std::generic_category()));
    std::string xml;
    xml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // bad() reports a read failure midway. A short read at end of file only sets eof and fail,
    // which are expected here.
    if (in.bad() || xml.size() > kMaxInfoListBytes)
        throw std::filesystem::filesystem_error("cannot read the bundle's information file", path,
            std::make_error_code(std::errc::io_error));
    auto texts = topLevelTexts(xml);
    return {
        requiredText(texts, "CFBundleName"),
        requiredText(texts, "CFBundleShortVersionString"),
        requiredText(texts, "CFBundleIdentifier"),
    };
}
