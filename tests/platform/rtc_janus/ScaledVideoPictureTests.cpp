#include "platform/rtc/janus/ScaledVideoPicture.h"

#include <gtest/gtest.h>

using platform::RtcRenderMode;
using platform::ScaledVideoPicture;
using platform::VideoFrame;

namespace {

// A 4 × 2 frame whose pixels tell their place, with no alpha of their own.
std::shared_ptr<const VideoFrame> numberedFrame()
{
    auto frame = std::make_shared<VideoFrame>(VideoFrame { 4, 2, {} });
    for (std::uint32_t i = 0; i < 8; ++i)
        frame->pixels.push_back(i);
    return frame;
}

// The numbered frame fitted into a 4 × 4 view: a black bar above and below,
// the frame's rows in between, opaque.
std::vector<std::uint32_t> numberedFrameFittedIntoFourByFour()
{
    return { 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003,
        0xFF000004, 0xFF000005, 0xFF000006, 0xFF000007, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000 };
}

} // namespace

TEST(ScaledVideoPictureTest, LaysTheFrameIntoTheViewOpaque)
{
    ScaledVideoPicture picture;
    auto fitted = picture.pixels(numberedFrame(), RtcRenderMode::Fit, false, 4, 4);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(*fitted, numberedFrameFittedIntoFourByFour());
    auto mirrored = picture.pixels(numberedFrame(), RtcRenderMode::Hidden, true, 2, 1);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(*mirrored, (std::vector<std::uint32_t> { 0xFF000006, 0xFF000004 }));
    // Twice the frame's size: each frame pixel fills two by two view pixels.
    auto doubled = picture.pixels(numberedFrame(), RtcRenderMode::Hidden, false, 8, 4);
    ASSERT_TRUE(doubled);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ((*doubled)[static_cast<std::size_t>(y * 8 + x)], 0xFF000000u | static_cast<std::uint32_t>(y / 2 * 4 + x / 2))
                << x << "," << y;
    EXPECT_FALSE(picture.pixels(nullptr, RtcRenderMode::Fit, false, 4, 4));
}

TEST(ScaledVideoPictureTest, ScalesEachFrameOnceForTheSameLayout)
{
    ScaledVideoPicture picture;
    auto frame = numberedFrame();
    auto first = picture.pixels(frame, RtcRenderMode::Fit, false, 8, 4);
    EXPECT_EQ(picture.pixels(frame, RtcRenderMode::Fit, false, 8, 4), first);

    // A new frame, size, mode or mirroring lays it out afresh; what was
    // handed out before stays as it was.
    std::vector<std::uint32_t> before = *first;
    auto next = numberedFrame();
    for (auto again : { picture.pixels(next, RtcRenderMode::Fit, false, 8, 4),
             picture.pixels(next, RtcRenderMode::Fit, false, 8, 2),
             picture.pixels(next, RtcRenderMode::Hidden, false, 8, 2),
             picture.pixels(next, RtcRenderMode::Hidden, true, 8, 2) })
        EXPECT_NE(again, first);
    EXPECT_EQ(*first, before);
}

TEST(ScaledVideoPictureTest, ConvertsADecodedPictureAsItLaysItIn)
{
    // 4 × 2 luma, 2 × 1 of each chroma: the left half red, the right half blue.
    auto planes = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t> {
        81, 81, 41, 41, 81, 81, 41, 41, // luma
        90, 240, // Cb
        240, 110 }); // Cr
    auto frame = std::make_shared<VideoFrame>(VideoFrame { 4, 2, {} });
    frame->planes = platform::VideoPlanes { { planes->data(), planes->data() + 8, planes->data() + 10 }, { 4, 2, 2 }, planes };
    auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift : { 0, 8, 16, 24 })
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
                return false;
        return true;
    };
    constexpr std::uint32_t black = 0xFF000000, red = 0xFFFF0000, blue = 0xFF0000FF;

    ScaledVideoPicture picture;
    auto fitted = picture.pixels(frame, RtcRenderMode::Fit, false, 4, 4);
    ASSERT_TRUE(fitted);
    std::vector<std::uint32_t> expected { black, black, black, black, red, red, blue, blue, red, red, blue, blue, black,
        black, black, black };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(near((*fitted)[i], expected[i])) << "pixel " << i << ": " << std::hex << (*fitted)[i];
    auto mirrored = picture.pixels(frame, RtcRenderMode::Hidden, true, 2, 1);
    ASSERT_TRUE(mirrored);
    ASSERT_EQ(mirrored->size(), 2u);
    EXPECT_TRUE(near((*mirrored)[0], blue)) << std::hex << (*mirrored)[0];
    EXPECT_TRUE(near((*mirrored)[1], red)) << std::hex << (*mirrored)[1];
}

TEST(ScaledVideoPictureTest, PixelsLetGoAreLaidAnewWholly)
{
    // A white frame covering the view, let go, then a numbered one fitted
    // into the same size: the bars are black again, nothing of the white
    // is left.
    ScaledVideoPicture picture;
    auto white = std::make_shared<VideoFrame>(VideoFrame { 4, 2, std::vector<std::uint32_t>(8, 0xFFFFFFFF) });
    EXPECT_EQ(*picture.pixels(white, RtcRenderMode::Hidden, false, 4, 4), std::vector<std::uint32_t>(16, 0xFFFFFFFF));
    auto fitted = picture.pixels(numberedFrame(), RtcRenderMode::Fit, false, 4, 4);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(*fitted, numberedFrameFittedIntoFourByFour());
}
