// The teacher's share strip under a window manager, moved with Alt and the
// mouse or moved and resized by another program: the green frame and the
// participant column stay where the share laid them out, the students get
// exactly the frame's inside and nothing of the strip, and the question
// before the share stops opens on the screen.
#include "tests/onscreen/ClassroomOnScreenFixture.h"

#include "platform/ui/Window.h"
#include "rooms/classroom/CRShareListWindow.h"
#include "rooms/common/ShareStrip.h"
#include "shell/widgets/ZRBaseButton.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>

using platform::x11::PixelRect;
using testsupport::RoomKind;

namespace {

bool overlaps(const PixelRect& one, const PixelRect& other)
{
    return one.x < other.x + other.width && other.x < one.x + one.width && one.y < other.y + other.height
        && other.y < one.y + one.height;
}

bool holds(const PixelRect& outer, const PixelRect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width
        && inner.y + inner.height <= outer.y + outer.height;
}

class ShareStripOnScreenTest : public ClassroomOnScreenFixture {
protected:
    XId stripId() { return xid(*room->window()); }
    std::shared_ptr<CRShareListWindow> column() const { return controller()->existingListWindow(); }

    void startShare()
    {
        join(RoomKind::Classroom, "732001");
        auto host = room->window();
        clickView(*bar()->shareScreenBtn());
        ASSERT_TRUE(run([&] { return host->attachedSheet() && isViewable(xid(*host->attachedSheet())); }))
            << "no question before the share";
        clickView(*sheetButton(*host, platform::ModalResponse::FirstButton));
        ASSERT_TRUE(run([&] { return overlay() && overlay()->isVisible() && isViewable(xid(*overlay())); }, 60))
            << "the share never started";
        ASSERT_TRUE(run([&] {
            PixelRect shown = rootGeometry(stripId());
            return shown.width == ShareStrip::StripSize.width && shown.height == ShareStrip::StripSize.height
                && column() && isViewable(xid(*column()));
        },
            15))
            << "the strip never showed";
        settleLesson();
    }

    // Drags the strip by (dx, dy) root pixels with Alt held, grabbed at its
    // middle, in steps as a hand moves: the manager moves the window.
    void altDrag(int dx, int dy)
    {
        Display* display = observer();
        const PixelRect strip = rootGeometry(stripId());
        const int x = strip.x + strip.width / 2;
        const int y = strip.y + strip.height / 2;
        const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
        XTestFakeKeyEvent(display, alt, True, CurrentTime);
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        constexpr int kSteps = 10;
        for (int step = 1; step <= kSteps; ++step) {
            XTestFakeMotionEvent(display, DefaultScreen(display), x + dx * step / kSteps, y + dy * step / kSteps, CurrentTime);
            XSync(display, False);
            run([] { return false; }, 0.05);
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XTestFakeKeyEvent(display, alt, False, CurrentTime);
        XSync(display, False);
    }

    // Asks for a place and size of the strip from another connection, as a
    // tool such as xdotool does.
    void configureFromAnotherProgram(const PixelRect& wanted)
    {
        XMoveResizeWindow(observer(), stripId(), wanted.x, wanted.y, static_cast<unsigned>(wanted.width),
            static_cast<unsigned>(wanted.height));
        XSync(observer(), False);
    }

    // Whether the server shows the strip at its own size, where the layer
    // has it, and clear of the frame.
    bool stripSettledClear(const PixelRect& frameShown)
    {
        const PixelRect strip = rootGeometry(stripId());
        auto frame = room->window()->frame();
        PixelRect layerPlace { static_cast<int>(frame.x()), x11test::XvfbServer::kHeight - static_cast<int>(frame.maxY()),
            static_cast<int>(frame.width()), static_cast<int>(frame.height()) };
        return strip == layerPlace && strip.width == ShareStrip::StripSize.width
            && strip.height == ShareStrip::StripSize.height && !overlaps(strip, frameShown);
    }
};

TEST_F(ShareStripOnScreenTest, TheFrameAndColumnStayAndTheStudentsGetTheFramesInsideWhateverMovesTheStrip)
{
    startShare();
    if (HasFatalFailure())
        return;
    const platform::Rect frameBefore = overlay()->frame();
    const platform::Rect columnBefore = column()->frame();
    const PixelRect frameShown = rootGeometry(xid(*overlay()));
    const PixelRect columnShown = rootGeometry(xid(*column()));
    const PixelRect stripAtStart = rootGeometry(stripId());

    // Each disturbance, and where the strip's left edge stands after it: a
    // place over the frame gives way to the nearest one below it.
    struct Case {
        const char* what;
        std::function<void()> disturb;
        int stripX;
    };
    const Case cases[] = {
        { "dragged 100 px up with Alt", [&] { altDrag(0, -100); }, 0 },
        { "dragged 300 px right along the screen's bottom with Alt", [&] { altDrag(300, 0); }, 300 },
        { "dragged up and left onto the frame with Alt", [&] { altDrag(-200, -400); }, 100 },
        { "resized to 1200 x 400 by another program",
            [&] {
                const PixelRect strip = rootGeometry(stripId());
                configureFromAnotherProgram({ strip.x, strip.y, 1200, 400 });
            },
            100 },
        { "moved into the frame and resized by another program",
            [&] { configureFromAnotherProgram({ 200, 300, 1200, 400 }); }, 200 },
    };
    for (const auto& [what, disturb, stripX] : cases) {
        SCOPED_TRACE(what);
        disturb();
        // The manager and the program answer in their own time.
        run([&] { return stripSettledClear(frameShown) && rootGeometry(xid(*overlay())) == frameShown
                && rootGeometry(xid(*column())) == columnShown; },
            10);
        settleLesson();

        EXPECT_EQ(overlay()->frame(), frameBefore) << "the frame moved";
        EXPECT_EQ(rootGeometry(xid(*overlay())), frameShown) << "the frame moved on the screen";
        EXPECT_EQ(column()->frame(), columnBefore) << "the column moved";
        EXPECT_EQ(rootGeometry(xid(*column())), columnShown) << "the column moved on the screen";
        const PixelRect strip = rootGeometry(stripId());
        EXPECT_EQ(strip, (PixelRect { stripX, stripAtStart.y, stripAtStart.width, stripAtStart.height }));
        EXPECT_FALSE(overlaps(strip, frameShown))
            << "the strip stands in the shared frame at " << strip.x << "," << strip.y << " (it started at "
            << stripAtStart.x << "," << stripAtStart.y << ")";
        EXPECT_TRUE(stripSettledClear(frameShown)) << "the strip is not where the window layer has it";

        // What the students get is what lies inside the frame the teacher sees.
        expectCaptureIsTheInsideOf(overlay()->frame(), ZRShareScreenWindow::kFrameWidth);

        // The question before the share stops opens whole on the screen.
        clickView(*bar()->finishClassBtn());
        ASSERT_TRUE(run([&] { return overlay()->attachedSheet() && isViewable(xid(*overlay()->attachedSheet())); }))
            << "no question before the share stops";
        const PixelRect question = rootGeometry(xid(*overlay()->attachedSheet()));
        EXPECT_TRUE(holds(workArea(), question))
            << "the question stands at " << question.x << "," << question.y << " " << question.width << "x"
            << question.height;
        tapKeysym(XK_Escape);
        ASSERT_TRUE(run([&] { return !overlay()->attachedSheet(); }, 5)) << "Esc did not answer the question";
        ASSERT_TRUE(overlay()->isVisible()) << "the share ended";
    }
}

} // namespace
