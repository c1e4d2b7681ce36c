/*
 * Drives the view's drawing. setUp builds the device, surface, screen target, queue, quad and copy
 * pipeline, and setDrawableSize keeps them in step with the view. Each frame, drawRect shows the
 * target either by handing its texture straight to the surface or by a copy pass that draws the
 * quad textured with it. Texture loading turns image data or a file into a KPTexture.
 */
#include "whiteboard/MetalBase/MetalViewRenderer.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Uuid.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Drawable.h"
#include "platform/gpu/DrawableSurface.h"
#include "platform/gpu/GpuError.h"
#include "platform/gpu/Library.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/RenderPipelineState.h"
#include "platform/gpu/Texture.h"
#include "platform/gpu/TextureLoader.h"
#include "whiteboard/MetalBase/KPTexture.h"
#include "whiteboard/MetalBase/Matrix.h"
#include "whiteboard/MetalBase/RenderTarget.h"
#include "whiteboard/MetalBase/ShaderTypes.h"
#include "whiteboard/MetalBase/SystemDevice.h"

#include <fstream>
#include <iterator>
#include <vector>

using namespace platform::gpu;

MetalViewRenderer::MetalViewRenderer(PixelFormat colorPixelFormat)
    : m_colorPixelFormat(colorPixelFormat)
    , m_surface(DrawableSurface::create(nullptr, colorPixelFormat))
{
}

platform::Size MetalViewRenderer::drawableSize() const { return m_surface->drawableSize(); }

// The device comes first because every later step takes it; without one, the queue, buffers and
// pipeline stay null and drawRect returns early.
void MetalViewRenderer::setUp()
{
    m_throughStatus = false;
    m_device = systemDevice();
    m_surface->setDevice(m_device);
    m_surface->setOpaque(false);
    m_screenTarget = std::make_shared<RenderTarget>(drawableSize(), m_colorPixelFormat, m_device);
    m_commandQueue = m_device ? m_device->newCommandQueue() : nullptr;
    buildQuadBuffers();
    // A refused pipeline is only logged and m_pipelineState keeps its earlier value, so the copy
    // pass then only clears the drawable.
    try {
        buildCopyPipeline();
    } catch (const GpuError& error) {
        platform::Log::write("Metal initialize failed: " + error.localizedDescription());
    }
}

void MetalViewRenderer::buildQuadBuffers()
{
    platform::Size size = drawableSize();
    double w = size.width;
    double h = size.height;
    // The corners are in drawable pixels, each paired with 0 or 1 coordinates for its corner, and
    // ordered (0,0), (w,0), (0,h), (w,h) for a four-vertex triangle strip.
    const shader::Vertex corners[4] = { { 0, 0, 0, 0 }, { w, 0, 1, 0 }, { 0, h, 0, 1 }, { w, h, 1, 1 } };
    // The shared matrix maps x 0...w to -1...1 and y 0...h to 1...-1, which puts pixel row 0 at
    // the top: for w = 800, x = 800 gives 2/800*800 - 1 = 1. An empty size divides by zero here,
    // which is why the flag below is kept.
    Matrix& matrix = Matrix::identity()
                         .setScale(static_cast<float>(2 / w), static_cast<float>(-2 / h), 1)
                         .setTranslation(-1, 1, 0);
    m_quadVertices = m_device ? m_device->newBuffer(corners, sizeof corners, ResourceOptions::CPUCacheModeWriteCombined) : nullptr;
    m_quadMatrix = m_device ? m_device->newBuffer(matrix.m.data(), sizeof matrix.m, ResourceOptions::Default) : nullptr;
    m_quadIsForEmptySize = size.isEmpty();
}

void MetalViewRenderer::buildCopyPipeline()
{
    auto library = loadShaderLibrary(m_device);
    RenderPipelineDescriptor descriptor;
    if (library) {
        descriptor.vertexFunction = library->newFunction("vertex_render_target");
        descriptor.fragmentFunction = library->newFunction("fragment_render_target");
    }
    descriptor.colorAttachment.pixelFormat = m_colorPixelFormat;
    m_pipelineState = m_device ? m_device->newRenderPipelineState(descriptor) : nullptr;
}

