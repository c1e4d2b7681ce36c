/*
 * Implements the brush. The constructor looks up the texture once on the canvas, and the colour
 * setters keep renderingColor in step with colour and opacity. The segment methods turn input
 * points into KPLines in the screen target's coordinates, and drawStrip draws a strip as point
 * primitives through the pipeline that rebuildPipeline builds from the overridable shader and
 * blending hooks. The canvas is held weakly, so each method that needs it falls back to scale 1, a
 * zero offset, no device or no screen once the canvas is gone.
 */
#include "whiteboard/Brush/Brush.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Uuid.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/GpuError.h"
#include "platform/gpu/Library.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/RenderPipelineDescriptor.h"
#include "whiteboard/Brush/EngineCanvas.h"
#include "whiteboard/Brush/LineStrip.h"
#include "whiteboard/MetalBase/KPTexture.h"
#include "whiteboard/MetalBase/PointMath.h"
#include "whiteboard/MetalBase/RenderTarget.h"
#include "whiteboard/MetalBase/SystemDevice.h"

#include <cmath>

using namespace platform::gpu;

Brush::Brush(ConstructionKey, std::optional<std::string> name, std::optional<std::string> textureID,
    const std::shared_ptr<EngineCanvas>& target)
    : m_name(name ? std::move(*name) : platform::makeUuidString())
    , m_textureID(std::move(textureID))
    , m_target(target)
{
    // The texture is looked up only here and is held weakly. An ID the canvas does not know, or a
    // texture it later releases, leaves texture() null, and the textureless fragment shader is
    // then chosen.
    if (m_textureID && target) {
        if (auto registered = target->textureWithID(*m_textureID))
            m_texture = registered->texture();
    }
}

void Brush::setOpacity(double opacity)
{
    m_opacity = opacity;
    // Recomputed on both setters, so a value given through setRenderingColor lasts only until the
    // next setColor or setOpacity.
    m_renderingColor = drawingColor(m_color, m_opacity);
}

void Brush::setColor(const platform::Color& color)
{
    m_color = color;
    m_renderingColor = drawingColor(m_color, m_opacity);
}

void Brush::makeCurrent()
{
    if (auto canvas = m_target.lock())
        canvas->setCurrentBrush(shared_from_this());
}

double Brush::targetScale() const
{
    auto canvas = m_target.lock();
    auto screen = canvas ? canvas->screenTarget() : nullptr;
    return screen ? screen->scale() : 1.0;
}

platform::Point Brush::targetOffset() const
{
    auto canvas = m_target.lock();
    auto screen = canvas ? canvas->screenTarget() : nullptr;
    return screen ? screen->contentOffset() : platform::Point {};
}

std::vector<KPLine> Brush::segmentsBetweenPoints(platform::Point from, platform::Point to, std::optional<double> force,
    bool uniqueColor)
{
    double f = force.value_or(m_forceOnTap);
    double scale = targetScale();
    platform::Point offset = targetOffset();
    double divisor = m_scaleWithCanvas ? 1.0 : scale;
    KPLine line;
    // The offset is added first and the sum is then divided by the scale. For example, point (10,
    // 20) with offset (0, 100) at scale 2 becomes (5, 60).
    line.begin = dividedPoint(addPoints(from, offset), scale);
    line.end = dividedPoint(addPoints(to, offset), scale);
    // With a size of 4, force 1 and scale 2, a brush that does not scale with the canvas stamps
    // points of size 2 and step 0.5. With scaleWithCanvas set they stay 4 and 1.
    line.pointSize = m_pointSize * f / divisor;
    line.pointStep = m_pointStep / divisor;
    // Without uniqueColor the segment keeps whatever colour KPLine itself gives it.
    if (uniqueColor)
        line.color = m_renderingColor;
    return { line };
}

