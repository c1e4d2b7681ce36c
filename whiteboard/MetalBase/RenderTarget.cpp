#include "whiteboard/MetalBase/RenderTarget.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/Texture.h"
#include "whiteboard/MetalBase/BackingScale.h"
#include "whiteboard/MetalBase/Matrix.h"
#include "whiteboard/MetalBase/ShaderTypes.h"

#include <algorithm>

using namespace platform::gpu;

RenderTarget::RenderTarget(platform::Size size, PixelFormat pixelFormat, std::shared_ptr<Device> device)
    : m_pixelFormat(pixelFormat)
    , m_drawableSize(size)
    , m_device(std::move(device))
{
    m_texture = RenderTarget::blankTexture();
    if (m_device)
        m_commandQueue = m_device->newCommandQueue();
    m_passDescriptor = std::make_shared<RenderPassDescriptor>();
    m_passDescriptor->colorAttachment = { m_texture, LoadAction::Load, StoreAction::Store, {} };
    RenderTarget::applyDrawableSize(size);
}

void RenderTarget::setScale(double scale)
{
    m_scale = scale;
    refreshTransform();
}

void RenderTarget::setContentOffset(platform::Point offset)
{
    m_contentOffset = offset;
    refreshTransform();
}

void RenderTarget::clearContents()
{
    // A texture of the right size that only this target and its pass hold
    // is cleared where it is: a fresh one of this size costs the system a
    // page fault for every 4 KiB. One that was handed out keeps its pixels.
    if (m_texture && m_passDescriptor && m_passDescriptor->colorAttachment.texture == m_texture
        && m_texture.use_count() == 2 && m_texture->width() == static_cast<std::size_t>(m_drawableSize.width)
        && m_texture->height() == static_cast<std::size_t>(m_drawableSize.height)
        && m_texture->pixelFormat() == m_pixelFormat && m_device) {
        std::fill(m_texture->pixels(), m_texture->pixels() + m_texture->width() * m_texture->height(), 0u);
        return;
    }
    m_texture = blankTexture();
    if (m_passDescriptor)
        m_passDescriptor->colorAttachment.texture = m_texture;
}

void RenderTarget::applyDrawableSize(platform::Size size)
{
    m_drawableSize = size;
    auto k = static_cast<float>(2 * (m_zoom / m_scale));
    auto w = static_cast<float>(size.width);
    auto h = static_cast<float>(size.height);
    Matrix& matrix = Matrix::identity().setScale(k / w, -k / h, 1).setTranslation(-1, 1, 0);
    m_uniformBuffer = m_device ? m_device->newBuffer(matrix.m.data(), sizeof matrix.m, ResourceOptions::Default) : nullptr;
    refreshTransform();
}

void RenderTarget::refreshTransform()
{
    double factor = BackingScale::mainScreen();
    shader::ScrollingTransform transform(m_contentOffset.x * factor, m_contentOffset.y * factor, m_scale);
    m_transformBuffer = m_device ? m_device->newBuffer(&transform, sizeof transform, ResourceOptions::Default) : nullptr;
}

void RenderTarget::openCommandBuffer()
{
    if (!m_commandBuffer && m_commandQueue)
        m_commandBuffer = m_commandQueue->commandBuffer();
}

std::shared_ptr<RenderCommandEncoder> RenderTarget::newPassEncoder()
{
    if (!m_commandBuffer || !m_passDescriptor)
        return nullptr;
    return m_commandBuffer->renderCommandEncoder(*m_passDescriptor);
}

void RenderTarget::commitCommands()
{
    if (m_commandBuffer)
        m_commandBuffer->commit();
    m_commandBuffer.reset();
    m_modified = true;
}

std::shared_ptr<Texture> RenderTarget::blankTexture()
{
    double width = m_drawableSize.width;
    double height = m_drawableSize.height;
    if (!(width * height > 0) || !m_device)
        return nullptr;
    if (!(width >= 1 && height >= 1 && width <= kMaxTextureSide && height <= kMaxTextureSide))
        return nullptr;
    auto descriptor = TextureDescriptor::texture2D(m_pixelFormat, static_cast<std::size_t>(width),
        static_cast<std::size_t>(height), false);
    descriptor.usage = TextureUsage::ShaderRead | TextureUsage::RenderTarget;
    // The device's textures start zero-filled, so a new target is transparent.
    return m_device->newTexture(descriptor);
}
