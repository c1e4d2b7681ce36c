#pragma once

#include "platform/gpu/RenderPass.h"

#include <cstddef>
#include <memory>

namespace platform::gpu {

class Buffer;
class RenderPipelineState;
class Texture;

// Records the draws of one render pass into its command buffer. Nothing is
// drawn until the command buffer is committed. Calls after endEncoding, and
// bindings at slots the device does not have, are ignored.
class RenderCommandEncoder {
public:
    explicit RenderCommandEncoder(std::shared_ptr<RenderPass> pass);

    void setRenderPipelineState(std::shared_ptr<const RenderPipelineState> pipeline);
    void setVertexBuffer(std::shared_ptr<Buffer> buffer, std::size_t offset, std::size_t index);
    void setFragmentTexture(std::shared_ptr<Texture> texture, std::size_t index);
    void drawPrimitives(PrimitiveType primitive, std::size_t vertexStart, std::size_t vertexCount);
    void endEncoding();

    bool isEnded() const { return m_ended; }

private:
    std::shared_ptr<RenderPass> m_pass;
    DrawCommand m_state;
    bool m_ended { false };
};

} // namespace platform::gpu
