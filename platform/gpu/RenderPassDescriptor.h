#pragma once

#include "platform/gpu/GpuTypes.h"

#include <memory>

namespace platform::gpu {

class Texture;

// Colour attachment 0 of a render pass: the texture drawn into, what happens
// to its content when the pass starts and ends.
struct RenderPassColorAttachment {
    std::shared_ptr<Texture> texture;
    LoadAction loadAction { LoadAction::DontCare };
    StoreAction storeAction { StoreAction::DontCare };
    ClearColor clearColor;
};

struct RenderPassDescriptor {
    RenderPassColorAttachment colorAttachment;
};

} // namespace platform::gpu
