/*
 * Checks RenderTarget, the offscreen drawing surface: the pixel-to-clip-space matrix it writes
 * into its uniform buffer, the scroll transform scaled by the backing scale, how command buffers
 * are batched and committed, and how clearing replaces or blanks the texture. Each test builds a
 * target on the fixture's system device and reads results straight from its GPU buffers and
 * texture, so the tests depend on buffer layouts as well as on the public calls. The last test
 * shows that with no device, a zero width or an enormous width the target creates no GPU objects
 * and drops draw requests.
 */
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "tests/whiteboard/EngineTestSupport.h"
#include "whiteboard/MetalBase/ShaderTypes.h"

#include <cstring>

namespace enginetest {
namespace {

using platform::gpu::PixelFormat;

// Copies the first 16 floats (64 bytes) of the uniform buffer, so it assumes the matrix sits at
// offset zero and the buffer is at least that long; a detached target has no uniform buffer and
// must not be passed here.
std::array<float, 16> matrixOf(const RenderTarget& target)
{
    std::array<float, 16> m {};
    std::memcpy(m.data(), target.uniform_buffer()->contents(), sizeof m);
    return m;
}

class RenderTargetTest : public testsupport::ProcessFixture { };

TEST_F(RenderTargetTest, MatrixMapsDrawablePixelsToClipSpaceAndFollowsZoomOnlyWhenApplied)
{
    RenderTarget target({ 200, 100 }, PixelFormat::BGRA8Unorm, systemDevice());
    // Column-major: x_clip = 0.01 * x - 1 and y_clip = -0.02 * y + 1, so pixel (0, 0) maps to (-1,
    // 1) and (200, 100) to (1, -1); 0.01 is 2 / 200 and 0.02 is 2 / 100, with y flipped.
    EXPECT_EQ(matrixOf(target), (std::array<float, 16> { 0.01f, 0, 0, 0, 0, -0.02f, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1 }));
    ASSERT_TRUE(target.texture());
    EXPECT_EQ(target.texture()->width(), 200u);
    // Load keeps earlier drawings in the texture from pass to pass instead of clearing it at each
    // pass.
    EXPECT_EQ(target.renderPassDescriptor()->colorAttachment.loadAction, platform::gpu::LoadAction::Load);

    // setZoom only stores the zoom; the matrix is rewritten by applyDrawableSize, which then gives
    // 2 * 2 / 200 = 0.02 and -2 * 2 / 100 = -0.04.
    target.setZoom(2);
    EXPECT_EQ(matrixOf(target)[0], 0.01f);
    target.applyDrawableSize({ 200, 100 });
    EXPECT_EQ(matrixOf(target)[0], 0.02f);
    EXPECT_EQ(matrixOf(target)[5], -0.04f);
}

TEST_F(RenderTargetTest, ContentOffsetIsScaledToPixelsInTheTransform)
{
    setBackingScale(2);
    RenderTarget target({ 20, 10 }, PixelFormat::BGRA8Unorm, systemDevice());
    target.setContentOffset({ 10, 5 });
    shader::ScrollingTransform transform;
    std::memcpy(&transform, target.transform_buffer()->contents(), sizeof transform);
    // The offset (10, 5) in points becomes (20, 10) in pixels at backing scale 2, while the scale
    // field stays 1.
    EXPECT_EQ(transform.offset, (platform::gpu::Float2 { 20, 10 }));
    EXPECT_EQ(transform.scale, 1);
    EXPECT_EQ(target.transform_buffer()->length(), 16u);
}

TEST_F(RenderTargetTest, OneCommandBufferPerBatchAndCommitMarksModified)
{
    RenderTarget target({ 20, 10 }, PixelFormat::BGRA8Unorm, systemDevice());
    EXPECT_FALSE(target.modified());
    // Committing with no open command buffer still sets modified; the flag is reset by hand so the
    // later steps check the batch alone.
    target.commitCommands();
    EXPECT_TRUE(target.modified()) << "even without an open command buffer";
    target.setModified(false);

    target.openCommandBuffer();
    auto batch = target.commandBuffer();
    // A second open while a batch exists keeps the same command buffer, so both pass encoders
    // below land in it.
    target.openCommandBuffer();
    EXPECT_EQ(target.commandBuffer(), batch);
    target.newPassEncoder()->endEncoding();
    target.newPassEncoder()->endEncoding();
    EXPECT_EQ(batch->passCount(), 2u);
    // After commit the target holds no command buffer and the test expects the batch already
    // Completed, so commitCommands returns only once the work has finished.
    target.commitCommands();
    EXPECT_FALSE(target.commandBuffer());
    EXPECT_EQ(batch->status(), platform::gpu::CommandBuffer::Status::Completed);
}

TEST_F(RenderTargetTest, ClearingMakesABlankTextureOfTheAppliedSize)
{
    RenderTarget target({ 20, 10 }, PixelFormat::BGRA8Unorm, systemDevice());
    target.texture()->pixels()[0] = 0xffffffff;
    // applyDrawableSize only records the new size; clearContents then makes a 30 by 40 texture
    // whose 30 * 40 * 4 = 4800 bytes are all zero, rebinds the render pass to it and resets
    // modified.
    target.applyDrawableSize({ 30, 40 });
    EXPECT_EQ(target.texture()->width(), 20u) << "the texture keeps its size until cleared";
    target.clearContents();
    ASSERT_TRUE(target.texture());
    EXPECT_EQ(target.texture()->width(), 30u);
    EXPECT_EQ(target.texture()->height(), 40u);
    EXPECT_EQ(bytesOf(*target.texture()), std::vector<std::uint8_t>(30 * 40 * 4, 0));
    EXPECT_EQ(target.renderPassDescriptor()->colorAttachment.texture, target.texture());
    EXPECT_FALSE(target.modified());
}

TEST_F(RenderTargetTest, ClearingBlanksTheTargetWithoutTouchingATextureHandedOut)
{
    RenderTarget target({ 20, 10 }, PixelFormat::BGRA8Unorm, systemDevice());
    target.texture()->pixels()[5] = 0xff112233;
    // Taking the raw pointer adds no holder, so the texture stays unshared and clearing zeros it
    // in place.
    auto own = target.texture().get();
    target.clearContents();
    EXPECT_EQ(target.texture().get(), own) << "nobody else holds it, so it is cleared where it is";
    EXPECT_EQ(bytesOf(*target.texture()), std::vector<std::uint8_t>(20 * 10 * 4, 0));

    target.texture()->pixels()[5] = 0xff112233;
    // Holding the shared pointer makes the texture shared; clearing then swaps in a new blank
    // texture and leaves the held one with its pixel intact.
    auto shown = target.texture();
    target.clearContents();
    EXPECT_NE(target.texture(), shown);
    EXPECT_EQ(bytesOf(*target.texture()), std::vector<std::uint8_t>(20 * 10 * 4, 0));
    EXPECT_EQ(target.renderPassDescriptor()->colorAttachment.texture, target.texture());
    EXPECT_EQ(shown->pixels()[5], 0xff112233u) << "a holder keeps what it was given";
}

TEST_F(RenderTargetTest, WithoutDeviceOrSizeNothingIsMadeAndDrawsAreDropped)
{
    // A null device leaves no texture, command queue or uniform buffer; opening a command buffer
    // does nothing and newPassEncoder returns null, so draws are dropped.
    RenderTarget detached({ 20, 10 }, PixelFormat::BGRA8Unorm, nullptr);
    EXPECT_FALSE(detached.texture());
    EXPECT_FALSE(detached.commandQueue());
    EXPECT_FALSE(detached.uniform_buffer());
    detached.openCommandBuffer();
    EXPECT_FALSE(detached.commandBuffer());
    EXPECT_FALSE(detached.newPassEncoder());

    // A zero width and a width of 1e12 both leave the target without a texture rather than
    // failing.
    RenderTarget empty({ 0, 10 }, PixelFormat::BGRA8Unorm, systemDevice());
    EXPECT_FALSE(empty.texture());
    RenderTarget absurd({ 1e12, 10 }, PixelFormat::BGRA8Unorm, systemDevice());
    EXPECT_FALSE(absurd.texture());
}

} // namespace
} // namespace enginetest
