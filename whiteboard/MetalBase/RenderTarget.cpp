/*
 * Owns the texture the whiteboard draws into, its command queue, the pass descriptor and the
 * matrix and transform buffers. A batch goes openCommandBuffer, newPassEncoder, commitCommands.
 * Reference counting decides whether the texture is still in use outside the target. When it is,
 * takeSpare swaps in a second texture and retargets the recorded pass and commands, so the held
 * image never changes. The scale, zoom and offset setters rebuild their buffers, and
 * applyDrawableSize rebuilds the matrix.
 */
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
#include <utility>

using namespace platform::gpu;

RenderTarget::RenderTarget(platform::Size size, PixelFormat pixelFormat, std::shared_ptr<Device> device)
    : m_pixelFormat(pixelFormat)
    , m_drawableSize(size)
    , m_device(std::move(device))
{
    // This needs m_device and m_drawableSize, which the initializer list has already set. It is
    // called qualified because a virtual call made in a constructor resolves to this class anyway.
    m_texture = RenderTarget::blankTexture();
    if (m_device)
        m_commandQueue = m_device->newCommandQueue();
    m_passDescriptor = std::make_shared<RenderPassDescriptor>();
    // LoadAction::Load keeps the earlier contents, so each pass draws over what earlier batches
    // left.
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
    // A texture of the right size that only this target holds is cleared
    // where it is: a fresh one of this size costs the system a page fault
    // for every 4 KiB. One that was handed out keeps its pixels.
    auto fits = [&](const std::shared_ptr<Texture>& texture) {
        return texture && texture->width() == static_cast<std::size_t>(m_drawableSize.width)
            && texture->height() == static_cast<std::size_t>(m_drawableSize.height)
            && texture->pixelFormat() == m_pixelFormat && m_device;
    };
    // The texture is cleared in place only while the pass still draws into it.
    if (fits(m_texture) && m_passDescriptor && m_passDescriptor->colorAttachment.texture == m_texture) {
        // No copy is needed because the result is cleared anyway.
        if (textureIsHeldElsewhere())
            takeSpare(false);
        // This is re-checked because takeSpare leaves the held texture current when no new texture
        // could be made.
        if (fits(m_texture) && !textureIsHeldElsewhere()) {
            std::fill(m_texture->pixels(), m_texture->pixels() + m_texture->width() * m_texture->height(), 0u);
            return;
        }
    }
    // This is a new zero-filled texture, or null when blankTexture makes none.
    m_texture = blankTexture();
    if (m_passDescriptor)
        m_passDescriptor->colorAttachment.texture = m_texture;
}

bool RenderTarget::textureIsHeldElsewhere() const
{
    if (!m_texture)
        return false;
    // This counts the references the target accounts for: m_texture itself, the pass descriptor
    // and the commands recorded in the open buffer. Any reference beyond these lies outside the
    // target.
    long ours = 1;
    if (m_passDescriptor && m_passDescriptor->colorAttachment.texture == m_texture)
        ++ours;
    if (m_commandBuffer)
        ours += static_cast<long>(m_commandBuffer->referencesTo(*m_texture));
    return m_texture.use_count() > ours;
}

void RenderTarget::takeSpare(bool keep)
{
    auto old = m_texture;
    // This takes and resets the area written since the last take. It is restored with noteWritten
    // if no spare can be had.
    PixelBounds missing = old->takeWritten();
    bool spareFits = m_spare && m_spare.use_count() == 1 && m_spare->width() == old->width()
        && m_spare->height() == old->height() && m_spare->pixelFormat() == old->pixelFormat();
    if (!spareFits) {
        auto descriptor = TextureDescriptor::texture2D(old->pixelFormat(), old->width(), old->height(), false);
        descriptor.usage = TextureUsage::ShaderRead | TextureUsage::RenderTarget;
        m_spare = m_device ? m_device->newTexture(descriptor) : nullptr;
        if (!m_spare) {
            old->noteWritten(missing);
            return;
        }
        // A new texture shares nothing with the old one, so the whole area must be copied.
        missing = { 0, 0, old->width(), old->height() };
    }
    if (keep) {
        m_spare->copyFrom(*old, missing);
        // It differs from what was shown where the old one did.
        m_spare->setWrittenSinceShown(old->writtenSinceShown());
    }
    // From here on the two differ only by what is drawn into the new one.
    m_spare->takeWritten();
    // The old texture becomes the spare and the spare becomes current.
    m_texture = std::exchange(m_spare, old);
    if (m_passDescriptor && m_passDescriptor->colorAttachment.texture == old)
        m_passDescriptor->colorAttachment.texture = m_texture;
    // Draws already encoded move to the new texture instead of the held one.
    if (m_commandBuffer)
        m_commandBuffer->retarget(old, m_texture);
}

void RenderTarget::applyDrawableSize(platform::Size size)
{
    m_drawableSize = size;
    // With zoom and scale both 1, k / w is 2 / w, so w pixels span the 2 units of clip space, and
    // the negative y factor turns y downwards.
    auto k = static_cast<float>(2 * (m_zoom / m_scale));
    auto w = static_cast<float>(size.width);
    auto h = static_cast<float>(size.height);
    Matrix& matrix = Matrix::identity().setScale(k / w, -k / h, 1).setTranslation(-1, 1, 0);
    // Each call makes a new buffer; it is null without a device.
    m_uniformBuffer = m_device ? m_device->newBuffer(matrix.m.data(), sizeof matrix.m, ResourceOptions::Default) : nullptr;
    refreshTransform();
}

void RenderTarget::refreshTransform()
{
    // The offset is kept in points; multiplying by the screen's backing scale gives the pixels the
    // shader reads.
    double factor = BackingScale::mainScreen();
    shader::ScrollingTransform transform(m_contentOffset.x * factor, m_contentOffset.y * factor, m_scale);
    m_transformBuffer = m_device ? m_device->newBuffer(&transform, sizeof transform, ResourceOptions::Default) : nullptr;
}

void RenderTarget::openCommandBuffer()
{
    // A buffer already open is reused, so every pass of one batch shares it.
    if (!m_commandBuffer && m_commandQueue)
        m_commandBuffer = m_commandQueue->commandBuffer();
}

std::shared_ptr<RenderCommandEncoder> RenderTarget::newPassEncoder()
{
    // Null outside an open batch, so callers must check it.
    if (!m_commandBuffer || !m_passDescriptor)
        return nullptr;
    return m_commandBuffer->renderCommandEncoder(*m_passDescriptor);
}

void RenderTarget::commitCommands()
{
    if (m_commandBuffer) {
        // The swap happens before commit, while the recorded commands can still be retargeted.
        if (textureIsHeldElsewhere())
            takeSpare(true);
        m_commandBuffer->commit();
    }
    m_commandBuffer.reset();
    // This is set even when no command buffer was open.
    m_modified = true;
}

std::shared_ptr<Texture> RenderTarget::blankTexture()
{
    double width = m_drawableSize.width;
    double height = m_drawableSize.height;
    // This test is written so that a NaN size is rejected too.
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