std::vector<KPLine> Brush::segmentsBetweenPans(const Pan& from, const Pan& to)
{
    // The earlier sample weighs 95%: forces 0.4 and 1.0 blend to 0.43. With the default exponent
    // 0, pow gives 1 for any force, so the size ignores pressure.
    double blended = from.force * 0.95 + to.force * 0.05;
    double rate = std::pow(blended, m_forceSensitive);
    return segmentsBetweenPoints(from.point, to.point, rate, false);
}

std::vector<KPLine> Brush::closingSegments(const Pan&) { return {}; }

std::shared_ptr<Library> Brush::shaderLibrary(const std::shared_ptr<Device>& device)
{
    return loadShaderLibrary(device);
}

std::shared_ptr<const ShaderFunction> Brush::vertexShader(const Library& library)
{
    return library.newFunction("vertex_point_func");
}

std::shared_ptr<const ShaderFunction> Brush::fragmentShader(const Library& library)
{
    // This is chosen while the pipeline is built, which relies on the constructor having resolved
    // the texture before create calls rebuildPipeline.
    return library.newFunction(texture() ? "fragment_point_func" : "fragment_point_func_without_texture");
}

void Brush::configureBlending(RenderPipelineColorAttachment& attachment)
{
    attachment.blendingEnabled = true;
    attachment.rgbBlendOperation = BlendOperation::Add;
    attachment.alphaBlendOperation = BlendOperation::Add;
    attachment.sourceRGBBlendFactor = BlendFactor::SourceAlpha;
    attachment.destinationRGBBlendFactor = BlendFactor::OneMinusSourceAlpha;
    attachment.sourceAlphaBlendFactor = BlendFactor::One;
    attachment.destinationAlphaBlendFactor = BlendFactor::OneMinusSourceAlpha;
}

void Brush::rebuildPipeline()
{
    auto canvas = m_target.lock();
    auto device = canvas ? canvas->device() : nullptr;
    // These early returns keep any earlier pipeline instead of clearing it.
    if (!device)
        return;
    auto library = shaderLibrary(device);
    if (!library)
        return;
    RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = vertexShader(*library);
    descriptor.fragmentFunction = fragmentShader(*library);
    descriptor.colorAttachment.pixelFormat = canvas->colorPixelFormat();
    configureBlending(descriptor.colorAttachment);
    try {
        m_pipelineState = device->newRenderPipelineState(descriptor);
    } catch (const GpuError& error) {
        platform::Log::write("Metal initialize failed: " + error.localizedDescription());
        m_pipelineState.reset();
    }
}

void Brush::drawStrip(LineStrip& strip, std::shared_ptr<RenderTarget> target)
{
    if (!target) {
        auto canvas = m_target.lock();
        target = canvas ? canvas->screenTarget() : nullptr;
    }
    // Without a pipeline (no shader library) the brush draws nothing at all.
    if (strip.lines().empty() || !target || !m_pipelineState)
        return;
    // The command buffer is opened before the encoder is asked for, so it stays open even when no
    // encoder comes back.
    target->openCommandBuffer();
    auto encoder = target->newPassEncoder();
    if (!encoder)
        return;
    encoder->setRenderPipelineState(m_pipelineState);
    // The strip's points go to vertex slot 0, and the target's uniform and transform buffers go to
    // slots 1 and 2. The texture, when there is one, goes to fragment slot 0.
    if (auto points = strip.pointBuffer(m_rotation)) {
        encoder->setVertexBuffer(points, 0, 0);
        encoder->setVertexBuffer(target->uniform_buffer(), 0, 1);
        encoder->setVertexBuffer(target->transform_buffer(), 0, 2);
        if (auto stamp = texture())
            encoder->setFragmentTexture(stamp, 0);
        encoder->drawPrimitives(PrimitiveType::Point, 0, static_cast<std::size_t>(strip.vertexCount()));
    }
    // Encoding is ended even when the strip gives no point buffer, so the pass is closed without
    // drawing.
    encoder->endEncoding();
}
