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

} // namespace

TEST(ScaledVideoPictureTest, LaysTheFrameIntoTheViewOpaque)
{
    ScaledVideoPicture picture;
    auto fitted = picture.pixels(numberedFrame(), RtcRenderMode::Fit, false, 4, 4);
    ASSERT_TRUE(fitted);
    // Fitted: a black bar above and below, the frame's rows in between.
    std::vector<std::uint32_t> expected { 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000001,
        0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006, 0xFF000007, 0xFF000000, 0xFF000000, 0xFF000000,
        0xFF000000 };
    EXPECT_EQ(*fitted, expected);
    auto mirrored = picture.pixels(numberedFrame(), RtcRenderMode::Hidden, true, 2, 1);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(*mirrored, (std::vector<std::uint32_t> { 0xFF000006, 0xFF000004 }));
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
