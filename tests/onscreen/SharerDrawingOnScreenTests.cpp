// The sharer draws over his shared screen on a desktop with a window manager
// and no compositor, through the real broker and media server: every tool of
// the whiteboard's bar takes the pointer over the shared area, the strokes
// reach the screen capture and the viewer's picture, and the pointer tool
// lets clicks through to the windows below.
#include "tests/onscreen/FrameCornerPatterns.h"
#include "tests/onscreen/OnScreenLessonFixture.h"

#include "app/LessonNetworkBackends.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "services/roomstate/CROperationManager.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/support/process/ParticipantProcess.h"
#include "tests/support/net/LessonServers.h"
#include "whiteboard/Brush/Canvas.h"
#include "whiteboard/tools/WhiteBoardBar.h"
#include "whiteboard/tools/WhiteBoardWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tests/support/x11/XlibWithoutClashes.h"

using testsupport::RoomKind;

namespace {

bool isPenRed(std::uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) > 170 && ((pixel >> 8) & 0xFF) < 90 && (pixel & 0xFF) < 90;
}

// The other program's window in the shared area (X11Fixture's foreign
// windows are 0x336699), within what the codec changes.
bool isSharedDocument(std::uint32_t pixel)
{
    auto near = [](std::uint32_t value, int want) { return std::abs(static_cast<int>(value & 0xFF) - want) < 24; };
    return near(pixel >> 16, 0x33) && near(pixel >> 8, 0x66) && near(pixel, 0x99);
}

class SharerDrawingOnScreenTest : public OnScreenLessonFixture {
protected:
    void SetUp() override
    {
        OnScreenLessonFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LessonNetworkBackends::install(linkedServerBackendMakers());
        startLessonService([this](lessonservice::LessonService& lesson) {
            ASSERT_TRUE(servers.start(lesson)) << servers.error();
        });
    }
    void TearDown() override
    {
        viewer.reset();
        if (below)
            destroyForeignWindow(below);
        OnScreenLessonFixture::TearDown();
        servers = {};
    }

    void startViewer(const std::string& code)
    {
        viewer = std::make_unique<testsupport::ParticipantProcess>(LESSON_PARTICIPANT_PROGRAM,
            std::vector<std::string> { "--lesson-service", service->baseUrl(), "--code", code }, tempDir());
        std::optional<std::string> ready;
        run(
            [&] {
                if (!ready)
                    ready = viewer->readLine(0.02);
                return ready.has_value();
            },
            30);
        ASSERT_TRUE(ready && ready->starts_with("ready ")) << ready.value_or("(nothing)") << "\n" << viewer->logTail();
    }
    // Sends a command to the viewer while this side's lesson goes on.
    std::string tell(const std::string& command)
    {
        viewer->send(command);
        std::optional<std::string> answer;
        run(
            [&] {
                if (!answer)
                    answer = viewer->readLine(0.02);
                return answer.has_value();
            },
            30);
        return answer.value_or("(no answer)");
    }

    std::shared_ptr<CRViewController> controller() const
    {
        return std::dynamic_pointer_cast<CRWindowController>(room)->ybVC();
    }
    std::shared_ptr<YBControlBar> bar() const { return controller()->existingVideoView()->controlBar(); }
    std::shared_ptr<ZRShareScreenWindow> overlay() const { return controller()->existingShareScreenWindow(); }
    std::shared_ptr<WhiteBoardBar> tools() const
    {
        auto window = controller()->whiteboard().existingWbWindow();
        return window ? window->wbBar() : nullptr;
    }

