#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/rtc/webrtc/VideoFrame.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class X11Fixture;

// Two blocks of known colours that no window manager moves, at the inside
// top-left and bottom-right corners of a frame drawn on the screen: a
// picture of what lies inside the frame shows each at its own corner.
class FrameCornerPatterns {
public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 16;

    // `frame` in screen coordinates, its border `border` points wide.
    FrameCornerPatterns(X11Fixture& screen, platform::Rect frame, double border);
    ~FrameCornerPatterns();
    FrameCornerPatterns(const FrameCornerPatterns&) = delete;
    FrameCornerPatterns& operator=(const FrameCornerPatterns&) = delete;

    // The inside of the frame, in pixels.
    int insideWidth() const { return m_insideWidth; }
    int insideHeight() const { return m_insideHeight; }

    // How `picture` misses the blocks: where each was found against its
    // corner. Empty when every edge of both lies within `slack` pixels of
    // its place; a colour counts within `tolerance` on each channel, for
    // what a video codec changes.
    std::string misplacedIn(const platform::VideoFrame& picture, int slack, int tolerance) const;

private:
    X11Fixture& m_screen;
    std::vector<unsigned long> m_windows;
    int m_insideWidth { 0 };
    int m_insideHeight { 0 };
};

// A binary PPM (P6) as a picture; none when the file is not one.
std::optional<platform::VideoFrame> readPpm(const std::filesystem::path& path);
