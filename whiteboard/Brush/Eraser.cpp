/*
 * Sets the eraser's blending: reverse subtraction with a zero source colour factor leaves colour
 * as destination times one minus the point's alpha, and alpha as destination minus that alpha.
 */
#include "whiteboard/Brush/Eraser.h"

#include "platform/gpu/RenderPipelineDescriptor.h"

using namespace platform::gpu;

void Eraser::configureBlending(RenderPipelineColorAttachment& attachment)
{
    attachment.blendingEnabled = true;
    attachment.rgbBlendOperation = BlendOperation::ReverseSubtract;
    attachment.alphaBlendOperation = BlendOperation::ReverseSubtract;
    attachment.sourceRGBBlendFactor = BlendFactor::Zero;
    attachment.destinationRGBBlendFactor = BlendFactor::OneMinusSourceAlpha;
    attachment.sourceAlphaBlendFactor = BlendFactor::One;
    attachment.destinationAlphaBlendFactor = BlendFactor::One;
}
