/*
 * Places two small windows of fixed colours just inside a frame's border on the X screen, then
 * checks a captured picture for them: each colour's bounding box must lie, within a slack, at its
 * own corner of the picture. The constructor converts the frame from screen coordinates, where y
 * grows upward, to X's top-down pixels, and waits until both windows are viewable; the destructor
 * destroys them. readPpm loads a binary PPM into the pixel layout the check reads.
 */
#include "tests/onscreen/FrameCornerPatterns.h"

#include "tests/support/x11/X11Fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/x11/XlibWithoutClashes.h"

namespace {

// Colours as 0xRRGGBB, compared on the low 24 bits only, so the alpha byte that readPpm sets plays
// no part.
constexpr std::uint32_t kTopLeftColour = 0x20C040;
constexpr std::uint32_t kBottomRightColour = 0xC02080;

// Every one of the three channels must differ by at most tolerance; e.g. 0x22BE43 is near 0x20C040
// at tolerance 3 (differences 2, 2 and 3).
bool near(std::uint32_t pixel, std::uint32_t colour, int tolerance)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Half-open: right and bottom are one past the last pixel, so right - left is the width.
struct Box {
    int left { 0 };
    int top { 0 };
    int right { 0 };
    int bottom { 0 };
};

// Where pixels of one colour lie: their bounding box.
std::optional<Box> boxOf(const platform::VideoFrame& picture, std::uint32_t colour, int tolerance)
{
    // Stays empty when no pixel matches, which misplacedIn reports as a missing block.
    std::optional<Box> box;
    // Every pixel is scanned, so one stray matching pixel anywhere widens the box and shows up as
    // a misplaced edge.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (!near(picture.pixel(x, y), colour, tolerance))
                continue;
            // The first match seeds a one-pixel box; the min and max below then leave it
            // unchanged.
            if (!box)
                box = Box { x, y, x + 1, y + 1 };
            box->left = std::min(box->left, x);
            box->top = std::min(box->top, y);
            box->right = std::max(box->right, x + 1);
            box->bottom = std::max(box->bottom, y + 1);
        }
    return box;
}

} // namespace

FrameCornerPatterns::FrameCornerPatterns(X11Fixture& screen, platform::Rect frame, double border)
    : m_screen(screen)
{
    Display* display = screen.observer();
    const int height = x11test::XvfbServer::kHeight;
    const int left = static_cast<int>(frame.x() + border);
    // X counts rows from the top, so the frame's upper inside edge maxY - border becomes top =
    // kHeight - (maxY - border); e.g. maxY 400 and border 2 give kHeight - 398, and y 100 gives
    // bottom = kHeight - 102.
    const int top = height - static_cast<int>(frame.maxY() - border);
    const int right = static_cast<int>(frame.maxX() - border);
    const int bottom = height - static_cast<int>(frame.y() + border);
    m_insideWidth = right - left;
    m_insideHeight = bottom - top;
    // The top-left block starts at the inside corner; the bottom-right one is offset by its own
    // size so that its far edges meet right and bottom.
    for (auto [x, y, colour] : { std::tuple { left, top, kTopLeftColour },
             std::tuple { right - kWidth, bottom - kHeight, kBottomRightColour } }) {
        XSetWindowAttributes attributes {};
        // override_redirect keeps the window manager from framing or moving the blocks, so they
        // stay exactly where they were placed.
        attributes.override_redirect = xlib::True;
        attributes.background_pixel = colour;
        ::Window window = XCreateWindow(display, screen.rootWindow(), x, y, kWidth, kHeight, 0, CopyFromParent,
            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, window);
        m_windows.push_back(window);
    }
    // Flushes the create and map requests before waiting, so the viewability checks can see them.
    XSync(display, xlib::False);
    screen.waitFor([&] {
        return std::all_of(m_windows.begin(), m_windows.end(), [&](auto window) { return m_screen.isViewable(window); });
    });
}

FrameCornerPatterns::~FrameCornerPatterns()
{
    for (auto window : m_windows)
        XDestroyWindow(m_screen.observer(), window);
    XSync(m_screen.observer(), xlib::False);
}

std::string FrameCornerPatterns::misplacedIn(const platform::VideoFrame& picture, int slack, int tolerance) const
{
    std::ostringstream misses;
    const Box topLeft { 0, 0, kWidth, kHeight };
    // Expected places are in picture pixels: the picture stands for the frame's inside, so the
    // blocks belong at its corners whatever its size.
    const Box bottomRight { picture.width - kWidth, picture.height - kHeight, picture.width, picture.height };
    for (auto [colour, expected, corner] : { std::tuple { kTopLeftColour, topLeft, "top-left" },
             std::tuple { kBottomRightColour, bottomRight, "bottom-right" } }) {
        auto found = boxOf(picture, colour, tolerance);
        if (!found) {
            misses << "the " << corner << " block is missing; ";
            continue;
        }
        const int edges[][2] { { found->left, expected.left }, { found->top, expected.top },
            { found->right, expected.right }, { found->bottom, expected.bottom } };
        // Any one of the four edges off by more than slack reports the block; e.g. found left 3
        // against expected 0 at slack 2 is a miss.
        if (std::any_of(std::begin(edges), std::end(edges), [&](const int* e) { return std::abs(e[0] - e[1]) > slack; }))
            misses << "the " << corner << " block is at " << found->left << "," << found->top << " to " << found->right
                   << "," << found->bottom << " instead of " << expected.left << "," << expected.top << " to "
                   << expected.right << "," << expected.bottom << "; ";
    }
    // Misses of both blocks are joined, each ending in "; "; an empty string means both are in
    // place.
    return misses.str();
}

std::optional<platform::VideoFrame> readPpm(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    // Only 8-bit P6 files with each side between 1 and 8192 are accepted, which bounds the
    // allocation below.
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255 || width <= 0 || height <= 0
        || width > 8192 || height > 8192)
        return std::nullopt;
    // Skips the single whitespace byte that separates the header's maximum from the pixel data.
    in.get();
    platform::VideoFrame frame { width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height) };
    for (auto& pixel : frame.pixels) {
        unsigned char rgb[3] {};
        // A short file yields no picture rather than a partial one.
        if (!in.read(reinterpret_cast<char*>(rgb), 3))
            return std::nullopt;
        // Packs each pixel as 0xFFRRGGBB, the channel order that the colour constants and near
        // use.
        pixel = 0xFF000000u | (static_cast<std::uint32_t>(rgb[0]) << 16) | (static_cast<std::uint32_t>(rgb[1]) << 8) | rgb[2];
    }
    return frame;
}
