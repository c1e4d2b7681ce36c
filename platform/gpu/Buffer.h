#pragma once

#include "platform/gpu/GpuTypes.h"

#include <cstddef>
#include <vector>

namespace platform::gpu {

// A block of memory that draws read their vertices and constants from. On
// this device it is ordinary memory; the contents are read when the command
// buffer that uses it is committed, as on any GPU.
class Buffer {
public:
    Buffer(std::size_t length, ResourceOptions options);

    std::size_t length() const { return m_bytes.size(); }
    ResourceOptions options() const { return m_options; }
    std::byte* contents() { return m_bytes.data(); }
    const std::byte* contents() const { return m_bytes.data(); }

private:
    std::vector<std::byte> m_bytes;
    ResourceOptions m_options { ResourceOptions::Default };
};

} // namespace platform::gpu
