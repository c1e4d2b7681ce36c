/*
 * Creates the device's resources and checks each request against the device's limits. Buffers and
 * textures that exceed the limits come back null, while an unusable pipeline descriptor raises
 * GpuError. Libraries are loaded through Library::fromFile. A pipeline state is built only from a
 * vertex function and a fragment function of the right stages, with the one supported colour
 * format.
 */
#include "platform/gpu/Device.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/GpuError.h"
#include "platform/gpu/Library.h"
#include "platform/gpu/RenderPipelineState.h"
#include "platform/gpu/Texture.h"

#include <cstring>

namespace platform::gpu {

std::shared_ptr<Device> Device::create() { return std::shared_ptr<Device>(new Device); }

std::shared_ptr<CommandQueue> Device::newCommandQueue() { return std::make_shared<CommandQueue>(); }

std::shared_ptr<Buffer> Device::newBuffer(std::size_t length, ResourceOptions options)
{
    // A length of 0 passes and gives an empty buffer; kMaxBufferLength itself is allowed.
    if (length > kMaxBufferLength)
        return nullptr;
    return std::make_shared<Buffer>(length, options);
}

std::shared_ptr<Buffer> Device::newBuffer(const void* bytes, std::size_t length, ResourceOptions options)
{
    auto buffer = newBuffer(length, options);
    // Skipping the copy for length 0 keeps memcpy from touching `bytes` when there is nothing to
    // copy. An oversized request returns null without reading `bytes` at all.
    if (buffer && length)
        std::memcpy(buffer->contents(), bytes, length);
    return buffer;
}

std::shared_ptr<Texture> Device::newTexture(const TextureDescriptor& descriptor)
{
    // Only BGRA8Unorm without mipmaps is made; any other request gives null rather than an error.
    if (descriptor.pixelFormat != PixelFormat::BGRA8Unorm || descriptor.mipmapped)
        return nullptr;
    // Each side must be between 1 and kMaxTextureSide. For example, 16384×1 is made, while 16385×1
    // and 0×10 are not.
    if (descriptor.width == 0 || descriptor.height == 0 || descriptor.width > kMaxTextureSide
        || descriptor.height > kMaxTextureSide)
        return nullptr;
    return std::make_shared<Texture>(descriptor);
}

std::shared_ptr<Library> Device::newLibrary(const std::filesystem::path& path) { return Library::fromFile(path); }

std::shared_ptr<RenderPipelineState> Device::newRenderPipelineState(const RenderPipelineDescriptor& descriptor)
{
    // A function of the wrong stage casts to null, so it is reported as missing, the same as an
    // absent one.
    auto vertex = std::dynamic_pointer_cast<const VertexFunction>(descriptor.vertexFunction);
    auto fragment = std::dynamic_pointer_cast<const FragmentFunction>(descriptor.fragmentFunction);
    if (!vertex)
        throw GpuError(GpuError::Code::FunctionMissing, "the pipeline has no vertex function");
    if (!fragment)
        throw GpuError(GpuError::Code::FunctionMissing, "the pipeline has no fragment function");
    if (descriptor.colorAttachment.pixelFormat != PixelFormat::BGRA8Unorm)
        throw GpuError(GpuError::Code::PipelineInvalid, "the colour attachment's pixel format is not supported");
    return std::make_shared<RenderPipelineState>(std::move(vertex), std::move(fragment),
        descriptor.colorAttachment.pixelFormat, descriptor.colorAttachment.blendState());
}

} // namespace platform::gpu
