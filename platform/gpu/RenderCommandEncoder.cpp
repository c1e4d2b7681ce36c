/*
 * Records the draws of a render pass into the shared RenderPass. Setter calls update a pending
 * DrawCommand, and each draw copies that whole state, adds its primitive and vertex range, and
 * appends it to the pass's list, so later bindings leave earlier draws unchanged. After
 * endEncoding, every setter and draw returns without effect.
 */
#include "platform/gpu/RenderCommandEncoder.h"

namespace platform::gpu {

RenderCommandEncoder::RenderCommandEncoder(std::shared_ptr<RenderPass> pass)
    : m_pass(std::move(pass))
{
}

void RenderCommandEncoder::setRenderPipelineState(std::shared_ptr<const RenderPipelineState> pipeline)
{
    if (!m_ended)
        m_state.pipeline = std::move(pipeline);
}

void RenderCommandEncoder::setVertexBuffer(std::shared_ptr<Buffer> buffer, std::size_t offset, std::size_t index)
{
    if (!m_ended && index < kBindingSlots)
        m_state.vertexBuffers[index] = { std::move(buffer), offset };
}

void RenderCommandEncoder::setFragmentTexture(std::shared_ptr<Texture> texture, std::size_t index)
{
    if (!m_ended && index < kBindingSlots)
        m_state.fragmentTextures[index] = std::move(texture);
}

void RenderCommandEncoder::drawPrimitives(PrimitiveType primitive, std::size_t vertexStart, std::size_t vertexCount)
{
    // A draw of zero vertices is never recorded, so the pass holds no empty draws.
    if (m_ended || vertexCount == 0)
        return;
    // The copy shares the bound pointers, so the draw keeps its own pipeline, buffers and textures
    // even if they are rebound afterwards.
    DrawCommand draw = m_state;
    draw.primitive = primitive;
    draw.vertexStart = vertexStart;
    draw.vertexCount = vertexCount;
    m_pass->draws.push_back(std::move(draw));
}

void RenderCommandEncoder::endEncoding() { m_ended = true; }

} // namespace platform::gpu
