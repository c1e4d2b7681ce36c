#pragma once

#include "whiteboard/MetalBase/RenderTarget.h"

#include <memory>

class Canvas;

// A render target for drawing a canvas's content off screen: as many pixels
// as the canvas has points (twice its content size for a scrollable canvas),
// in the canvas's pixel format and on its device.
class SnapshotTarget : public RenderTarget {
public:
    explicit SnapshotTarget(const std::shared_ptr<Canvas>& canvas);

    std::shared_ptr<Canvas> canvas() const { return m_canvas.lock(); }

private:
    static platform::Size sizeFor(const Canvas* canvas);

    std::weak_ptr<Canvas> m_canvas;
};
