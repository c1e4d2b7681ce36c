#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"

#include <optional>
#include <string>

namespace platform {

// A single-line text field: a static label or an editable field. Edits made
// by the user (typing, deleting, pasting) post TextDidChangeNotification with
// the field as sender; setting the value from code posts nothing.
class TextField : public Control {
public:
    static constexpr const char* TextDidChangeNotification = "ControlTextDidChangeNotification";

    explicit TextField(Rect frame = {});
    // A label: not editable, not selectable, no border, no background.
    static std::shared_ptr<TextField> labelWithString(const std::string& text);

    std::string className() const override { return "TextField"; }

    const std::string& stringValue() const { return m_text; }
    void setStringValue(const std::string& text);
    const std::string& placeholderString() const { return m_placeholder; }
    void setPlaceholderString(const std::string& text);
    // The placeholder with its own attributes, drawn while the field is empty.
    const std::optional<AttributedString>& placeholderAttributedString() const { return m_placeholderAttributed; }
    void setPlaceholderAttributedString(const AttributedString& text);

    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color);
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);
    bool isBezeled() const { return m_bezeled; }
    void setBezeled(bool bezeled);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    TextAlignment alignment() const { return m_alignment; }
    void setAlignment(TextAlignment alignment);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    // Keeps the field out of the keyboard loop; a click still edits it.
    bool refusesFirstResponder() const { return m_refusesFirstResponder; }
    void setRefusesFirstResponder(bool refuses) { m_refusesFirstResponder = refuses; }
    bool showsFocusRing() const { return m_focusRing; }
    void setShowsFocusRing(bool shows) { m_focusRing = shows; }

    // --- editing
    bool isEditing() const;
    std::size_t caret() const { return m_caret; }
    // As the user would: insert at the caret and post the change notification.
    void insertText(const std::string& text);
    void deleteBackward();
    void deleteForward();
    void paste();
    void selectAll() { m_allSelected = true; }

    bool acceptsFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event&) override { }
    void mouseUp(const Event&) override { }
    void keyDown(const Event& event) override;

    Size intrinsicContentSize() const override;
    void draw(Painter& painter, const Rect& dirtyRect) override;
    AttributedString attributedStringValue() const;

private:
    void userEdited();
    std::size_t previousBoundary(std::size_t index) const;
    std::size_t nextBoundary(std::size_t index) const;

    std::string m_text;
    std::string m_placeholder;
    std::optional<AttributedString> m_placeholderAttributed;
    Color m_textColor { Color::black() };
    Color m_backgroundColor { Color::white() };
    bool m_drawsBackground { true };
    bool m_bordered { false };
    bool m_bezeled { true };
    bool m_editable { true };
    bool m_selectable { true };
    TextAlignment m_alignment { TextAlignment::Natural };
    Font m_font { Font::systemFont(13) };
    LineBreakMode m_lineBreakMode { LineBreakMode::Clipping };
    bool m_refusesFirstResponder { false };
    bool m_focusRing { true };
    std::size_t m_caret { 0 };
    bool m_allSelected { false };
};

} // namespace platform
