/*
 * Implements a single-line text field that serves as both label and editor. The text is stored as
 * UTF-8 with a byte-offset caret, and previousBoundary() and nextBoundary() move that caret a
 * whole character at a time. Selection is a select-all flag rather than a range: the next
 * insertion or deletion replaces everything. Key events reach the editing methods only while the
 * field is its window's first responder. Each user edit goes through userEdited(), which resizes,
 * redraws and posts the change notification.
 */
#include "platform/ui/TextField.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/FixedMetricTextEngine.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextEngine.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

#include <cmath>

namespace platform {

namespace {
constexpr double kInset = 2;
}

TextField::TextField(Rect frame)
    : Control(frame)
{
}

std::shared_ptr<TextField> TextField::labelWithString(const std::string& text)
{
    auto label = create<TextField>();
    label->setStringValue(text);
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setBordered(false);
    label->setDrawsBackground(false);
    return label;
}

// Setting the value from code moves the caret to the end, drops select-all and posts no
// notification.
void TextField::setStringValue(const std::string& text)
{
    m_text = text;
    m_caret = m_text.size();
    m_allSelected = false;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void TextField::setPlaceholderString(const std::string& text)
{
    m_placeholder = text;
    // A plain placeholder discards any attributed one, so draw() falls back to grey text in the
    // field's font.
    m_placeholderAttributed.reset();
    setNeedsDisplay();
}

void TextField::setPlaceholderAttributedString(const AttributedString& text)
{
    m_placeholder = text.string();
    m_placeholderAttributed = text;
    setNeedsDisplay();
}

// Each generated setter stores the value and redraws. None of them changes the intrinsic size.
#define SETTER(name, member, type)                                                                                     \
    void TextField::name(type value)                                                                                   \
    {                                                                                                                  \
        member = value;                                                                                                \
        setNeedsDisplay();                                                                                             \
    }
SETTER(setTextColor, m_textColor, const Color&)
SETTER(setBackgroundColor, m_backgroundColor, const Color&)
SETTER(setDrawsBackground, m_drawsBackground, bool)
SETTER(setBordered, m_bordered, bool)
SETTER(setBezeled, m_bezeled, bool)
SETTER(setAlignment, m_alignment, TextAlignment)
SETTER(setLineBreakMode, m_lineBreakMode, LineBreakMode)
#undef SETTER

void TextField::setEditable(bool editable)
{
    m_editable = editable;
    // Making a field editable also makes it selectable. Turning editing off leaves selectability
    // as it was.
    if (editable)
        m_selectable = true;
}

void TextField::setFont(const Font& font)
{
    m_font = font;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

bool TextField::isEditing() const
{
    auto host = window();
    return host && host->firstResponder().get() == this;
}

// Only editable, enabled and visible fields take focus.
bool TextField::acceptsFirstResponder() const { return m_editable && isEnabled() && !isHidden(); }

bool TextField::becomeFirstResponder()
{
    // Taking focus always puts the caret at the end of the text.
    m_caret = m_text.size();
    setNeedsDisplay();
    return true;
}

bool TextField::resignFirstResponder()
{
    m_allSelected = false;
    setNeedsDisplay();
    return true;
}

void TextField::mouseDown(const Event&)
{
    // A click only focuses the field; the caret does not move to the click point.
    if (!acceptsFirstResponder())
        return;
    if (auto host = window(); host && host->firstResponder().get() != this)
        host->makeFirstResponder(sharedAs<Responder>());
}

std::size_t TextField::previousBoundary(std::size_t index) const
{
    if (index == 0)
        return 0;
    --index;
    // Steps back over UTF-8 continuation bytes (top bits 10) to the start of the previous
    // character. For "aé", which is 3 bytes, index 3 moves to 1.
    while (index > 0 && (static_cast<unsigned char>(m_text[index]) & 0xC0) == 0x80)
        --index;
    return index;
}

std::size_t TextField::nextBoundary(std::size_t index) const
{
    if (index >= m_text.size())
        return m_text.size();
    // Advances by the length that the lead byte announces, and never past the end of the text.
    return std::min(m_text.size(), index + utf8Length(static_cast<unsigned char>(m_text[index])));
}

void TextField::userEdited()
{
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
    // self keeps a strong reference to the field while the observers run.
    auto self = sharedAs<TextField>();
    NotificationCenter::defaultCenter().post(TextDidChangeNotification, this);
}

void TextField::insertText(const std::string& text)
{
    if (!m_editable || !isEnabled() || text.empty())
        return;
    // With select-all set, the typed text replaces the whole value.
    if (m_allSelected) {
        m_text.clear();
        m_caret = 0;
        m_allSelected = false;
    }
    // For text "ab", caret 1 and input "xy", the result is "axyb" with the caret at 3.
    m_caret = std::min(m_caret, m_text.size());
    m_text.insert(m_caret, text);
    m_caret += text.size();
    userEdited();
}

void TextField::deleteBackward()
{
    if (!m_editable || !isEnabled())
        return;
    if (m_allSelected) {
        m_allSelected = false;
        // Deleting with select-all set on empty text only clears the flag and posts nothing.
        if (m_text.empty())
            return;
        m_text.clear();
        m_caret = 0;
        userEdited();
        return;
    }
    if (m_caret == 0)
        return;
    // Removes one whole character before the caret, not one byte.
    std::size_t from = previousBoundary(m_caret);
    m_text.erase(from, m_caret - from);
    m_caret = from;
    userEdited();
}

void TextField::deleteForward()
{
    if (!m_editable || !isEnabled() || m_caret >= m_text.size())
        return;
    m_text.erase(m_caret, nextBoundary(m_caret) - m_caret);
    userEdited();
}

void TextField::paste() { insertText(Application::shared().windowSystem().pasteboardString()); }

void TextField::keyDown(const Event& event)
{
    if (!isEditing()) {
        Control::keyDown(event);
        return;
    }
    // Command shortcuts: v pastes, a selects all, and c copies the whole text whether or not
    // select-all is set. Any other command key is swallowed.
    bool command = event.modifierFlags() & ModifierFlags::Command;
    if (command) {
        if (event.characters() == "v")
            paste();
        else if (event.characters() == "a")
            selectAll();
        else if (event.characters() == "c")
            Application::shared().windowSystem().setPasteboardString(m_text);
        return;
    }
    switch (event.keyCode()) {
    case KeyCode::Backspace:
        deleteBackward();
        return;
    case KeyCode::ForwardDelete:
        deleteForward();
        return;
    // The arrow keys cancel select-all. Home and End below move the caret but leave the flag as it
    // is.
    case KeyCode::Left:
        m_caret = previousBoundary(m_caret);
        m_allSelected = false;
        setNeedsDisplay();
        return;
    case KeyCode::Right:
        m_caret = nextBoundary(m_caret);
        m_allSelected = false;
        setNeedsDisplay();
        return;
    case KeyCode::Home:
        m_caret = 0;
        setNeedsDisplay();
        return;
    case KeyCode::End:
        m_caret = m_text.size();
        setNeedsDisplay();
        return;
    case KeyCode::Return:
        sendAction();
        return;
    // Tab and Escape are consumed without any edit.
    case KeyCode::Tab:
    case KeyCode::Escape:
        return;
    default:
        break;
    }
    const std::string& characters = event.characters();
    // Inserts only text whose first byte is not a control character and which is not DEL.
    if (!characters.empty() && static_cast<unsigned char>(characters[0]) >= 0x20 && characters != "\x7f")
        insertText(characters);
}

AttributedString TextField::attributedStringValue() const
{
    TextAttributes attributes;
    attributes.font = m_font;
    // A disabled field draws its text at half the colour's alpha.
    attributes.foregroundColor = isEnabled() ? m_textColor : m_textColor.withAlpha(m_textColor.alpha * 0.5);
    attributes.paragraphStyle = ParagraphStyle { m_alignment, m_lineBreakMode };
    return AttributedString(m_text, attributes);
}

Size TextField::intrinsicContentSize() const
{
    FontMetrics metrics = TextEngine::current().metrics(m_font);
    double width = TextEngine::current().advance(m_text, m_font);
    // With the fixed-metric engine, 13-point "abc" advances 19.5, which gives a width of ceil(19.5
    // + 4 + 2) = 26 and a height of ceil(10.4 + 2.6 + 4) = 17.
    return { std::ceil(width + 2 * kInset + 2), std::ceil(metrics.ascent + metrics.descent + 2 * kInset) };
}

void TextField::draw(Painter& painter, const Rect&)
{
    Rect box = bounds();
    if (m_drawsBackground && !m_backgroundColor.isClear())
        painter.fillRect(box, m_backgroundColor);
    // The 1-point stroke is inset half a point so that it lies inside the bounds.
    if (m_bordered || m_bezeled)
        painter.strokeRect(box.insetBy(0.5, 0.5), Color::grey(0.65), 1);
    Rect inner = box.insetBy(kInset, kInset);
    AttributedString text = attributedStringValue();
    // The placeholder shows only while the text is empty. An attributed placeholder keeps its own
    // attributes.
    if (m_text.empty() && !m_placeholder.empty()) {
        if (m_placeholderAttributed) {
            text = *m_placeholderAttributed;
        } else {
            TextAttributes attributes;
            attributes.font = m_font;
            attributes.foregroundColor = Color::grey(0.6);
            attributes.paragraphStyle = ParagraphStyle { m_alignment, m_lineBreakMode };
            text = AttributedString(m_placeholder, attributes);
        }
    }
    // One line from the top of the field.
    ParagraphStyle style = text.attributesAt(0).effectiveParagraph();
    // Wrapping modes are changed to clipping over the whole string, so the text stays on one line.
    if (style.wraps()) {
        style.lineBreakMode = LineBreakMode::Clipping;
        TextAttributes single;
        single.paragraphStyle = style;
        text.addAttributes(single, 0, text.length());
    }
    painter.drawText(text, inner, StringDrawing::UsesLineFragmentOrigin);
    if (isEditing()) {
        // The caret stands where the next character goes in the line as
        // drawn; in an empty field that is the start of the placeholder, so
        // a centred one is not cut in two.
        auto layout = TextLayout::make(text, inner.width(), 0, StringDrawing::UsesLineFragmentOrigin);
        double lineX = layout.lines.empty() ? 0 : layout.lines.front().x;
        // Caret x is the line's alignment offset plus the advance of the text before the caret,
        // measured in the field font. It is measured on m_text even while the placeholder is
        // drawn, in which case the prefix is empty and adds nothing.
        double x = inner.x() + lineX + TextEngine::current().advance(m_text.substr(0, m_caret), m_font);
        double height = layout.lines.empty() ? m_font.pointSize() : layout.lines.front().height();
        // In an unflipped view, the caret's top is found by measuring down from inner's maxY by
        // the line height.
        double top = isFlipped() ? inner.y() : inner.maxY() - height;
        painter.fillRect({ std::round(x), top, 1, height }, m_textColor);
    }
}

} // namespace platform
