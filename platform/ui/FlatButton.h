#pragma once

#include "platform/ui/Button.h"

namespace platform {

// A flat push button that paints its own background: one colour normally,
// another while pressed, with an optional corner radius.
class FlatButton : public Button {
public:
    explicit FlatButton(Rect frame = {});

    std::string className() const override { return "FlatButton"; }
    const Color& backgroundNormalColor() const { return m_normal; }
    void setBackgroundNormalColor(const Color& color);
    const Color& backgroundHighlightColor() const { return m_highlight; }
    void setBackgroundHighlightColor(const Color& color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    const Color& titleColor() const { return m_titleColor; }
    void setTitleColor(const Color& color);

    void draw(Painter& painter, const Rect& dirtyRect) override;

private:
    Color m_normal { Color::grey(0.75) };
    Color m_highlight { Color::grey(0.6) };
    double m_cornerRadius { 0 };
    Color m_titleColor { Color::white() };
};

} // namespace platform
