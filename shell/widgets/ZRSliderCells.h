#pragma once

#include "platform/ui/SliderCell.h"

// The volume slider's cell: a grey track with a white fill that grows from
// the bottom with the value.
class ZRSliderCells : public platform::SliderCell {
public:
    void drawBar(platform::Painter& painter, const platform::Rect& barRect, bool flipped) override;
};
