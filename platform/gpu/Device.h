#pragma once

#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/RenderPipelineDescriptor.h"
#include "platform/gpu/TextureDescriptor.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace platform::gpu {

class Buffer;
class CommandQueue;
class Library;
class RenderPipelineState;
class Texture;

// The drawing device: a software rasteriser that makes the objects a GPU
// program works with. Everything runs on the caller's thread when a command
// buffer is committed, so results are exact and the same on every machine.
class Device {
public:
    static std::shared_ptr<Device> create();

    const std::string& name() const { return m_name; }

    std::shared_ptr<CommandQueue> newCommandQueue();
    // A zero-filled buffer, or a copy of `bytes`; none above kMaxBufferLength.
    std::shared_ptr<Buffer> newBuffer(std::size_t length, ResourceOptions options);
    std::shared_ptr<Buffer> newBuffer(const void* bytes, std::size_t length, ResourceOptions options);
    // A zero-filled texture; none for an empty or oversized texture, another
    // pixel format or mipmaps.
    std::shared_ptr<Texture> newTexture(const TextureDescriptor& descriptor);
    // Raises GpuError when the file cannot be read as a library.
    std::shared_ptr<Library> newLibrary(const std::filesystem::path& path);
    // Raises GpuError when a function is missing or of the wrong stage, or
    // the attachment's format is not one the device draws into.
    std::shared_ptr<RenderPipelineState> newRenderPipelineState(const RenderPipelineDescriptor& descriptor);

private:
    Device() = default;
    std::string m_name { "Software Rasteriser" };
};

} // namespace platform::gpu
