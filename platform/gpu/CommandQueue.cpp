/*
 * Makes a fresh, empty command buffer on each call; the queue keeps no record of it.
 */
#include "platform/gpu/CommandQueue.h"

#include "platform/gpu/CommandBuffer.h"

namespace platform::gpu {

std::shared_ptr<CommandBuffer> CommandQueue::commandBuffer() { return std::make_shared<CommandBuffer>(); }

} // namespace platform::gpu
