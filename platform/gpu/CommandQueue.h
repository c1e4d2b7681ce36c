#pragma once

#include <memory>

namespace platform::gpu {

class CommandBuffer;

// Hands out command buffers. Buffers run in the order they are committed,
// which on this device is simply the order of the commit() calls.
class CommandQueue {
public:
    std::shared_ptr<CommandBuffer> commandBuffer();
};

} // namespace platform::gpu
