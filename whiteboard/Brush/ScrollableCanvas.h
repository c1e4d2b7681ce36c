#pragma once

#include "whiteboard/Brush/Canvas.h"

// A canvas with a content size of its own (reported as its size) and a
// largest zoom.
class ScrollableCanvas : public Canvas {
public:
    static constexpr double kDefaultMaxScale = 5.0;

    using Canvas::Canvas;
    std::string className() const override { return "ScrollableCanvas"; }

    double maxScale() const { return m_maxScale; }
    // A zoom beyond the new limit comes down to it (zoom and scale) and the
    // canvas is redrawn.
    void setMaxScale(double maxScale);
    // In points; the bounds' size from set-up on.
    platform::Size contentSize() const { return m_contentSize; }
    void setContentSize(platform::Size size) { m_contentSize = size; }

    platform::Size logicalSize() const override { return m_contentSize; }
    void setUpEngine() override;

private:
    double m_maxScale { kDefaultMaxScale };
    platform::Size m_contentSize;
};
