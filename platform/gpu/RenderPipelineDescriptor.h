/*
 * Describes a pipeline before the device builds a RenderPipelineState from it: the two shader
 * functions, the format of colour attachment 0 and its blending. The defaults turn blending off
 * and use Add with source One and destination Zero, so the source simply replaces the destination.
 */
#pragma once

#include "platform/gpu/BlendState.h"
#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/ShaderFunction.h"

#include <memory>

namespace platform::gpu {

// Colour attachment 0 of a pipeline: the format it writes and its blending.
struct RenderPipelineColorAttachment {
    PixelFormat pixelFormat { PixelFormat::Invalid };
    bool blendingEnabled { false };
    BlendOperation rgbBlendOperation { BlendOperation::Add };
    BlendOperation alphaBlendOperation { BlendOperation::Add };
    BlendFactor sourceRGBBlendFactor { BlendFactor::One };
    BlendFactor destinationRGBBlendFactor { BlendFactor::Zero };
    BlendFactor sourceAlphaBlendFactor { BlendFactor::One };
    BlendFactor destinationAlphaBlendFactor { BlendFactor::Zero };

    // The fields are passed by position, so their order here must match the order of BlendState's
    // members, or factors and operations would land in the wrong slots.
    BlendState blendState() const
    {
        return { blendingEnabled, rgbBlendOperation, alphaBlendOperation, sourceRGBBlendFactor,
            destinationRGBBlendFactor, sourceAlphaBlendFactor, destinationAlphaBlendFactor };
    }
};

struct RenderPipelineDescriptor {
    std::shared_ptr<const ShaderFunction> vertexFunction;
    std::shared_ptr<const ShaderFunction> fragmentFunction;
    RenderPipelineColorAttachment colorAttachment;
};

} // namespace platform::gpu