void MetalViewRenderer::setDrawableSize(platform::Size pixels)
{
    m_surface->setDrawableSize(pixels);
    // Only a quad built for an empty size is rebuilt. The surface is resized first because
    // buildQuadBuffers reads the size back from it.
    if (m_quadIsForEmptySize && !pixels.isEmpty() && m_device)
        buildQuadBuffers();
    if (m_screenTarget)
        m_screenTarget->applyDrawableSize(pixels);
}

bool MetalViewRenderer::drawRect()
{
    if (m_throughStatus.value_or(false)) {
        platform::Log::write("进入了画笔的绘画回调");
        return false;
    }
    // Nothing is shown unless the target was modified since it was last shown and there is both a
    // texture and a queue.
    if (!m_screenTarget || !m_screenTarget->modified() || !m_screenTarget->texture() || !m_commandQueue)
        return false;
    // A target of the drawable's size is shown as it is: the copy pass would
    // give the same bytes. The target draws into its spare while the
    // surface holds this one.
    const auto& texture = m_screenTarget->texture();
    platform::Size size = drawableSize();
    if (m_pipelineState && texture->width() == static_cast<std::size_t>(size.width)
        && texture->height() == static_cast<std::size_t>(size.height) && texture->pixelFormat() == m_colorPixelFormat) {
        // Only a texture shown straight after another of the target's knows
        // what changed since; after a copied frame all of it did.
        platform::gpu::PixelBounds changed = texture->takeWrittenSinceShown();
        // A presentation count other than the one recorded after the last direct show means
        // another frame was presented in between, so the whole texture counts as changed.
        if (m_surface->presentationCount() != m_lastTextureShown)
            changed = { 0, 0, texture->width(), texture->height() };
        m_surface->showTexture(texture, changed);
        m_lastTextureShown = m_surface->presentationCount();
        m_screenTarget->setModified(false);
        return true;
    }
    // In the copy pass the drawable may be missing; the pass then has no attachment texture,
    // nothing is presented and the result is false.
    auto drawable = m_surface->currentDrawable();
    RenderPassDescriptor pass;
    pass.colorAttachment = { drawable ? drawable->texture() : nullptr, LoadAction::Clear, StoreAction::Store,
        m_surface->clearColor() };
    auto commands = m_commandQueue->commandBuffer();
    auto encoder = commands->renderCommandEncoder(pass);
    if (m_pipelineState) {
        encoder->setRenderPipelineState(m_pipelineState);
        encoder->setVertexBuffer(m_quadVertices, 0, 0);
        encoder->setVertexBuffer(m_quadMatrix, 0, 1);
        encoder->setFragmentTexture(m_screenTarget->texture(), 0);
        encoder->drawPrimitives(PrimitiveType::TriangleStrip, 0, 4);
    }
    encoder->endEncoding();
    if (drawable)
        commands->presentDrawable(drawable);
    commands->commit();
    // The target counts as shown even when there was no drawable, so it is not copied again until
    // it next changes.
    m_screenTarget->setModified(false);
    return drawable != nullptr;
}

void MetalViewRenderer::clearContents()
{
    if (m_screenTarget)
        m_screenTarget->clearContents();
}

std::shared_ptr<KPTexture> MetalViewRenderer::makeTexture(std::span<const std::uint8_t> data, std::optional<std::string> id)
{
    // With no device this fails before any decoding. A missing id is replaced by a fresh UUID
    // string.
    if (!m_device)
        throw GpuError(GpuError::Code::NoDevice, "the view has no drawing device");
    auto texture = TextureLoader(m_device).newTexture(data);
    return std::make_shared<KPTexture>(id ? std::move(*id) : platform::makeUuidString(), std::move(texture));
}

std::vector<std::uint8_t> MetalViewRenderer::readImageFile(const std::filesystem::path& file)
{
    std::error_code ec;
    // These overloads report errors in ec instead of throwing, so a missing path or a directory
    // counts as unreadable.
    if (!std::filesystem::is_regular_file(file, ec))
        throw GpuError(GpuError::Code::FileUnreadable, "the image file " + file.filename().string() + " cannot be read");
    auto size = std::filesystem::file_size(file, ec);
    // A size that cannot be read is reported as too large, and so is anything above the loader's
    // limit.
    if (ec || size > TextureLoader::kMaxDataBytes)
        throw GpuError(GpuError::Code::ImageTooLarge, "the image file " + file.filename().string() + " is too large");
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad())
        throw GpuError(GpuError::Code::FileUnreadable, "the image file " + file.filename().string() + " cannot be read");
    return data;
}
