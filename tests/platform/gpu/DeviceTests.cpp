/*
 * Exercises the GPU device through the shared GpuFixture. It covers the built-in shader library,
 * how library files are rejected or trimmed, which pipeline descriptors are refused, and the
 * limits and zero fill of new textures and buffers. It also covers region writes, the path from a
 * command buffer's present and commit to what a DrawableSurface shows, and that a committed buffer
 * takes no more work. A commit has completed by the time it returns, so each test reads its
 * results right afterwards.
 */
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Drawable.h"
#include "platform/gpu/DrawableSurface.h"
#include "platform/gpu/EngineShaders.h"
#include "platform/gpu/GpuError.h"
#include "tests/platform/gpu/GpuTestSupport.h"

#include <fstream>

namespace gputest {
namespace {

class DeviceTest : public GpuFixture {
protected:
    // Writes text to a file in the fixture's temporary folder and returns the path, so library
    // files with chosen contents can be loaded.
    std::filesystem::path writeFile(const std::string& name, const std::string& text)
    {
        auto path = tempDir() / name;
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(DeviceTest, DefaultLibraryOffersTheSixEngineFunctions)
{
    ASSERT_TRUE(library);
    for (const auto& name : builtInShaderFunctionNames())
        EXPECT_TRUE(library->newFunction(name)) << name;
    // Exactly six names, so nothing beyond the built-in list is offered.
    EXPECT_EQ(library->functionNames().size(), 6u);
    EXPECT_FALSE(library->newFunction("fragment_sparkle"));
}

TEST_F(DeviceTest, UnreadableLibrariesRaiseAndUnknownNamesAreReportedAndLeftOut)
{
    // A missing file, text that is not JSON, and a functions entry that is not an array must each
    // throw LibraryUnreadable; ADD_FAILURE is reached only when no exception comes.
    for (auto path : { tempDir() / "missing.metallib", writeFile("text.metallib", "not json"),
             writeFile("object.metallib", "{\"functions\": 3}") }) {
        try {
            device->newLibrary(path);
            ADD_FAILURE() << path;
        } catch (const GpuError& error) {
            EXPECT_EQ(error.code(), GpuError::Code::LibraryUnreadable);
        }
    }
    auto partial = device->newLibrary(
        writeFile("partial.metallib", R"({"functions": ["vertex_point_func", "vertex_warp_func", 7]})"));
    // The unknown name and the non-string entry are dropped instead of the whole library being
    // refused, and the unknown name is logged.
    EXPECT_EQ(partial->functionNames(), std::vector<std::string> { "vertex_point_func" });
    EXPECT_TRUE(log().contains("unknown function vertex_warp_func"));
}

TEST_F(DeviceTest, PipelineWithAMissingOrMisplacedFunctionIsRefused)
{
    RenderPipelineDescriptor descriptor;
    descriptor.colorAttachment.pixelFormat = PixelFormat::BGRA8Unorm;
    descriptor.vertexFunction = library->newFunction("vertex_point_func");
    // fragment_sparkle is not in the library, so newFunction gives nothing and the pipeline has no
    // fragment function.
    descriptor.fragmentFunction = library->newFunction("fragment_sparkle");
    EXPECT_THROW(device->newRenderPipelineState(descriptor), GpuError);
    descriptor.fragmentFunction = library->newFunction("vertex_render_target");
    EXPECT_THROW(device->newRenderPipelineState(descriptor), GpuError);
    descriptor.fragmentFunction = library->newFunction("fragment_point_func");
    descriptor.colorAttachment.pixelFormat = PixelFormat::Invalid;
    EXPECT_THROW(device->newRenderPipelineState(descriptor), GpuError);
    descriptor.colorAttachment.pixelFormat = PixelFormat::BGRA8Unorm;
    EXPECT_TRUE(device->newRenderPipelineState(descriptor));
}

TEST_F(DeviceTest, TexturesAreZeroFilledAndRefusedWhenEmptyOversizedOrOfAnotherFormat)
{
    auto made = texture(3, 2);
    ASSERT_TRUE(made);
    EXPECT_EQ(bytesOf(*made), std::vector<std::uint8_t>(24, 0));
    EXPECT_FALSE(texture(0, 5));
    EXPECT_FALSE(texture(kMaxTextureSide + 1, 1));
    EXPECT_FALSE(device->newTexture({ PixelFormat::Invalid, 4, 4, false, TextureUsage::ShaderRead }));
    EXPECT_FALSE(device->newBuffer(kMaxBufferLength + 1, ResourceOptions::Default));

    std::uint8_t row[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // Two pixels from (1, 1) with 8 bytes per row; the second pixel lands at (2, 1), and packBGRA
    // takes its arguments in the order the bytes lie in memory.
    EXPECT_TRUE(made->replaceRegion({ 1, 1, 2, 1 }, 0, row, 8));
    EXPECT_EQ(made->pixel(2, 1), Texture::packBGRA(5, 6, 7, 8));
    // Starting at x = 2, two pixels would run past the width of 3.
    EXPECT_FALSE(made->replaceRegion({ 2, 1, 2, 1 }, 0, row, 8));
    // The same write with 1 instead of 0 as the second argument is refused.
    EXPECT_FALSE(made->replaceRegion({ 0, 0, 1, 1 }, 1, row, 8));
}

TEST_F(DeviceTest, SurfaceShowsWhatACommandBufferPresentsAndKeepsItUntilTheNext)
{
    auto surface = DrawableSurface::create(device, PixelFormat::BGRA8Unorm);
    EXPECT_FALSE(surface->currentDrawable()) << "no size yet";
    surface->setDrawableSize({ 6, 4 });
    int repaints = 0;
    surface->setPresentHandler([&] { ++repaints; });

    auto drawable = surface->currentDrawable();
    ASSERT_TRUE(drawable);
    EXPECT_EQ(surface->currentDrawable(), drawable);
    EXPECT_EQ(drawable->texture()->width(), 6u);

    auto buffer = queue->commandBuffer();
    RenderPassDescriptor pass;
    pass.colorAttachment = { drawable->texture(), LoadAction::Clear, StoreAction::Store, { 1, 0, 0, 1 } };
    buffer->renderCommandEncoder(pass)->endEncoding();
    buffer->presentDrawable(drawable);
    EXPECT_FALSE(surface->presentedTexture()) << "nothing shows before the commit";
    buffer->commit();

    ASSERT_TRUE(surface->presentedTexture());
    // The clear colour {1, 0, 0, 1} is stored as packBGRA(0, 0, 255, 255); (5, 3) is the last
    // pixel of the 6 by 4 drawable.
    EXPECT_EQ(surface->presentedTexture()->pixel(5, 3), Texture::packBGRA(0, 0, 255, 255));
    EXPECT_EQ(surface->presentationCount(), 1u);
    EXPECT_EQ(repaints, 1);
    auto next = surface->currentDrawable();
    EXPECT_NE(next, drawable);
    EXPECT_NE(next->texture(), surface->presentedTexture()) << "the next frame never draws into the shown one";
}

TEST_F(DeviceTest, CommittedBufferAcceptsNothingMore)
{
    auto buffer = queue->commandBuffer();
    buffer->commit();
    // Commit completes the buffer before it returns.
    EXPECT_EQ(buffer->status(), CommandBuffer::Status::Completed);
    EXPECT_FALSE(buffer->renderCommandEncoder(loadPass(texture(2, 2))));
    // A second commit must neither throw nor abort the test.
    buffer->commit();
}

} // namespace
} // namespace gputest
