/*
 * A label view that holds either plain text or attributed text, never both, along with a font,
 * colours, alignment, line break mode, line count and preferred width. Changes that affect layout
 * go through contentChanged, which clears the cached drawing rect and asks for a redraw.
 * drawingRect measures lazily and caches the result; intrinsic size and baseline read from it.
 * draw fills the background and then draws the text. initWithCoder and encodeWithCoder round-trip
 * these values through the archive helpers, and a missing value falls back to its default.
 */
#include "shell/widgets/KWLabel.h"

#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"
#include "shell/widgets/ArchiveValues.h"

#include <cmath>

using namespace platform;

KWLabel::KWLabel(Rect frame)
    : View(frame)
{
}

// === Archive

std::shared_ptr<KWLabel> KWLabel::initWithCoder(const Json& archive)
{
    // A missing or malformed frame gives a zero rectangle.
    auto label = create<KWLabel>(archive::decodeRect(archive, "frame").value_or(Rect {}));
    // Plain text wins over attributed text, matching the encoder, which writes only one of them.
    if (auto text = archive::decodeText(archive, "text"))
        label->setText(text);
    else if (auto attributed = archive::decodeAttributedString(archive, "attributedText"))
        label->setAttributedText(attributed);
    // These setters receive an empty optional when the key is missing and then use the default.
    label->setFont(archive::decodeFont(archive, "font"));
    label->setTextColor(archive::decodeColor(archive, "textColor"));
    label->setBackgroundColor(archive::decodeColor(archive, "backgroundColor"));
    // The line count has no range check; a missing count gives 1.
    label->setNumberOfLines(archive::decodeInteger(archive, "numberOfLines").value_or(1));
    label->setTextAlignment(static_cast<TextAlignment>(
        archive::decodeInteger(archive, "textAlignment", 0, static_cast<long>(TextAlignment::Natural)).value_or(0)));
    label->setLineBreakMode(static_cast<LineBreakMode>(
        archive::decodeInteger(archive, "lineBreakMode", 0, static_cast<long>(LineBreakMode::TruncateMiddle))
            .value_or(static_cast<long>(LineBreakMode::TruncateTail))));
    label->setPreferredMaxLayoutWidth(archive::decodeDouble(archive, "preferredMaxLayoutWidth").value_or(0));
    return label;
}

void KWLabel::encodeWithCoder(Json& archive) const
{
    // A non-object archive is replaced wholesale, discarding its old contents.
    if (!archive.is_object())
        archive = Json::object();
    archive["frame"] = archive::encodeRect(frame());
    if (m_text)
        archive["text"] = *m_text;
    else if (m_attributedText)
        archive["attributedText"] = archive::encodeAttributedString(*m_attributedText);
    archive["font"] = archive::encodeFont(m_font);
    archive["textColor"] = archive::encodeColor(m_textColor);
    archive["backgroundColor"] = archive::encodeColor(m_backgroundColor);
    archive["numberOfLines"] = m_numberOfLines;
    archive["textAlignment"] = static_cast<long>(m_textAlignment);
    // The mode is written as unsigned, and decodeInteger accepts unsigned values that fit long
    // long, so it reads back.
    archive["lineBreakMode"] = static_cast<unsigned long>(m_lineBreakMode);
    archive["preferredMaxLayoutWidth"] = m_preferredMaxLayoutWidth;
}

// === Content and look

void KWLabel::setText(std::optional<std::string> text)
{
    m_text = std::move(text);
    // Setting one kind of text clears the other.
    m_attributedText.reset();
    contentChanged();
}

void KWLabel::setAttributedText(std::optional<AttributedString> text)
{
    m_text.reset();
    m_attributedText = std::move(text);
    contentChanged();
}

void KWLabel::setFont(std::optional<Font> font)
{
    // An empty optional gives the 12-point label font.
    m_font = font.value_or(defaultFont());
    contentChanged();
}

void KWLabel::setTextColor(std::optional<Color> color)
{
    m_textColor = color.value_or(defaultTextColor());
    // Colour does not affect the measured size, so only a redraw is needed.
    setNeedsDisplay();
}

