#pragma once

#include "platform/foundation/Color.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

#include <memory>
#include <string>

namespace platform {
class TrackingArea;
}

// The login panel's red join button. It draws itself: a rounded fill that
// darkens while pressed and turns grey when disabled, with its title centred.
// A press is completed only when it is released inside the button after the
// pointer has been seen entering it. Every press, also on the disabled
// button, is recorded as the classroom's last mouse event: a later screen
// share picks its screen by it.
class ColorButton : public platform::Control {
public:
    explicit ColorButton(platform::Rect frame = {});
    void initialize() override;

    std::string className() const override { return "ColorButton"; }
    // The font of the title until one is set.
    static platform::Font defaultTextFont() { return platform::Font::named("PingFangSC-Light", 18); }

    // --- title and colours
    const std::string& textString() const { return m_textString; }
    void setTextString(const std::string& text);
    const platform::Font& textFont() const { return m_textFont; }
    void setTextFont(const platform::Font& font);
    const platform::Color& textColor() const { return m_textColor; }
    void setTextColor(const platform::Color& color);
    const platform::Color& backgroudColor() const { return m_backgroudColor; }
    void setBackgroundColor(const platform::Color& color);
    // Kept for callers that set it; the title is always drawn centred.
    platform::TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(platform::TextAlignment alignment) { m_textAlignment = alignment; }

    // The title with the button's colour and font. Setting it takes the plain
    // text and, when its first character has one, the foreground colour; its
    // font and paragraph style are not taken.
    platform::AttributedString displayString() const;
    void setDisplayString(const platform::AttributedString& text);

    // The fill for the current state.
    platform::Color effectBackgroundColor() const;

    bool isMouseDown() const { return m_mouseDown; }
    bool isMouseIn() const { return m_mouseIn; }
    std::shared_ptr<platform::TrackingArea> trackingArea() const { return m_trackingArea; }

    // --- drawing and input
    void draw(platform::Painter& painter, const platform::Rect& dirtyRect) override;
    void mouseDown(const platform::Event& event) override;
    void mouseDragged(const platform::Event&) override { }
    void mouseUp(const platform::Event& event) override;
    void mouseEntered(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;
    void updateTrackingAreas() override;

private:
    void setup();
    void installTrackingArea(unsigned options);

    std::string m_textString;
    platform::Font m_textFont { defaultTextFont() };
    platform::Color m_textColor { platform::Color::white() };
    platform::Color m_backgroudColor { platform::Color::rgb255(229, 57, 59) };
    platform::TextAlignment m_textAlignment { platform::TextAlignment::Center };
    std::shared_ptr<platform::TrackingArea> m_trackingArea;
    bool m_mouseDown { false };
    bool m_mouseIn { false };
};
