#pragma once

#include "platform/foundation/Color.h"
#include "platform/ui/Font.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Text alignment values: 0 left, 1 right, 2 centre.
enum class TextAlignment : int { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

// Line-break values; 4 truncates at the tail with an ellipsis.
enum class LineBreakMode : int {
    WordWrap = 0,
    CharWrap = 1,
    Clipping = 2,
    TruncateHead = 3,
    TruncateTail = 4,
    TruncateMiddle = 5,
};

struct ParagraphStyle {
    TextAlignment alignment { TextAlignment::Natural };
    LineBreakMode lineBreakMode { LineBreakMode::WordWrap };

    bool operator==(const ParagraphStyle&) const = default;
    // Wrapping modes break lines; the others keep a paragraph on one line.
    bool wraps() const { return lineBreakMode == LineBreakMode::WordWrap || lineBreakMode == LineBreakMode::CharWrap; }
};

// The attributes of a stretch of text; an absent one takes its default
// (the 12-point system font, black, no background, the default paragraph).
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    std::optional<ParagraphStyle> paragraphStyle;

    bool operator==(const TextAttributes&) const = default;
    // This set with every attribute that `other` has taking its place.
    TextAttributes mergedWith(const TextAttributes& other) const;
    Font effectiveFont() const { return font.value_or(Font::systemFont(12)); }
    Color effectiveColor() const { return foregroundColor.value_or(Color::black()); }
    ParagraphStyle effectiveParagraph() const { return paragraphStyle.value_or(ParagraphStyle {}); }
};

// Text whose stretches carry attributes. Positions are byte offsets of the
// UTF-8 text.
class AttributedString {
public:
    struct Run {
        std::size_t start { 0 };
        std::size_t length { 0 };
        TextAttributes attributes;
        bool operator==(const Run&) const = default;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    const std::string& string() const { return m_text; }
    std::size_t length() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    const std::vector<Run>& runs() const { return m_runs; }
    // The attributes at `index` (those of the start for empty text).
    const TextAttributes& attributesAt(std::size_t index) const;

    void append(const AttributedString& other);
    void append(const std::string& text, const TextAttributes& attributes);
    // Replaces the attributes of a stretch.
    void setAttributes(const TextAttributes& attributes, std::size_t start, std::size_t length);
    // Adds attributes to a stretch, keeping the ones not given.
    void addAttributes(const TextAttributes& attributes, std::size_t start, std::size_t length);
    // Replaces the whole text; the new text takes the attributes of the old start.
    void setString(const std::string& text);

    bool operator==(const AttributedString&) const = default;

private:
    void normalize();

    std::string m_text;
    std::vector<Run> m_runs;
    TextAttributes m_startAttributes;
};

} // namespace platform
