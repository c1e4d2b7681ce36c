#pragma once

#include <cstdint>
#include <memory>

class RenderTarget;

// Something drawn on a canvas: a stroke, a picture or the marker of a
// taken-back clear. Its number is 0 until the element list finishes it.
class CanvasElement {
public:
    virtual ~CanvasElement() = default;

    virtual std::int64_t index() const = 0;
    virtual void setIndex(std::int64_t index) = 0;
    // Draws the element on `target`; an absent target means the element's
    // own default (the canvas's screen for strokes).
    virtual void renderOn(const std::shared_ptr<RenderTarget>& target) = 0;
};
