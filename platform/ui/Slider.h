#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/SliderCell.h"

#include <memory>
#include <string>

namespace platform {

// A linear slider between a minimum and a maximum, vertical when it is
// taller than wide. A continuous slider sends its action while the knob moves.
class Slider : public Control {
public:
    explicit Slider(Rect frame = {});
    void initialize() override;

    std::string className() const override { return "Slider"; }
    bool isFlipped() const override { return true; }

    double minValue() const { return m_min; }
    void setMinValue(double value);
    double maxValue() const { return m_max; }
    void setMaxValue(double value);
    double doubleValue() const { return m_value; }
    // Clamped to the range.
    void setDoubleValue(double value);
    float floatValue() const { return static_cast<float>(m_value); }
    // The value cut towards zero.
    long integerValue() const { return static_cast<long>(m_value); }
    std::string stringValue() const;
    // Reads the leading number of `text`; text that is not a number sets 0.
    void setStringValue(const std::string& text);

    bool isVertical() const { return m_frameVertical; }
    int numberOfTickMarks() const { return m_tickMarks; }
    void setNumberOfTickMarks(int count) { m_tickMarks = count < 0 ? 0 : count; }
    bool allowsTickMarkValuesOnly() const { return m_tickValuesOnly; }
    void setAllowsTickMarkValuesOnly(bool only) { m_tickValuesOnly = only; }
    int tickMarkPosition() const { return m_tickPosition; }
    void setTickMarkPosition(int position) { m_tickPosition = position; }
    int sliderType() const { return m_sliderType; }
    void setSliderType(int type) { m_sliderType = type; }

    std::shared_ptr<SliderCell> cell() const { return m_cell; }
    void setCell(std::shared_ptr<SliderCell> cell);

    void draw(Painter& painter, const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;

protected:
    void frameDidChange(const Rect& oldFrame) override;

private:
    void track(const Event& event);
    double snapped(double value) const;

    double m_min { 0 };
    double m_max { 1 };
    double m_value { 0 };
    bool m_frameVertical { false };
    int m_tickMarks { 0 };
    bool m_tickValuesOnly { false };
    int m_tickPosition { 0 };
    int m_sliderType { 0 };
    bool m_tracking { false };
    std::shared_ptr<SliderCell> m_cell;
};

} // namespace platform
