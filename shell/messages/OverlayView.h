#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

#include <string>

// The timed message's view: a dark rounded box with white text, centred in
// the view. It fills the window it is shown in and starts hidden.
class OverlayView : public platform::View {
public:
    explicit OverlayView(platform::Rect frame = {});
    std::string className() const override { return "OverlayView"; }

    // Shows `text`: measures it in the message font within the message's
    // largest box and sizes the dark box 25 points larger on every side.
    void beginOverlayWithLabel(const std::string& text);
    void endOverlay();

    bool isOverlay() const { return m_isOverlay; }
    void setIsOverlay(bool overlay) { m_isOverlay = overlay; }
    const std::string& labelString() const { return m_labelString; }
    void setLabelString(std::string text) { m_labelString = std::move(text); }
    // The dark box: the measured text plus 50 points each way.
    platform::Size labelSize() const { return m_labelSize; }
    void setLabelSize(platform::Size size) { m_labelSize = size; }

    void draw(platform::Painter& painter, const platform::Rect& dirtyRect) override;

private:
    void drawBezel(platform::Painter& painter);
    void drawLabel(platform::Painter& painter);
    platform::AttributedString styledLabel() const;
    platform::Rect measuredLabel() const;

    bool m_isOverlay { false };
    std::string m_labelString;
    platform::Size m_labelSize;
};
