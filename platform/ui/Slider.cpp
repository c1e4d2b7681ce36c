/*
 * Implements a slider control and the cell that draws it. The slider owns the value, the range and
 * the tick settings, and it turns mouse positions into values. The cell reads the value and range
 * back through a weak reference to the slider and turns them into bar and knob rectangles. Drawing
 * and tracking both use the cell's barRect(), so a cell that moves the bar also moves where clicks
 * land.
 */
#include "platform/ui/Slider.h"

#include "platform/foundation/Json.h"
#include "platform/ui/Event.h"
#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {
// Gap in points between each end of the control and the end of the bar. The knob centre stays on
// the bar, so at either extreme the 12-point knob reaches 2 points past the bounds.
constexpr double kEndInset = 4;
constexpr double kKnob = 12;
} // namespace

// Without a live control view these getters answer 0, 0 and 1, which makes knobRect() put the knob
// at the minimum end.
double SliderCell::doubleValue() const
{
    auto slider = controlView();
    return slider ? slider->doubleValue() : 0;
}
double SliderCell::minValue() const
{
    auto slider = controlView();
    return slider ? slider->minValue() : 0;
}
double SliderCell::maxValue() const
{
    auto slider = controlView();
    return slider ? slider->maxValue() : 1;
}

// The bar is 4 points thick, centred across the control and inset kEndInset at both ends. For
// horizontal bounds of 100 by 20 this gives x 4, y 8, width 92 and height 4. The length never goes
// below zero.
Rect SliderCell::barRect(const Rect& bounds, bool vertical) const
{
    if (vertical)
        return { (bounds.width() - 4) / 2, kEndInset, 4, std::max(0.0, bounds.height() - 2 * kEndInset) };
    return { kEndInset, (bounds.height() - 4) / 2, std::max(0.0, bounds.width() - 2 * kEndInset), 4 };
}

Rect SliderCell::knobRect(const Rect& bounds, bool vertical) const
{
    double span = maxValue() - minValue();
    // An empty or inverted range puts the knob at the minimum. Otherwise, for a range of 0 to 10
    // and a value of 2.5, the fraction is 0.25 and the knob centre sits a quarter of the way along
    // the bar.
    double fraction = span > 0 ? (doubleValue() - minValue()) / span : 0;
    Rect bar = barRect(bounds, vertical);
    if (vertical) {
        // Flipped: the minimum is at the bottom.
        double y = bar.maxY() - fraction * bar.height();
        return { bounds.midX() - kKnob / 2, y - kKnob / 2, kKnob, kKnob };
    }
    double x = bar.x() + fraction * bar.width();
    return { x - kKnob / 2, bounds.midY() - kKnob / 2, kKnob, kKnob };
}

void SliderCell::drawBar(Painter& painter, const Rect& barRect, bool)
{
    painter.fillRoundedRect(barRect, 2, 2, Color::grey(0.75));
}

void SliderCell::drawKnob(Painter& painter, const Rect& knobRect)
{
    painter.fillEllipse(knobRect, Color::white());
    painter.strokeRoundedRect(knobRect.insetBy(0.5, 0.5), knobRect.width() / 2, knobRect.height() / 2,
        Color::grey(0.6), 1);
}

// Orientation follows the frame's shape, and a square frame counts as horizontal. frameDidChange()
// recomputes it.
Slider::Slider(Rect frame)
    : Control(frame)
    , m_frameVertical(frame.height() > frame.width())
{
    setContinuous(true);
}

void Slider::initialize()
{
    Control::initialize();
    setCell(std::make_shared<SliderCell>());
}

void Slider::setCell(std::shared_ptr<SliderCell> cell)
{
    // A null cell is replaced with a default one, so m_cell is set once initialize() has run.
    m_cell = cell ? std::move(cell) : std::make_shared<SliderCell>();
    m_cell->setControlView(weakAs<Slider>());
    setNeedsDisplay();
}

void Slider::setMinValue(double value)
{
    m_min = value;
    // Re-clamps the current value into the new range.
    setDoubleValue(m_value);
}

void Slider::setMaxValue(double value)
{
    m_max = value;
    setDoubleValue(m_value);
}

void Slider::setDoubleValue(double value)
{
    // Min and max may be set in either order, so the bounds are sorted before clamping. NaN or
    // infinity falls to the lower bound.
    double low = std::min(m_min, m_max);
    double high = std::max(m_min, m_max);
    m_value = std::isfinite(value) ? std::clamp(value, low, high) : low;
    setNeedsDisplay();
}

std::string Slider::stringValue() const
{
    char text[64];
    // %f prints six decimals, so 0.5 reads back as 0.500000.
    std::snprintf(text, sizeof text, "%f", m_value);
    return text;
}

void Slider::setStringValue(const std::string& text) { setDoubleValue(leadingDouble(text)); }

void Slider::frameDidChange(const Rect&) { m_frameVertical = frame().height() > frame().width(); }

double Slider::snapped(double value) const
{
    // Snapping needs at least two tick marks. With min 0, max 10 and 5 ticks, the step is 2.5 and
    // a value of 3.4 rounds to 2.5.
    if (!m_tickValuesOnly || m_tickMarks < 2)
        return value;
    double step = (m_max - m_min) / (m_tickMarks - 1);
    return m_min + std::round((value - m_min) / step) * step;
}

void Slider::track(const Event& event)
{
    Point local = convertPointFromView(event.locationInWindow(), nullptr);
    Rect bar = m_cell->barRect(bounds(), m_frameVertical);
    // Because the view is flipped, vertical fractions grow upward from the bar's bottom edge. The
    // 1.0 floor avoids dividing by a zero-length bar. A click at x 50 on a bar running from 4 to
    // 96 gives a fraction of 0.5.
    double fraction = m_frameVertical ? (bar.maxY() - local.y) / std::max(bar.height(), 1.0)
                                      : (local.x - bar.x()) / std::max(bar.width(), 1.0);
    fraction = std::clamp(fraction, 0.0, 1.0);
    double before = m_value;
    setDoubleValue(snapped(m_min + fraction * (m_max - m_min)));
    // During tracking, a continuous slider reports only real changes of value.
    if (isContinuous() && m_value != before)
        sendAction();
}

void Slider::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    m_tracking = true;
    track(event);
}

void Slider::mouseDragged(const Event& event)
{
    if (m_tracking)
        track(event);
}

void Slider::mouseUp(const Event& event)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    // The release position is tracked first. The action is then sent whatever isContinuous() says
    // and whether or not the value changed, and self holds a strong reference to the slider
    // through that call.
    track(event);
    auto self = sharedAs<Slider>();
    sendAction();
}

void Slider::draw(Painter& painter, const Rect&)
{
    Rect bar = m_cell->barRect(bounds(), m_frameVertical);
    m_cell->drawBar(painter, bar, true);
    m_cell->drawKnob(painter, m_cell->knobRect(bounds(), m_frameVertical));
}

} // namespace platform
