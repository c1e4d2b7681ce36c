#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/Json.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

// A small drawn text view: plain text in one font, colour and paragraph
// style, or an attributed text with its own attributes, over a filled
// background. It tells the layout its size from the text's measured box,
// which it keeps until something that changes the measurement is set.
class KWLabel : public platform::View {
public:
    explicit KWLabel(platform::Rect frame = {});
    std::string className() const override { return "KWLabel"; }

    // === Archive: a JSON object whose keys are the property names.
    // Missing or unreadable values give the start values.
    static std::shared_ptr<KWLabel> initWithCoder(const platform::Json& archive);
    void encodeWithCoder(platform::Json& archive) const;

    // === Content; setting one kind of text drops the other.
    const std::optional<std::string>& text() const { return m_text; }
    void setText(std::optional<std::string> text);
    const std::optional<platform::AttributedString>& attributedText() const { return m_attributedText; }
    void setAttributedText(std::optional<platform::AttributedString> text);

    // === Look; none restores the start value.
    const platform::Font& font() const { return m_font; }
    void setFont(std::optional<platform::Font> font);
    const platform::Color& textColor() const { return m_textColor; }
    void setTextColor(std::optional<platform::Color> color);
    const platform::Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<platform::Color> color);
    platform::TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(platform::TextAlignment alignment);
    // Used only while numberOfLines is not 0.
    platform::LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(platform::LineBreakMode mode);

    // === Measuring. These two only store their value: the cached size stays
    // until the next invalidation.
    // 0 lays the text out in any number of lines; any other value in one.
    long numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(long lines) { m_numberOfLines = lines; }
    double preferredMaxLayoutWidth() const { return m_preferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width) { m_preferredMaxLayoutWidth = width; }

    // The measured box, rounded up: its origin is where the text is drawn so
    // that the glyphs start at the bottom left (y is the descent below the
    // baseline). Empty without text.
    platform::Rect drawingRect() const;
    unsigned drawingOptions() const;
    platform::ParagraphStyle drawingParagraphStyle() const;

    static platform::Font defaultFont();
    static platform::Color defaultTextColor();
    static platform::Color defaultBackgroundColor();

    platform::Size intrinsicContentSize() const override;
    double baselineOffsetFromBottom() const override;
    void invalidateIntrinsicContentSize() override;
    bool isOpaque() const override;
    void draw(platform::Painter& painter, const platform::Rect& dirtyRect) override;

private:
    // The plain text with the label's four attributes.
    platform::AttributedString styledText() const;
    // What is measured and drawn: the plain text styled, else the attributed text.
    std::optional<platform::AttributedString> content() const;
    void contentChanged();

    std::optional<std::string> m_text;
    std::optional<platform::AttributedString> m_attributedText;
    platform::Font m_font { defaultFont() };
    platform::Color m_textColor { defaultTextColor() };
    platform::Color m_backgroundColor { defaultBackgroundColor() };
    long m_numberOfLines { 1 };
    platform::TextAlignment m_textAlignment { platform::TextAlignment::Left };
    platform::LineBreakMode m_lineBreakMode { platform::LineBreakMode::TruncateTail };
    double m_preferredMaxLayoutWidth { 0 };
    mutable platform::Rect m_drawingRect;
};
