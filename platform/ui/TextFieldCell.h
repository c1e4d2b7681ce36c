#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/Font.h"

#include <string>

namespace platform {

class Painter;
class View;

// The part of a one-line text field that places its text: the text's
// natural size, where the text goes inside a frame, drawing it there and
// where an edit of it starts. A subclass moves the text by overriding
// titleRectForBounds(), which drawing and editing both ask.
class TextFieldCell {
public:
    static constexpr double kMargin = 2;

    TextFieldCell() = default;
    explicit TextFieldCell(std::string text)
        : m_stringValue(std::move(text))
    {
    }
    virtual ~TextFieldCell() = default;

    const std::string& stringValue() const { return m_stringValue; }
    void setStringValue(std::string text) { m_stringValue = std::move(text); }
    const Font& font() const { return m_font; }
    void setFont(Font font) { m_font = std::move(font); }

    // The size the text needs on one line, margins included.
    Size cellSize() const;
    // Where the text goes inside `bounds`: the bounds less the margins.
    virtual Rect titleRectForBounds(const Rect& bounds) const;
    // Draws the text in its title rectangle of `frame`.
    virtual void drawWithFrame(Painter& painter, const Rect& frame, View& view);
    // Starts an edit of the text in `frame`, selecting `length` characters
    // from `start`; answers the rectangle the edit takes.
    virtual Rect selectWithFrame(const Rect& frame, View& view, std::size_t start, std::size_t length);

    // The rectangle of the last edit started; none before.
    const Rect& editingRect() const { return m_editingRect; }

protected:
    // The base edit at exactly `rect`.
    Rect beginEditing(const Rect& rect, std::size_t start, std::size_t length);

private:
    std::string m_stringValue;
    Font m_font { Font::systemFont(13) };
    Rect m_editingRect;
    std::size_t m_selectionStart { 0 };
    std::size_t m_selectionLength { 0 };
};

} // namespace platform
