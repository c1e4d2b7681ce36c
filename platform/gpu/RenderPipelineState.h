#pragma once

#include "platform/gpu/BlendState.h"
#include "platform/gpu/RenderPipelineDescriptor.h"
#include "platform/gpu/ShaderFunction.h"

#include <memory>

namespace platform::gpu {

// A checked, immutable pipeline: one vertex and one fragment function, the
// format it draws into and its blending. Made only by the device.
class RenderPipelineState {
public:
    RenderPipelineState(std::shared_ptr<const VertexFunction> vertex, std::shared_ptr<const FragmentFunction> fragment,
        PixelFormat pixelFormat, BlendState blend);

    const VertexFunction& vertexFunction() const { return *m_vertex; }
    const FragmentFunction& fragmentFunction() const { return *m_fragment; }
    PixelFormat pixelFormat() const { return m_pixelFormat; }
    const BlendState& blendState() const { return m_blend; }

private:
    std::shared_ptr<const VertexFunction> m_vertex;
    std::shared_ptr<const FragmentFunction> m_fragment;
    PixelFormat m_pixelFormat { PixelFormat::BGRA8Unorm };
    BlendState m_blend;
};

} // namespace platform::gpu
