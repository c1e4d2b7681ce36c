#include "tests/support/x11/PixelRectPrinter.h"

#include "platform/ui/x11/ScreenLayout.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::x11::PixelRect;
using platform::x11::ScreenLayout;

namespace {

std::vector<Rect> frames(const ScreenLayout& layout)
{
    std::vector<Rect> out;
    for (auto& screen : layout.screens())
        out.push_back(screen->frame());
    return out;
}

TEST(ScreenLayoutTest, PrimaryMonitorComesFirstAndHoldsTheOrigin)
{
    struct Case {
        const char* name;
        std::vector<ScreenLayout::Monitor> monitors;
        std::vector<Rect> expected;
    };
    const Case cases[] = {
        { "one monitor", { { { 0, 0, 1920, 1080 }, true } }, { { 0, 0, 1920, 1080 } } },
        // A taller monitor on the left, the primary on the right aligned at the top.
        { "primary second",
            { { { 0, 0, 1280, 1440 }, false }, { { 1280, 0, 1920, 1080 }, true } },
            { { 0, 0, 1920, 1080 }, { -1280, -360, 1280, 1440 } } },
        // No primary named: the first is the first screen.
        { "no primary", { { { 0, 0, 800, 600 }, false }, { { 0, 600, 800, 600 }, false } },
            { { 0, 0, 800, 600 }, { 0, -600, 800, 600 } } },
        // Nothing usable: the root window is one screen.
        { "empty", { { { 0, 0, 0, 0 }, true } }, { { 0, 0, 1024, 768 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(frames(ScreenLayout(c.monitors, { 0, 0, 1024, 768 })), c.expected) << c.name;
}

TEST(ScreenLayoutTest, RootPixelsAndScreenCoordinatesConvertBothWays)
{
    ScreenLayout layout({ { { 0, 0, 1280, 1440 }, false }, { { 1280, 0, 1920, 1080 }, true } }, { 0, 0, 3200, 1440 });
    // The primary's bottom-left pixel row is y 1079 on the root.
    EXPECT_EQ(layout.screenPoint(1280, 1080), (Point { 0, 0 }));
    EXPECT_EQ(layout.pixelCentre(1280, 1079), (Point { 0.5, 0.5 }));
    EXPECT_EQ(layout.rootPoint({ 0.5, 0.5 }), (Point { 1280.5, 1079.5 }));
    // A window's frame and the root pixels it covers.
    EXPECT_EQ(layout.rootRect({ 100, 100, 400, 322 }), (PixelRect { 1380, 658, 400, 322 }));
    EXPECT_EQ(layout.screenRect({ 1380, 658, 400, 322 }), (Rect { 100, 100, 400, 322 }));
    // Fractional edges round to the nearest pixel, keeping both edges.
    EXPECT_EQ(layout.rootRect({ 10.4, 10.6, 99.2, 50 }), (PixelRect { 1290, 1019, 100, 50 }));
}

} // namespace
