#include "platform/rtc/webrtc/VideoFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::VideoPlanes;

// Decoded pictures carry studio-range BT.601 samples: luma 16 is black and
// 235 white, and what lies beyond (codecs do overshoot) is held to the range.
TEST(VideoPlanes, ConvertsStudioRangeSamplesToFullRangeColours)
{
    struct Case {
        int luma, cb, cr;
        std::uint32_t colour;
    };
    for (auto c : { Case { 16, 128, 128, 0xFF000000 }, Case { 235, 128, 128, 0xFFFFFFFF },
             Case { 126, 128, 128, 0xFF808080 }, Case { 81, 90, 240, 0xFFFF0000 }, Case { 145, 54, 34, 0xFF00FF00 },
             Case { 41, 240, 110, 0xFF0000FF }, Case { 0, 128, 128, 0xFF000000 }, Case { 255, 128, 128, 0xFFFFFFFF },
             Case { 255, 255, 255, 0xFFFF7DFF }, Case { 0, 0, 0, 0xFF008800 } }) {
        std::uint32_t got = VideoPlanes::argbOf(c.luma, c.cb, c.cr);
        for (int shift : { 0, 8, 16, 24 })
            EXPECT_LE(std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((c.colour >> shift) & 0xFF)), 2)
                << c.luma << "," << c.cb << "," << c.cr << " gave " << std::hex << got;
    }
}
