/*
 * Tests for KPTexture. Its size in points is the texture's pixel size divided by the backing scale
 * in force at construction, and it keeps that size until setSize overrides it. Equality and
 * hashing look only at the id, and zeroFill clears every byte of a texture.
 */
#include "tests/whiteboard/EngineTestSupport.h"

namespace enginetest {
namespace {

class KPTextureTest : public testsupport::ProcessFixture {
protected:
    std::shared_ptr<platform::gpu::Texture> texture(std::size_t w, std::size_t h)
    {
        return systemDevice()->newTexture(
            platform::gpu::TextureDescriptor::texture2D(platform::gpu::PixelFormat::BGRA8Unorm, w, h, false));
    }
};

TEST_F(KPTextureTest, SizeIsInPointsOfTheMainScreenUnlessSet)
{
    // At scale 2 a 200 by 100 pixel texture measures 100 by 50 points. The later switch to scale 1
    // shows the size is not recomputed.
    setBackingScale(2);
    KPTexture registered("a", texture(200, 100));
    EXPECT_EQ(registered.size(), (platform::Size { 100, 50 }));
    setBackingScale(1);
    EXPECT_EQ(registered.size(), (platform::Size { 100, 50 })) << "computed once";
    registered.setSize({ 7, 8 });
    EXPECT_EQ(registered.size(), (platform::Size { 7, 8 }));
}

TEST_F(KPTextureTest, EqualAndHashedByIdAlone)
{
    KPTexture one("same", texture(2, 2));
    KPTexture other("same", texture(5, 5));
    EXPECT_EQ(one, other);
    EXPECT_EQ(std::hash<KPTexture>()(one), std::hash<KPTexture>()(other));
    EXPECT_FALSE(one == KPTexture("different", one.texture()));
}

TEST_F(KPTextureTest, ZeroFillWipesEveryByte)
{
    auto made = texture(3, 2);
    // The six 32-bit pixels of a 3 by 2 texture span 24 bytes.
    std::fill(made->pixels(), made->pixels() + 6, 0x12345678u);
    zeroFill(*made);
    EXPECT_EQ(bytesOf(*made), std::vector<std::uint8_t>(24, 0));
}

} // namespace
} // namespace enginetest