    // The pen's pixels in the shared area as the screen capture reads them.
    int redInCapture()
    {
        auto screen = platform::Screen::mainScreen();
        auto picture = platform::Application::shared().captureScreenRegion(screen->displayNumber(), overlay()->frame());
        if (!picture)
            return -1;
        return static_cast<int>(std::count_if(picture->pixels.begin(), picture->pixels.end(), isPenRed));
    }
    // The pixels of the viewer's room window, as it draws it now, that `match`.
    int viewersPixels(bool (*match)(std::uint32_t))
    {
        auto path = tempDir() / "viewer.png";
        if (tell("snapshot " + path.string()) != "ok")
            return -1;
        auto image = platform::Image::fromFile(path);
        if (!image)
            return -1;
        int count = 0;
        for (int y = 0; y < static_cast<int>(image->size().height); ++y)
            for (int x = 0; x < static_cast<int>(image->size().width); ++x)
                count += match(image->pixelAt(x, y));
        return count;
    }
    int redInViewersPicture() { return viewersPixels(isPenRed); }
    // Presses on the shared screen underneath the overlay, as the observer saw them.
    int pressesBelow()
    {
        XSync(observer(), xlib::False);
        XEvent event {};
        while (XCheckWindowEvent(observer(), below, ButtonPressMask | ButtonReleaseMask, &event))
            m_pressesBelow += event.type == ButtonPress;
        return m_pressesBelow;
    }
    // The window that a press at `point` goes to, as the server finds it:
    // the deepest one there whose input region holds the point.
    XId windowTakingPressesAt(platform::Point point)
    {
        platform::Point root = system().screenLayout().rootPoint(point);
        const int x = static_cast<int>(std::floor(root.x));
        const int y = static_cast<int>(std::floor(root.y));
        ::Window found = rootWindow();
        ::Window child = xlib::None;
        int inX = 0;
        int inY = 0;
        XTranslateCoordinates(observer(), rootWindow(), found, x, y, &inX, &inY, &child);
        while (child != xlib::None) {
            found = child;
            XTranslateCoordinates(observer(), rootWindow(), found, x, y, &inX, &inY, &child);
        }
        return found;
    }
    // A drag across the shared area, between two points given from its
    // bottom left, in steps as a hand moves. The hand takes real time, the
    // lesson's clock stays: each step only lets the program handle what
    // came meanwhile.
    void dragOverTheShare(platform::Point from, platform::Point to)
    {
        auto area = overlay()->frame();
        platform::Point start { area.x() + from.x, area.y() + from.y };
        platform::Point end { area.x() + to.x, area.y() + to.y };
        movePointer(start);
        settle();
        pressButton(1, true);
        for (int step = 1; step <= 8; ++step) {
            movePointer({ start.x + (end.x - start.x) * step / 8, start.y + (end.y - start.y) * step / 8 });
            waitFor([] { return false; }, 0.03);
        }
        pressButton(1, false);
        settle();
    }
    // Whether the server shows a window without a title bar at its frame.
    bool shownWhereTheLayerPutIt(platform::Window& window)
    {
        auto frame = window.frame();
        platform::x11::PixelRect expected { static_cast<int>(frame.x()),
            x11test::XvfbServer::kHeight - static_cast<int>(frame.maxY()), static_cast<int>(frame.width()),
            static_cast<int>(frame.height()) };
        return xid(window) && isViewable(xid(window)) && rootGeometry(xid(window)) == expected;
    }
    // Chooses a tool of the whiteboard's bar and waits until `chosen` holds.
    // The button is pressed directly: what this test drives by hand is the
    // pointer over the shared area.
    void chooseTool(const std::shared_ptr<ZRBaseButton>& tool, const std::function<bool()>& chosen)
    {
        ASSERT_TRUE(tool);
        tool->performClick();
        ASSERT_TRUE(run(chosen)) << "the tool was not chosen";
        settle();
    }

    testsupport::LessonServers servers;
    std::unique_ptr<testsupport::ParticipantProcess> viewer;
    XId below { 0 };

private:
    int m_pressesBelow { 0 };
};