void KWLabel::setBackgroundColor(std::optional<Color> color)
{
    m_backgroundColor = color.value_or(defaultBackgroundColor());
    setNeedsDisplay();
}

void KWLabel::setTextAlignment(TextAlignment alignment)
{
    m_textAlignment = alignment;
    contentChanged();
}

void KWLabel::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreakMode = mode;
    contentChanged();
}

void KWLabel::contentChanged()
{
    // Calls this class's override, which also clears the cached drawing rect.
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

Font KWLabel::defaultFont() { return Font::labelFont(12); }
Color KWLabel::defaultTextColor() { return Color::black(); }
// The window background the platform's windows start with.
Color KWLabel::defaultBackgroundColor() { return Color::grey(0.93); }

// === Measuring

unsigned KWLabel::drawingOptions() const
{
    unsigned options = StringDrawing::UsesFontLeading;
    // Only a line count of 0 adds UsesLineFragmentOrigin; any other count, 1 or 3 alike, measures
    // and draws without it.
    if (m_numberOfLines == 0)
        options |= StringDrawing::UsesLineFragmentOrigin;
    return options;
}

ParagraphStyle KWLabel::drawingParagraphStyle() const
{
    ParagraphStyle style;
    style.alignment = m_textAlignment;
    // The line break mode applies only when the line count is not 0.
    if (m_numberOfLines != 0)
        style.lineBreakMode = m_lineBreakMode;
    return style;
}

AttributedString KWLabel::styledText() const
{
    TextAttributes attributes;
    attributes.font = m_font;
    attributes.foregroundColor = m_textColor;
    attributes.backgroundColor = m_backgroundColor;
    attributes.paragraphStyle = drawingParagraphStyle();
    // Plain text is styled with the label's own font and colours. Attributed text is used as it
    // stands, so only the background fill reaches it.
    return AttributedString(m_text.value_or(std::string()), attributes);
}

std::optional<AttributedString> KWLabel::content() const
{
    if (m_text)
        return styledText();
    // With neither kind of text set, this is empty.
    return m_attributedText;
}

Rect KWLabel::drawingRect() const
{
    // An empty rect means not yet measured, so text that measures empty is measured again on each
    // call.
    if (!m_drawingRect.isEmpty())
        return m_drawingRect;
    auto text = content();
    // With no content the rect stays empty and the intrinsic size is zero.
    if (!text)
        return m_drawingRect;
    Rect measured = boundingRectForText(*text, { m_preferredMaxLayoutWidth, 0 }, drawingOptions());
    // The origin is negated and every value rounded up. Example: a measured 0, -12, 50.3, 15.2
    // becomes 0, 12, 51, 16, and that y serves as the baseline offset.
    m_drawingRect = { std::ceil(-measured.x()), std::ceil(-measured.y()), std::ceil(measured.width()),
        std::ceil(measured.height()) };
    return m_drawingRect;
}

Size KWLabel::intrinsicContentSize() const { return drawingRect().size; }

double KWLabel::baselineOffsetFromBottom() const { return drawingRect().y(); }

void KWLabel::invalidateIntrinsicContentSize()
{
    m_drawingRect = {};
    View::invalidateIntrinsicContentSize();
}

// Opaque only when the background's alpha is exactly 1.
bool KWLabel::isOpaque() const { return m_backgroundColor.alpha == 1; }

// === Drawing

void KWLabel::draw(Painter& painter, const Rect&)
{
    Rect box = bounds();
    {
        // The saver is scoped so that the compositing mode is restored before the text is drawn.
        PainterStateSaver saver(painter);
        painter.setCompositing(CompositingOperation::SourceOver);
        painter.fillRect(box, m_backgroundColor);
    }
    auto text = content();
    if (!text)
        return;
    // The text is drawn at the measured offset across the whole bounds size.
    painter.drawText(*text, Rect { drawingRect().origin, box.size }, drawingOptions());
}
