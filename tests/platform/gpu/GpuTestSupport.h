/*
 * Shared setup for the GPU tests: SetUp makes a device, the bundle's default shader library and a
 * command queue, and helpers build pipelines from a blend state, make BGRA targets and draw points
 * or quads in one command buffer each. Vertex data follows the byte layouts below. Each draw binds
 * vertices at index 0, the pixel-to-clip matrix at 1 and an identity transform at 2, with a
 * texture at fragment slot 0. Draws commit at once, and the tests read pixels straight afterwards.
 */
#pragma once

#include "platform/foundation/Bundle.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Library.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/RenderPipelineState.h"
#include "platform/gpu/Texture.h"
#include "tests/support/ProcessFixture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gputest {

using namespace platform::gpu;

// The byte layouts the engine's shaders read.
struct PointVertex {
    Float4 position;
    Float4 color;
    float angle { 0 };
    float size { 1 };
};
// The asserts pin each layout to the size the shaders read, so a changed field type or order fails
// to compile instead of drawing wrong.
static_assert(sizeof(PointVertex) == 48);

struct QuadVertex {
    Float4 position;
    Float2 texCoord;
};
static_assert(sizeof(QuadVertex) == 32);

struct Transform {
    Float2 offset;
    float scale { 1 };
};
static_assert(sizeof(Transform) == 16);

// Colour is src*a + dst*(1 - a) and alpha is src + dst*(1 - a): straight colour goes in and
// premultiplied comes out. Red at alpha 0.5 over transparent stores 128 red and 128 alpha.
inline BlendState brushBlend()
{
    return { true, BlendOperation::Add, BlendOperation::Add, BlendFactor::SourceAlpha,
        BlendFactor::OneMinusSourceAlpha, BlendFactor::One, BlendFactor::OneMinusSourceAlpha };
}

// ReverseSubtract gives dst*factor - src*factor, so colour becomes dst*(1 - a) and alpha becomes
// dst - a, and the source colour never matters.
inline BlendState eraserBlend()
{
    return { true, BlendOperation::ReverseSubtract, BlendOperation::ReverseSubtract, BlendFactor::Zero,
        BlendFactor::OneMinusSourceAlpha, BlendFactor::One, BlendFactor::One };
}

// Both channels are src + dst*(1 - a), for sources whose colour is already premultiplied.
inline BlendState printerBlend()
{
    return { true, BlendOperation::Add, BlendOperation::Add, BlendFactor::One, BlendFactor::OneMinusSourceAlpha,
        BlendFactor::One, BlendFactor::OneMinusSourceAlpha };
}

// Size is the dab's diameter in pixels; the position sits at z 0, w 1.
inline PointVertex dab(float x, float y, float size, Float4 color, float angle = 0)
{
    return { { x, y, 0, 1 }, color, angle, size };
}