TEST_F(SharerDrawingOnScreenTest, EveryToolOfTheBarDrawsOverTheShareAndTheStrokeReachesTheCaptureAndTheViewer)
{
    // Another program's window lies in the part of the screen to be shared.
    below = makeForeignWindow({ 100, 200, 500, 400 }, "shared document");
    XSelectInput(observer(), below, ButtonPressMask | ButtonReleaseMask);
    XSync(observer(), xlib::False);

    join(RoomKind::Classroom, "732001");
    startViewer("732010");
    ASSERT_TRUE(run([&] {
        auto online = CROperationManager::shareManager()->onlineUsers();
        return std::find(online.begin(), online.end(), "2010") != online.end();
    }, 30)) << "the viewer never came online";
    // What of the shared window's colour his room shows of its own.
    const int documentBefore = viewersPixels(isSharedDocument);
    ASSERT_GE(documentBefore, 0);

    // The share button, then the question's first button, with the pointer.
    auto host = room->window();
    clickView(*bar()->shareScreenBtn());
    ASSERT_TRUE(run([&] { return host->attachedSheet() != nullptr; })) << "no question before the share";
    auto confirm = sheetButton(*host, platform::ModalResponse::FirstButton);
    ASSERT_TRUE(confirm);
    clickView(*confirm);
    // The start passes through the camera's delay, the screen capture, the
    // encoder and the media server: on a busy machine, and more so in a
    // sanitizer build, that takes far longer than a person would wait.
    ASSERT_TRUE(run([&] { return overlay() && overlay()->isVisible() && isViewable(xid(*overlay())); }, 120))
        << "the share never started\n" << log().joined();
    // The manager has moved the room window down to the strip, and the
    // overlay is where the layer put it.
    ASSERT_TRUE(run([&] { return shownWhereTheLayerPutIt(*host) && shownWhereTheLayerPutIt(*overlay()); }, 15))
        << "room " << ::testing::PrintToString(rootGeometry(xid(*host))) << " for " << host->frame().x() << ","
        << host->frame().y() << " " << host->frame().width() << "x" << host->frame().height() << "; overlay "
        << ::testing::PrintToString(rootGeometry(xid(*overlay()))) << " for " << overlay()->frame().x() << ","
        << overlay()->frame().y() << " " << overlay()->frame().width() << "x" << overlay()->frame().height();
    // The pointer tool first: clicks on the shared area reach the window below.
    // The overlay is shown and placed before the server routes presses
    // through it, and the room window's sheet and the manager's frames go
    // on their own time: the click waits until a press there reaches the
    // window below.
    const platform::Point through { overlay()->frame().x() + 300, overlay()->frame().y() + 500 };
    EXPECT_TRUE(run([&] { return windowTakingPressesAt(through) == below; }, 30))
        << "the overlay takes presses it lets through: window " << windowTakingPressesAt(through) << " overlay "
        << xid(*overlay()) << " room " << xid(*host) << " below " << below;
    click(through);
    EXPECT_TRUE(run([&] { return pressesBelow() == 1; })) << "the overlay took a click it lets through";

    // The whiteboard opens with the brush.
    clickView(*bar()->baibanBtn());
    ASSERT_TRUE(run([&] { return controller()->baiBanCanvas() && !overlay()->ignoresMouseEvents() && tools(); }))
        << "the whiteboard never opened";
    run([] { return false; }, 1);
    const int blankCapture = redInCapture();
    // The viewer's red before the stroke is taken once he shows the share
    // (his room's own red, such as the leave button, without it); the share
    // comes through the media server and his decoder, as slow as its start
    // on a busy machine.
    int documentShown = 0;
    ASSERT_TRUE(run([&] { return (documentShown = viewersPixels(isSharedDocument)) > documentBefore + 500; }, 90))
        << "the viewer never showed the share (" << documentShown << " pixels of the shared window's colour, "
        << documentBefore << " before it)\n"
        << viewer->logLinesWith("media ") << viewer->logTail();
    const int blankViewer = redInViewersPicture();
    {
        // What lies at the inside corners of the green frame arrives at the
        // corners of the viewer's picture, give or take the codec's blur.
        FrameCornerPatterns patterns(*this, overlay()->frame(), ZRShareScreenWindow::kFrameWidth);
        settle();
        auto path = tempDir() / "share.ppm";
        std::string misses = "(no picture)";
        std::string answer;
        // Each answer is the next decoded picture: the first ones may
        // predate the blocks, or still be the codec's rough ones.
        for (int picture = 0; picture < 40 && !misses.empty(); ++picture) {
            answer = tell("picture 2001 " + path.string());
            if (auto shown = readPpm(path))
                misses = patterns.misplacedIn(*shown, 3, 48);
        }
        EXPECT_EQ(misses, "") << "the viewer's picture of the share (" << answer << ") against the frame's inside, "
                              << patterns.insideWidth() << "x" << patterns.insideHeight();
    }
    ASSERT_GE(blankCapture, 0);
    ASSERT_GE(blankViewer, 0);

    // The brush, over the empty canvas and the other program's window alike.
    dragOverTheShare({ 200, 300 }, { 500, 420 });
    EXPECT_TRUE(run([&] { return redInCapture() > blankCapture + 300; }, 5))
        << "the stroke never showed in the screen capture (" << redInCapture() << " red pixels)";
    EXPECT_EQ(pressesBelow(), 1) << "the drag went through to the window below";
    int drawnViewer = blankViewer;
    // The viewer's picture comes through the media server and his decoder,
    // as slow as the share's start on a busy machine.
    EXPECT_TRUE(run([&] { return (drawnViewer = redInViewersPicture()) > blankViewer + 100; }, 60))
        << "the stroke never reached the viewer's picture (" << drawnViewer << " red pixels, " << blankViewer
        << " before it)\n" << viewer->logLinesWith("media ") << viewer->logTail();

    // The eraser takes the stroke away again: a click on it.
    const int drawnCapture = redInCapture();
    chooseTool(tools()->eraseBtn(), [&] { return tools()->eraseBtn()->customStatus(); });
    EXPECT_FALSE(overlay()->ignoresMouseEvents());
    movePointer({ overlay()->frame().x() + 340, overlay()->frame().y() + 356 });
    EXPECT_TRUE(run([&] { return controller()->baiBanCanvas()->selectedIndex() >= 0; }, 5))
        << "hovering the stroke did not find it";
    click({ overlay()->frame().x() + 350, overlay()->frame().y() + 360 });
    EXPECT_TRUE(run([&] { return redInCapture() < drawnCapture / 2; }, 5))
        << "the eraser left " << redInCapture() << " of " << drawnCapture << " red pixels";

    // The laser pen and the colour tool take the pointer too.
    for (int tool = 0; tool < 2; ++tool) {
        if (tool == 0)
            chooseTool(tools()->laserPenBtn(), [&] { return tools()->laserPenBtn()->customStatus(); });
        else
            chooseTool(tools()->formatBtn(), [&] { return controller()->whiteboard().colourPopUpShown(); });
        EXPECT_FALSE(overlay()->ignoresMouseEvents());
        dragOverTheShare({ 220, 320 }, { 420, 380 });
        EXPECT_EQ(pressesBelow(), 1) << "a drawing tool let a press through";
    }

    // The pointer tool lets clicks through to the window below again.
    chooseTool(tools()->mouseBtn(), [&] { return overlay()->ignoresMouseEvents(); });
    EXPECT_TRUE(overlay()->ignoresMouseEvents());
    click({ overlay()->frame().x() + 300, overlay()->frame().y() + 500 });
    EXPECT_TRUE(run([&] { return pressesBelow() == 2; })) << "the pointer tool kept the click";

    // The share ends by the strip's stop button: the overlay goes, taking
    // the pointer with it, and the server refuses nothing on the way.
    // The question shows on the overlay, over the shared screen.
    clickView(*bar()->finishClassBtn());
    ASSERT_TRUE(run([&] { return overlay()->attachedSheet() != nullptr; })) << "no question before the share stops";
    confirm = sheetButton(*overlay(), platform::ModalResponse::FirstButton);
    ASSERT_TRUE(confirm);
    confirm->performClick();
    ASSERT_TRUE(run([&] { return CROperationManager::shareManager()->classStatusType() == 1; }, 15));
    EXPECT_TRUE(run([&] { return !isViewable(xid(*overlay())); }, 5)) << "the overlay stayed on the screen";
    // Where the other program's window shows beside the room window.
    std::optional<platform::Point> uncovered;
    for (double x = 110; x < 600 && !uncovered; x += 20)
        for (double y = 434; y < 814 && !uncovered; y += 20)
            if (!host->frame().contains({ x, y }))
                uncovered = platform::Point { x, y };
    if (uncovered) {
        click(*uncovered);
        EXPECT_TRUE(run([&] { return pressesBelow() == 3; })) << "a click did not reach the window below";
    }
    EXPECT_FALSE(log().contains("x11: request")) << log().joined();
}

} // namespace
