// The sharer's strip under a window manager, in the classroom and the
// one-to-one room, moved with Alt and the mouse or moved and resized by
// another program: the green frame and what stands beside it (the participant column, the tiles)
// stay where the share laid them out, the others get exactly the frame's
// inside and nothing of the strip, and the question before the share stops
// opens on the screen.
#include "tests/onscreen/OnScreenLessonFixture.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/ShareStrip.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/support/lesson/ShareControl.h"

#include <gtest/gtest.h>

#include "tests/support/x11/XlibWithoutClashes.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using platform::x11::PixelRect;
using testsupport::RoomKind;
using testsupport::ScriptedLessonParticipant;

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

// A room whose sharer's strip is put to the test: the lesson code it is
// joined with, and another participant whose tile stands beside the frame
// (none where the room shows a column instead).
struct StripRoom {
    const char* name;
    RoomKind kind;
    const char* code;
    const char* other;
};

void PrintTo(const StripRoom& room, std::ostream* out) { *out << room.name; }

class ShareStripOnScreenTest : public OnScreenLessonFixture, public ::testing::WithParamInterface<StripRoom> {
protected:
    void SetUp() override
    {
        OnScreenLessonFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startLessonService();
    }
    void TearDown() override
    {
        m_other.reset();
        OnScreenLessonFixture::TearDown();
    }

    XId stripId() { return xid(*room->window()); }
    const std::shared_ptr<ZRShareScreenWindow>& overlay() const { return m_overlay; }

    void startShare()
    {
        join(GetParam().kind, GetParam().code);
        if (HasFatalFailure())
            return;
        if (GetParam().other) {
            m_other = std::make_unique<ScriptedLessonParticipant>(GetParam().other,
                ScriptedLessonParticipant::Lesson::fromStoredAccess(), ScriptedLessonParticipant::RoomMessages::GroupCommands,
                [this] { settleLesson(); });
            m_other->join();
        }
        auto host = room->window();
        auto share = testsupport::shareControlIn(host->contentView());
        ASSERT_TRUE(share) << "no share button";
        clickView(*share);
        ASSERT_TRUE(run([&] { return host->attachedSheet() && isViewable(xid(*host->attachedSheet())); }))
            << "no question before the share";
        clickView(*sheetButton(*host, platform::ModalResponse::FirstButton));
        ASSERT_TRUE(run([&] {
            for (const auto& window : platform::Application::shared().orderedWindows())
                if (auto frame = std::dynamic_pointer_cast<ZRShareScreenWindow>(window); frame && frame->isVisible())
                    m_overlay = frame;
            return m_overlay && isViewable(xid(*m_overlay));
        },
            60))
            << "the share never started";
        ASSERT_TRUE(run([&] {
            PixelRect shown = rootGeometry(stripId());
            const auto beside = besideTheStrip();
            return shown.width == ShareStrip::StripSize.width && shown.height == ShareStrip::StripSize.height
                && std::all_of(beside.begin(), beside.end(), [&](const auto& window) { return isViewable(xid(*window)); });
        },
            15))
            << "the strip never showed";
        settleLesson();
    }

    // The windows the share shows besides the strip: the frame and what
    // stands beside it.
    std::vector<std::shared_ptr<platform::Window>> besideTheStrip()
    {
        std::vector<std::shared_ptr<platform::Window>> shown;
        for (const auto& window : platform::Application::shared().orderedWindows())
            if (window != room->window() && window->isVisible() && window->frame().width() > 0)
                shown.push_back(window);
        return shown;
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
        XTestFakeKeyEvent(display, alt, xlib::True, CurrentTime);
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XTestFakeButtonEvent(display, 1, xlib::True, CurrentTime);
        XSync(display, xlib::False);
        constexpr int kSteps = 10;
        for (int step = 1; step <= kSteps; ++step) {
            XTestFakeMotionEvent(display, DefaultScreen(display), x + dx * step / kSteps, y + dy * step / kSteps, CurrentTime);
            XSync(display, xlib::False);
            run([] { return false; }, 0.05);
        }
        XTestFakeButtonEvent(display, 1, xlib::False, CurrentTime);
        XTestFakeKeyEvent(display, alt, xlib::False, CurrentTime);
        XSync(display, xlib::False);
    }

    // Asks for a place and size of the strip from another connection, as a
    // tool such as xdotool does.
    void configureFromAnotherProgram(const PixelRect& wanted)
    {
        XMoveResizeWindow(observer(), stripId(), wanted.x, wanted.y, static_cast<unsigned>(wanted.width),
            static_cast<unsigned>(wanted.height));
        XSync(observer(), xlib::False);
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

private:
    std::shared_ptr<ZRShareScreenWindow> m_overlay;
    std::unique_ptr<ScriptedLessonParticipant> m_other;
};

TEST_P(ShareStripOnScreenTest, TheFrameAndWhatStandsBesideItStayAndTheOthersGetTheFramesInsideWhateverMovesTheStrip)
{
    startShare();
    if (HasFatalFailure())
        return;
    struct Shown {
        std::shared_ptr<platform::Window> window;
        platform::Rect frame;
        PixelRect onScreen;
    };
    std::vector<Shown> beside;
    for (const auto& window : besideTheStrip())
        beside.push_back({ window, window->frame(), rootGeometry(xid(*window)) });
    // The frame and, in the one-to-one room, the other participant's tile.
    ASSERT_GE(beside.size(), GetParam().other ? 2u : 1u);
    auto besideUnmoved = [&] {
        return std::all_of(beside.begin(), beside.end(),
            [&](const Shown& shown) { return rootGeometry(xid(*shown.window)) == shown.onScreen; });
    };
    const PixelRect frameShown = rootGeometry(xid(*overlay()));
    const PixelRect stripAtStart = rootGeometry(stripId());
    const std::string roomName = GetParam().name;
    pictureOfScreen("share-strip-" + roomName + "-at-start.png");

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
        run([&] { return stripSettledClear(frameShown) && besideUnmoved(); }, 10);
        settleLesson();

        for (const auto& shown : beside) {
            EXPECT_EQ(shown.window->frame(), shown.frame) << "a window beside the strip moved";
            EXPECT_EQ(rootGeometry(xid(*shown.window)), shown.onScreen) << "a window beside the strip moved on the screen";
        }
        const PixelRect strip = rootGeometry(stripId());
        EXPECT_EQ(strip, (PixelRect { stripX, stripAtStart.y, stripAtStart.width, stripAtStart.height }));
        EXPECT_FALSE(overlaps(strip, frameShown))
            << "the strip stands in the shared frame at " << strip.x << "," << strip.y << " (it started at "
            << stripAtStart.x << "," << stripAtStart.y << ")";
        EXPECT_TRUE(stripSettledClear(frameShown)) << "the strip is not where the window layer has it";

        // What the others get is what lies inside the frame the sharer sees.
        expectCaptureIsTheInsideOf(overlay()->frame(), ZRShareScreenWindow::kFrameWidth);

        // The question before the share stops opens whole on the screen.
        auto stop = testsupport::shareControlIn(room->window()->contentView());
        ASSERT_TRUE(stop) << "no control stops the share";
        clickView(*stop);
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
    pictureOfScreen("share-strip-" + roomName + "-moved.png");
}

INSTANTIATE_TEST_SUITE_P(Rooms, ShareStripOnScreenTest,
    ::testing::Values(StripRoom { "Classroom", RoomKind::Classroom, "732001", nullptr },
        StripRoom { "OneToOne", RoomKind::OneToOne, "732101", "2110" }),
    [](const ::testing::TestParamInfo<StripRoom>& info) { return std::string(info.param.name); });

} // namespace
