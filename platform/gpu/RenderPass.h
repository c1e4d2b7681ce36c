#pragma once

#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/RenderPipelineState.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace platform::gpu {

class Buffer;
class Texture;

struct BufferBinding {
    std::shared_ptr<Buffer> buffer;
    std::size_t offset { 0 };
};

// One recorded draw, with everything it had bound when it was encoded.
struct DrawCommand {
    std::shared_ptr<const RenderPipelineState> pipeline;
    PrimitiveType primitive { PrimitiveType::Point };
    std::size_t vertexStart { 0 };
    std::size_t vertexCount { 0 };
    std::array<BufferBinding, kBindingSlots> vertexBuffers;
    std::array<std::shared_ptr<Texture>, kBindingSlots> fragmentTextures;
};

// One recorded render pass: its attachment and its draws in order.
struct RenderPass {
    RenderPassDescriptor descriptor;
    std::vector<DrawCommand> draws;
};

} // namespace platform::gpu
