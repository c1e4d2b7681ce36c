/*
 * Checks VideoPlanes::argbOf, which turns one luma and two chroma samples into a packed ARGB
 * colour. The cases cover BT.601 and BT.709 in limited range and BT.601 in full range, and each
 * channel of the result is compared against the expected colour.
 */
#include "platform/rtc/webrtc/VideoFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::VideoPlanes;
using platform::YuvColours;

// Decoded samples to colours, in each standard and range a stream may
// declare: the primaries and the grey ends come out right, and what lies
// beyond the range (codecs do overshoot) is held to it.
TEST(VideoPlanes, ConvertsSamplesToFullRangeColoursOfTheirStandard)
{
    // The first flag picks 709 over 601 and the second full over limited range, as the three
    // constants are used below.
    constexpr auto bt601 = YuvColours::of(false, false);
    constexpr auto bt709 = YuvColours::of(true, false);
    constexpr auto bt601Full = YuvColours::of(false, true);
    struct Case {
        const char* name;
        YuvColours colours;
        int luma, cb, cr;
        std::uint32_t colour;
    };
    // In limited range, luma 16 gives black and 235 gives white. The out-of-range cases check that
    // 0 and 255 clamp to those ends, and the all-lowest and all-highest cases show that each
    // channel is clamped on its own.
    for (auto c : { Case { "601 black", bt601, 16, 128, 128, 0xFF000000 },
             Case { "601 white", bt601, 235, 128, 128, 0xFFFFFFFF },
             Case { "601 grey", bt601, 126, 128, 128, 0xFF808080 },
             Case { "601 red", bt601, 81, 90, 240, 0xFFFF0000 },
             Case { "601 green", bt601, 145, 54, 34, 0xFF00FF00 },
             Case { "601 blue", bt601, 41, 240, 110, 0xFF0000FF },
             Case { "601 below black", bt601, 0, 128, 128, 0xFF000000 },
             Case { "601 above white", bt601, 255, 128, 128, 0xFFFFFFFF },
             Case { "601 every sample highest", bt601, 255, 255, 255, 0xFFFF7DFF },
             Case { "601 every sample lowest", bt601, 0, 0, 0, 0xFF008800 },
             Case { "709 red", bt709, 63, 102, 240, 0xFFFF0000 },
             Case { "709 green", bt709, 173, 42, 26, 0xFF00FF00 },
             Case { "709 blue", bt709, 32, 240, 118, 0xFF0000FF },
             Case { "601 full-range white", bt601Full, 255, 128, 128, 0xFFFFFFFF },
             Case { "601 full-range red", bt601Full, 76, 85, 255, 0xFFFF0000 } }) {
        std::uint32_t got = VideoPlanes::argbOf(c.colours, c.luma, c.cb, c.cr);
        // Shifts 0, 8, 16 and 24 compare blue, green, red and alpha separately, each allowed to be
        // up to 3 off for rounding.
        for (int shift : { 0, 8, 16, 24 })
            EXPECT_LE(std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((c.colour >> shift) & 0xFF)), 3)
                << c.name << " gave " << std::hex << got;
    }
}
