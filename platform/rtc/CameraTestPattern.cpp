/*
 * Computes each pixel of the synthetic picture from the user id: a black middle band with the id
 * in scaled digits, and elsewhere either tinted colour bars or, for a shared screen, a desktop
 * with one window. render passes framePixel to RtcVideoLayout, which lays the frame into the view.
 */
#include "platform/rtc/CameraTestPattern.h"

#include "platform/rtc/RtcVideoLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace platform {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// Digits 0-9 in a 3 by 5 grid, one row per three bits, top row first.
constexpr std::array<std::array<std::uint8_t, 5>, 10> kDigits { {
    { 0b111, 0b101, 0b101, 0b101, 0b111 },
    { 0b010, 0b110, 0b010, 0b010, 0b111 },
    { 0b111, 0b001, 0b111, 0b100, 0b111 },
    { 0b111, 0b001, 0b111, 0b001, 0b111 },
    { 0b101, 0b101, 0b111, 0b001, 0b001 },
    { 0b111, 0b100, 0b111, 0b001, 0b111 },
    { 0b111, 0b100, 0b111, 0b101, 0b111 },
    { 0b111, 0b001, 0b010, 0b010, 0b010 },
    { 0b111, 0b101, 0b111, 0b101, 0b111 },
    { 0b111, 0b101, 0b111, 0b001, 0b111 },
} };

// Seven bars in the classic order, each channel mixed with the user's tint.
constexpr std::array<std::uint32_t, 7> kBars { 0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0 };

std::uint32_t tinted(std::uint32_t bar, std::uint64_t uid)
{
    // The id is scrambled by the multiplier and masked so that each channel adds at most 0x3F;
    // each channel's sum is capped at 255, and alpha is opaque.
    std::uint32_t tint = static_cast<std::uint32_t>((uid * 2654435761u) & 0x3F3F3F);
    std::uint32_t r = std::min<std::uint32_t>(((bar >> 16) & 0xFF) + ((tint >> 16) & 0xFF), 255);
    std::uint32_t g = std::min<std::uint32_t>(((bar >> 8) & 0xFF) + ((tint >> 8) & 0xFF), 255);
    std::uint32_t b = std::min<std::uint32_t>((bar & 0xFF) + (tint & 0xFF), 255);
    return 0xFF000000 | (r << 16) | (g << 8) | b;
}

std::uint32_t screenPixel(int width, int height, int x, int y)
{
    constexpr std::uint32_t kDesktop = 0xFFD8DCE0;
    constexpr std::uint32_t kWindow = 0xFFFAFAFA;
    constexpr std::uint32_t kTitleBar = 0xFF3A6EA5;
    bool inWindow = x >= width * 3 / 20 && x < width * 17 / 20 && y >= height / 5 && y < height * 4 / 5;
    if (!inWindow)
        return kDesktop;
    // For 640 by 480 the window covers x 96 to 543 and y 96 to 383, and its top 30 rows
    // (height/16, at least 1) are the title bar.
    return y < height / 5 + std::max(1, height / 16) ? kTitleBar : kWindow;
}

} // namespace

std::uint32_t CameraTestPattern::framePixel(
    std::uint64_t uid, Size frame, int x, int y, RtcVideoSource source, int testSource)
{
    int width = std::max(1, static_cast<int>(frame.width));
    int height = std::max(1, static_cast<int>(frame.height));
    std::string digits = std::to_string(uid);

    // The id sits in a black band across the middle, each digit cell 4 by 5
    // units (3 lit, 1 gap), sized so the whole id spans at most 80% of the width.
    int units = static_cast<int>(digits.size()) * 4 - 1;
    // For uid 12345 in 640 by 480: 19 units, scale min(512/19, 160/5) = 26, text 494 wide from x
    // 73, digits from y 175, band from y 149 to 330.
    int scale = std::max(1, std::min(width * 4 / 5 / units, height / 3 / 5));
    int textWidth = units * scale;
    int left = (width - textWidth) / 2;
    int top = (height - 5 * scale) / 2;
    int bandTop = top - scale;
    int bandBottom = top + 6 * scale;
    if (y >= bandTop && y < bandBottom) {
        int column = (x - left) / scale;
        int row = (y - top) / scale;
        // Division truncates toward zero, so without the bound tests a pixel just left of or above
        // the text would get column or row 0; row 5 is the band's lower margin and column%4 == 3
        // the gap between digits.
        if (x >= left && x < left + textWidth && y >= top && row < 5 && column % 4 != 3) {
            int digit = digits[column / 4] - '0';
            bool lit = (kDigits[digit][row] >> (2 - column % 4)) & 1;
            return lit ? kWhite : kBlack;
        }
        return kBlack;
    }
    // Seven equal bars across the width: x 100 of 640 gives 700/640 = bar 1.
    int bar = std::clamp(x * 7 / width, 0, 6);
    if (source == RtcVideoSource::Screen)
        return screenPixel(width, height, x, y);
    if (testSource == 2)
        bar = 6 - bar;
    return tinted(kBars[bar], uid);
}

std::vector<std::uint32_t> CameraTestPattern::render(const RtcVideoPicture& picture, int width, int height)
{
    // A picture of unknown size is drawn as 640 by 480; the default test source keeps the bars in
    // their usual order.
    Size frame = picture.frameSize.isEmpty() ? Size { 640, 480 } : picture.frameSize;
    return RtcVideoLayout::render(frame, picture.renderMode, picture.mirrored, width, height,
        [&](int x, int y) { return framePixel(picture.uid, frame, x, y, picture.source); });
}

} // namespace platform
