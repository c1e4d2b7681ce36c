#pragma once

#include "platform/ui/View.h"

// A thin black frame around a rectangle of the canvas, the look of a
// selected element.
class SelectionFrameView : public platform::View {
public:
    using platform::View::View;
    std::string className() const override { return "SelectionFrameView"; }
    void draw(platform::Painter& painter, const platform::Rect& dirtyRect) override;
};
