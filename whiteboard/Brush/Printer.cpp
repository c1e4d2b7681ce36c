/*
 * The picture brush names its shader pair, sets its blending and encodes one textured quad per
 * call into a render target's command buffer. Both drawChartlet overloads end in the one taking a
 * quad and a texture ID. That one finds the target and the texture through the canvas the brush
 * draws for.
 */
#include "whiteboard/Brush/Printer.h"

#include "platform/gpu/Library.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/RenderPipelineDescriptor.h"
#include "whiteboard/Brush/Chartlet.h"
#include "whiteboard/Brush/EngineCanvas.h"
#include "whiteboard/MetalBase/KPTexture.h"
#include "whiteboard/MetalBase/RenderTarget.h"

using namespace platform::gpu;

std::shared_ptr<const ShaderFunction> Printer::vertexShader(const Library& library)
{
    return library.newFunction("vertex_printer_func");
}

std::shared_ptr<const ShaderFunction> Printer::fragmentShader(const Library& library)
{
    return library.newFunction("fragment_render_target");
}

void Printer::configureBlending(RenderPipelineColorAttachment& attachment)
{
    attachment.blendingEnabled = true;
    attachment.rgbBlendOperation = BlendOperation::Add;
    attachment.alphaBlendOperation = BlendOperation::Add;
    // Source-over with premultiplied colour: the result is the source plus the destination times
    // one minus the source alpha, so a source with alpha 0.5 keeps half of what was below.
    attachment.sourceRGBBlendFactor = BlendFactor::One;
    attachment.destinationRGBBlendFactor = BlendFactor::OneMinusSourceAlpha;
    attachment.sourceAlphaBlendFactor = BlendFactor::One;
    attachment.destinationAlphaBlendFactor = BlendFactor::OneMinusSourceAlpha;
}

void Printer::drawChartlet(Chartlet& chartlet, std::shared_ptr<RenderTarget> target)
{
    drawChartlet(chartlet.vertex_buffer(), chartlet.textureID(), std::move(target));
}

void Printer::drawChartlet(const std::shared_ptr<Buffer>& quad, const std::string& textureID,
    std::shared_ptr<RenderTarget> target)
{
    auto canvas = this->target();
    if (!target && canvas)
        target = canvas->screenTarget();
    if (!target)
        return;
    // The batch is opened before the encoder is asked for. When no encoder comes back, the method
    // returns without ending a pass.
    target->openCommandBuffer();
    auto encoder = target->newPassEncoder();
    if (!encoder)
        return;
    auto picture = canvas ? canvas->textureWithID(textureID) : nullptr;
    // Without a pipeline (no shader library) the printer draws nothing.
    if (quad && picture && pipelineState()) {
        encoder->setRenderPipelineState(pipelineState());
        // Vertex slot 0 takes the quad's four corners, slot 1 the target's uniforms and slot 2 its
        // transform; the picture goes to fragment texture 0.
        encoder->setVertexBuffer(quad, 0, 0);
        encoder->setVertexBuffer(target->uniform_buffer(), 0, 1);
        encoder->setVertexBuffer(target->transform_buffer(), 0, 2);
        encoder->setFragmentTexture(picture->texture(), 0);
        encoder->drawPrimitives(PrimitiveType::TriangleStrip, 0, 4);
    }
    encoder->endEncoding();
}
