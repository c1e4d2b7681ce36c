/*
 * Makes a buffer of `length` bytes, all zero, and keeps its options.
 */
#include "platform/gpu/Buffer.h"

namespace platform::gpu {

Buffer::Buffer(std::size_t length, ResourceOptions options)
    : m_bytes(length)
    , m_options(options)
{
}

} // namespace platform::gpu