// A device with the resources' "default" library and helpers to draw points
// and quads onto a target the way the whiteboard does.
class GpuFixture : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        device = Device::create();
        library = device->newLibrary(platform::Bundle::main().pathForResource("default", "metallib"));
        queue = device->newCommandQueue();
    }

    // Builds a BGRA8 pipeline from two library functions and copies each field of the blend state
    // into the colour attachment. A name missing from the library leaves that function empty, and
    // the device then throws GpuError.
    std::shared_ptr<RenderPipelineState> pipeline(const std::string& vertex, const std::string& fragment, BlendState blend)
    {
        RenderPipelineDescriptor descriptor;
        descriptor.vertexFunction = library->newFunction(vertex);
        descriptor.fragmentFunction = library->newFunction(fragment);
        descriptor.colorAttachment.pixelFormat = PixelFormat::BGRA8Unorm;
        descriptor.colorAttachment.blendingEnabled = blend.enabled;
        descriptor.colorAttachment.rgbBlendOperation = blend.rgbOperation;
        descriptor.colorAttachment.alphaBlendOperation = blend.alphaOperation;
        descriptor.colorAttachment.sourceRGBBlendFactor = blend.sourceRGB;
        descriptor.colorAttachment.destinationRGBBlendFactor = blend.destinationRGB;
        descriptor.colorAttachment.sourceAlphaBlendFactor = blend.sourceAlpha;
        descriptor.colorAttachment.destinationAlphaBlendFactor = blend.destinationAlpha;
        return device->newRenderPipelineState(descriptor);
    }

    std::shared_ptr<Texture> texture(std::size_t width, std::size_t height)
    {
        auto descriptor = TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, width, height, false);
        descriptor.usage = TextureUsage::RenderTarget | TextureUsage::ShaderRead;
        return device->newTexture(descriptor);
    }

    // The position matrix that maps drawable pixels of `target` to clip space.
    std::shared_ptr<Buffer> matrixFor(const Texture& target)
    {
        float w = static_cast<float>(target.width());
        float h = static_cast<float>(target.height());
        // Read as four columns, this gives x' = 2x/w - 1 and y' = 1 - 2y/h. Pixel (0, 0) maps to
        // the top-left (-1, 1) and (w, h) to (1, -1); on a 40-wide target x = 20 maps to 0.
        float m[16] = { 2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1 };
        return device->newBuffer(m, sizeof m, ResourceOptions::Default);
    }

    std::shared_ptr<Buffer> identityTransform()
    {
        Transform t;
        return device->newBuffer(&t, sizeof t, ResourceOptions::Default);
    }

    static std::vector<QuadVertex> quad(float x0, float y0, float x1, float y1)
    {
        // The corners are in triangle-strip order (top-left, top-right, bottom-left,
        // bottom-right), with texture coordinates running from (0, 0) at (x0, y0) to (1, 1) at
        // (x1, y1).
        return { { { x0, y0, 0, 1 }, { 0, 0 } }, { { x1, y0, 0, 1 }, { 1, 0 } }, { { x0, y1, 0, 1 }, { 0, 1 } },
            { { x1, y1, 0, 1 }, { 1, 1 } } };
    }

    void fill(const std::shared_ptr<Texture>& target, ClearColor color)
    {
        RenderPassDescriptor pass;
        pass.colorAttachment = { target, LoadAction::Clear, StoreAction::Store, color };
        auto buffer = queue->commandBuffer();
        buffer->renderCommandEncoder(pass)->endEncoding();
        buffer->commit();
    }

    void drawPoints(const std::shared_ptr<Texture>& target, const std::shared_ptr<RenderPipelineState>& state,
        const std::vector<PointVertex>& points, const std::shared_ptr<Texture>& stamp = nullptr)
    {
        auto buffer = queue->commandBuffer();
        // Loads the target, so earlier fills and draws stay beneath the dabs.
        auto encoder = buffer->renderCommandEncoder(loadPass(target));
        encoder->setRenderPipelineState(state);
        encoder->setVertexBuffer(
            device->newBuffer(points.data(), points.size() * sizeof(PointVertex), ResourceOptions::CPUCacheModeWriteCombined), 0, 0);
        encoder->setVertexBuffer(matrixFor(*target), 0, 1);
        encoder->setVertexBuffer(identityTransform(), 0, 2);
        // The stamp may be null for the untextured point function.
        encoder->setFragmentTexture(stamp, 0);
        encoder->drawPrimitives(PrimitiveType::Point, 0, points.size());
        encoder->endEncoding();
        buffer->commit();
    }

    void drawQuad(const std::shared_ptr<Texture>& target, const std::shared_ptr<RenderPipelineState>& state,
        const std::vector<QuadVertex>& corners, const std::shared_ptr<Texture>& source,
        LoadAction load = LoadAction::Load)
    {
        auto buffer = queue->commandBuffer();
        RenderPassDescriptor pass = loadPass(target);
        // Load by default; Clear lets a copy start from the pass's default clear colour.
        pass.colorAttachment.loadAction = load;
        auto encoder = buffer->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(state);
        encoder->setVertexBuffer(device->newBuffer(corners.data(), corners.size() * sizeof(QuadVertex), ResourceOptions::Default), 0, 0);
        encoder->setVertexBuffer(matrixFor(*target), 0, 1);
        encoder->setVertexBuffer(identityTransform(), 0, 2);
        encoder->setFragmentTexture(source, 0);
        encoder->drawPrimitives(PrimitiveType::TriangleStrip, 0, corners.size());
        encoder->endEncoding();
        buffer->commit();
    }

    static RenderPassDescriptor loadPass(const std::shared_ptr<Texture>& target)
    {
        RenderPassDescriptor pass;
        // Keeps the target's contents; the clear colour goes unused under Load.
        pass.colorAttachment = { target, LoadAction::Load, StoreAction::Store, {} };
        return pass;
    }

    static std::vector<std::uint8_t> bytesOf(const Texture& texture)
    {
        // Treats the texture as tightly packed rows of 4-byte pixels: 3 by 2 gives 24 bytes.
        return { texture.bytes(), texture.bytes() + texture.width() * texture.height() * 4 };
    }

    std::shared_ptr<Device> device;
    std::shared_ptr<Library> library;
    std::shared_ptr<CommandQueue> queue;
};

} // namespace gputest
