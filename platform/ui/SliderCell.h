#pragma once

#include "platform/foundation/Geometry.h"

#include <memory>

namespace platform {

class Painter;
class Slider;

// Draws a slider's bar and knob. A subclass overrides drawBar() to change
// the bar's look; it reads the value through its control view.
class SliderCell {
public:
    virtual ~SliderCell() = default;

    std::shared_ptr<Slider> controlView() const { return m_control.lock(); }
    void setControlView(std::weak_ptr<Slider> control) { m_control = std::move(control); }
    double doubleValue() const;
    double minValue() const;
    double maxValue() const;

    // The track in the control's coordinates (the control is flipped).
    virtual Rect barRect(const Rect& bounds, bool vertical) const;
    virtual Rect knobRect(const Rect& bounds, bool vertical) const;
    virtual void drawBar(Painter& painter, const Rect& barRect, bool flipped);
    virtual void drawKnob(Painter& painter, const Rect& knobRect);

private:
    std::weak_ptr<Slider> m_control;
};

} // namespace platform
