#include "platform/rtc/webrtc/FrameTimeStamp.h"

#include <time.h>

namespace platform {

namespace {

// Two rows of 24 square blocks across the top of the picture: 40 bits of
// time and an 8-bit check. Blocks are at least 8 pixels on a side, so
// compression and scaling blur only their edges, and the reader looks at
// each block's middle.
constexpr int kColumns = 24;
constexpr int kRows = 2;
constexpr int kDataBits = 40;
constexpr int kMinimumBlock = 8;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

std::uint8_t checkByte(std::uint64_t value)
{
    std::uint8_t check = 0x5A;
    for (int i = 0; i < 5; ++i)
        check = static_cast<std::uint8_t>(((check << 1) | (check >> 7)) ^ ((value >> (8 * i)) & 0xFF));
    return check;
}

int blockSize(const VideoFrame& frame) { return frame.width / kColumns; }

bool fits(const VideoFrame& frame)
{
    int block = blockSize(frame);
    return block >= kMinimumBlock && frame.height >= block * kRows && frame.isComplete();
}

int luma(std::uint32_t pixel)
{
    int r = (pixel >> 16) & 0xFF;
    int g = (pixel >> 8) & 0xFF;
    int b = pixel & 0xFF;
    return (r * 77 + g * 150 + b * 29) >> 8;
}

} // namespace

std::int64_t FrameTimeStamp::nowMillis()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void FrameTimeStamp::draw(VideoFrame& frame, std::int64_t millis)
{
    if (!fits(frame) || frame.planes)
        return;
    std::uint64_t value = static_cast<std::uint64_t>(millis) & ((std::uint64_t { 1 } << kDataBits) - 1);
    std::uint64_t bits = value | (std::uint64_t { checkByte(value) } << kDataBits);
    int block = blockSize(frame);
    for (int y = 0; y < block * kRows; ++y) {
        int row = y / block;
        std::uint32_t* line = frame.pixels.data() + static_cast<std::size_t>(y) * frame.width;
        for (int x = 0; x < block * kColumns; ++x) {
            int bit = row * kColumns + x / block;
            line[x] = (bits >> bit) & 1 ? kWhite : kBlack;
        }
    }
}

std::optional<std::int64_t> FrameTimeStamp::read(const VideoFrame& frame)
{
    if (!fits(frame))
        return std::nullopt;
    int block = blockSize(frame);
    std::uint64_t bits = 0;
    for (int bit = 0; bit < kColumns * kRows; ++bit) {
        int x0 = (bit % kColumns) * block + block / 4;
        int y0 = (bit / kColumns) * block + block / 4;
        // The mean over the block's middle half decides, not one pixel.
        int sum = 0;
        int count = 0;
        for (int y = y0; y < y0 + block / 2; ++y) {
            for (int x = x0; x < x0 + block / 2; ++x) {
                sum += luma(frame.pixel(x, y));
                ++count;
            }
        }
        if (sum / count >= 128)
            bits |= std::uint64_t { 1 } << bit;
    }
    std::uint64_t value = bits & ((std::uint64_t { 1 } << kDataBits) - 1);
    if (((bits >> kDataBits) & 0xFF) != checkByte(value))
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

} // namespace platform
