/*
 * Checks that FrameTimeStamp::draw marks a millisecond value into a frame's pixels that read
 * returns exactly, across four sizes and values up to 2^40 − 1. It also checks that read yields
 * nothing for an unmarked, too small, empty or altered frame.
 */
#include "platform/rtc/webrtc/FrameTimeStamp.h"

#include <gtest/gtest.h>

using platform::FrameTimeStamp;
using platform::VideoFrame;

namespace {

// An opaque mid-grey frame with no mark, holding width × height pixels in row order.
VideoFrame greyFrame(int width, int height)
{
    VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(static_cast<std::size_t>(width) * height, 0xFF808080);
    return frame;
}

} // namespace

TEST(FrameTimeStamp, ReadsBackWhatWasDrawnAtEverySize)
{
    for (auto [width, height] : { std::pair { 640, 360 }, { 320, 180 }, { 192, 16 }, { 1280, 720 } }) {
        for (std::int64_t millis : { std::int64_t { 0 }, std::int64_t { 1 }, std::int64_t { 987654321 }, (std::int64_t { 1 } << 40) - 1 }) {
            auto frame = greyFrame(width, height);
            FrameTimeStamp::draw(frame, millis);
            EXPECT_EQ(FrameTimeStamp::read(frame), millis) << width << "x" << height;
        }
    }
}

TEST(FrameTimeStamp, PictureWithoutStampOrTooSmallReadsNothing)
{
    EXPECT_FALSE(FrameTimeStamp::read(greyFrame(640, 360)));
    auto black = greyFrame(640, 360);
    black.pixels.assign(black.pixels.size(), 0xFF000000);
    EXPECT_FALSE(FrameTimeStamp::read(black));

    auto tiny = greyFrame(100, 100);
    FrameTimeStamp::draw(tiny, 42);
    // Drawing into a 100 × 100 frame leaves every pixel as it was.
    EXPECT_EQ(tiny.pixels, greyFrame(100, 100).pixels);
    EXPECT_FALSE(FrameTimeStamp::read(tiny));
    EXPECT_FALSE(FrameTimeStamp::read(VideoFrame {}));
}

TEST(FrameTimeStamp, OneFlippedBlockFailsTheCheck)
{
    auto frame = greyFrame(480, 270);
    FrameTimeStamp::draw(frame, 123456789);
    // For width 480 a block is 480 / 24 = 20 pixels, so the loops invert the colour bits of rows
    // 0–19, columns 60–79, and keep the alpha.
    int block = 480 / 24;
    for (int y = 0; y < block; ++y)
        for (int x = 3 * block; x < 4 * block; ++x)
            frame.pixels[static_cast<std::size_t>(y) * 480 + x] ^= 0x00FFFFFF;
    // Read must refuse the altered mark instead of returning some other value.
    EXPECT_FALSE(FrameTimeStamp::read(frame));
}
