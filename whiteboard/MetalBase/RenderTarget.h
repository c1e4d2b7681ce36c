#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/RenderPassDescriptor.h"

#include <memory>

namespace platform::gpu {
class Buffer;
class CommandBuffer;
class CommandQueue;
class Device;
class RenderCommandEncoder;
class Texture;
} // namespace platform::gpu

// An offscreen texture the whiteboard draws into, with what every draw into
// it needs: a pass that keeps the texture's content, the open command buffer
// of the current batch, the position matrix and the scroll transform.
//
// One batch: openCommandBuffer, then newPassEncoder for each thing drawn,
// then commitCommands, which runs the batch and sets `modified` so that the
// view shows the texture in its next frame. Without a device nothing is made
// and everything drawn is dropped.
class RenderTarget {
public:
    RenderTarget(platform::Size size, platform::gpu::PixelFormat pixelFormat,
        std::shared_ptr<platform::gpu::Device> device);
    virtual ~RenderTarget() = default;

    const std::shared_ptr<platform::gpu::Texture>& texture() const { return m_texture; }

    // The divisor of the zoom in the matrix and the scale of the transform.
    double scale() const { return m_scale; }
    void setScale(double scale);
    // Takes effect at the next applyDrawableSize.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom) { m_zoom = zoom; }
    // In points.
    platform::Point contentOffset() const { return m_contentOffset; }
    void setContentOffset(platform::Point offset);
    platform::gpu::PixelFormat pixelFormat() const { return m_pixelFormat; }
    void setPixelFormat(platform::gpu::PixelFormat format) { m_pixelFormat = format; }
    // In pixels: the size of the textures the target makes and of its matrix.
    platform::Size drawableSize() const { return m_drawableSize; }
    void setDrawableSize(platform::Size size) { m_drawableSize = size; }
    const std::shared_ptr<platform::gpu::Buffer>& uniform_buffer() const { return m_uniformBuffer; }
    void setUniform_buffer(std::shared_ptr<platform::gpu::Buffer> buffer) { m_uniformBuffer = std::move(buffer); }
    const std::shared_ptr<platform::gpu::Buffer>& transform_buffer() const { return m_transformBuffer; }
    void setTransform_buffer(std::shared_ptr<platform::gpu::Buffer> buffer) { m_transformBuffer = std::move(buffer); }
    const std::shared_ptr<platform::gpu::RenderPassDescriptor>& renderPassDescriptor() const { return m_passDescriptor; }
    void setRenderPassDescriptor(std::shared_ptr<platform::gpu::RenderPassDescriptor> descriptor)
    {
        m_passDescriptor = std::move(descriptor);
    }
    const std::shared_ptr<platform::gpu::CommandBuffer>& commandBuffer() const { return m_commandBuffer; }
    void setCommandBuffer(std::shared_ptr<platform::gpu::CommandBuffer> buffer) { m_commandBuffer = std::move(buffer); }
    const std::shared_ptr<platform::gpu::CommandQueue>& commandQueue() const { return m_commandQueue; }
    void setCommandQueue(std::shared_ptr<platform::gpu::CommandQueue> queue) { m_commandQueue = std::move(queue); }
    const std::shared_ptr<platform::gpu::Device>& device() const { return m_device; }
    void setDevice(std::shared_ptr<platform::gpu::Device> device) { m_device = std::move(device); }
    bool modified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // Blank contents of the drawable size for the pass to draw into: the
    // texture cleared in place, or, when the old one is held elsewhere (on
    // screen), the spare, or a new one when that too is held or of another
    // size.
    virtual void clearContents();
    // Records the size and rebuilds the matrix (and the transform); the
    // texture keeps its size until the next clearContents.
    virtual void applyDrawableSize(platform::Size size);
    virtual void refreshTransform();
    virtual void openCommandBuffer();
    virtual std::shared_ptr<platform::gpu::RenderCommandEncoder> newPassEncoder();
    // Runs the batch. When the texture is held elsewhere (the view shows it),
    // the batch draws into the spare instead, brought up to date first by
    // copying what was drawn since the two last held the same image; what
    // is shown never changes under its holder.
    virtual void commitCommands();
    // A zero-filled texture of the drawable size; none when the size is empty
    // or beyond what the device makes, or there is no device.
    virtual std::shared_ptr<platform::gpu::Texture> blankTexture();

private:
    bool textureIsHeldElsewhere() const;
    // Makes the spare the texture drawn into (a new one when the spare is
    // held or of another size), with the old texture's image when `keep`.
    void takeSpare(bool keep);

    std::shared_ptr<platform::gpu::Texture> m_texture;
    // The texture drawn into before, kept for when the view holds this one.
    std::shared_ptr<platform::gpu::Texture> m_spare;
    double m_scale { 1 };
    double m_zoom { 1 };
    platform::Point m_contentOffset;
    platform::gpu::PixelFormat m_pixelFormat { platform::gpu::PixelFormat::BGRA8Unorm };
    platform::Size m_drawableSize;
    std::shared_ptr<platform::gpu::Buffer> m_uniformBuffer;
    std::shared_ptr<platform::gpu::Buffer> m_transformBuffer;
    std::shared_ptr<platform::gpu::RenderPassDescriptor> m_passDescriptor;
    std::shared_ptr<platform::gpu::CommandBuffer> m_commandBuffer;
    std::shared_ptr<platform::gpu::CommandQueue> m_commandQueue;
    std::shared_ptr<platform::gpu::Device> m_device;
    bool m_modified { false };
};
