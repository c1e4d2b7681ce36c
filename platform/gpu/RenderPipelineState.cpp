/*
 * Stores the functions, target format and blending by moving the shared pointers in, and checks
 * nothing itself.
 */
#include "platform/gpu/RenderPipelineState.h"

namespace platform::gpu {

RenderPipelineState::RenderPipelineState(std::shared_ptr<const VertexFunction> vertex,
    std::shared_ptr<const FragmentFunction> fragment, PixelFormat pixelFormat, BlendState blend)
    : m_vertex(std::move(vertex))
    , m_fragment(std::move(fragment))
    , m_pixelFormat(pixelFormat)
    , m_blend(blend)
{
}

} // namespace platform::gpu
