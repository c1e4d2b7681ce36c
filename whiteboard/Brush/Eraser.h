#pragma once

#include "whiteboard/Brush/Brush.h"

// A brush whose points take away what lies under them instead of painting:
// colour D x (1 - a), alpha D - a, where a is the point's alpha.
class Eraser : public Brush {
public:
    using Brush::Brush;

    void configureBlending(platform::gpu::RenderPipelineColorAttachment& attachment) override;
};
