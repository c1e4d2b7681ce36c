/*
 * Checks window drawing against a running X server through the fixture: what the server shows is
 * compared with the headless rendering of the same window, read back as a captured screen region
 * or screenshot, or read as the current pointer shape. Frame counts from the platform system show
 * whether a change, pointer motion or animation step led to a new frame. Each test builds its
 * windows, waits with `settle()` and `waitFor()` until the server has caught up, then inspects
 * pixels. The second namespace holds the cursor test, which writes a PNG with cairo and sets it as
 * the pointer image.
 */
#include "tests/support/x11/X11Fixture.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowRenderer.h"

#include <cairo.h>

using namespace platform;

namespace {

class X11DrawingTest : public X11Fixture {
protected:
    // A window with what the client's windows hold: layer colours, a
    // rounded border, a button and an editable field with text.
    std::shared_ptr<platform::Window> makeFurnishedWindow()
    {
        auto window = makeWindow({ 120, 140, 360, 240 }, WindowStyle::Titled | WindowStyle::Closable, "drawn");
        auto content = window->contentView();
        content->setWantsLayer(true);
        content->layer().setBackgroundColor(Color::rgb255(32, 36, 48));
        auto card = create<View>(Rect { 20, 20, 200, 120 });
        card->setWantsLayer(true);
        card->layer().setBackgroundColor(Color::rgb255(70, 130, 220));
        card->layer().setCornerRadius(12);
        card->layer().setBorderWidth(2);
        card->layer().setBorderColor(Color::white());
        content->addSubview(card);
        auto button = create<Button>(Rect { 240, 30, 100, 32 });
        button->setTitle("Join");
        content->addSubview(button);
        auto field = create<TextField>(Rect { 20, 160, 320, 28 });
        field->setStringValue("lesson 4711 · 课堂");
        content->addSubview(field);
        return window;
    }
};

TEST_F(X11DrawingTest, CapturedScreenRegionShowsTheWindowWhereTheServerHasIt)
{
    auto window = makeWindow({ 120, 140, 100, 80 }, WindowStyle::Borderless, "captured");
    window->setBackgroundColor(Color::rgb255(32, 80, 200));
    window->contentView()->setNeedsDisplay(true);
    settle();
    // Waiting for the first frame and then settling again gives the server time to show that frame
    // before pixels are read.
    ASSERT_TRUE(waitFor([&] { return system().framesDrawn() > 0; }));
    settle();
    // Screen coordinates grow up from the bottom left; the picture's rows go down.
    auto picture = Application::shared().captureScreenRegion(1, { 100, 120, 140, 120 });
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 140);
    ASSERT_EQ(picture->height, 120);
    auto at = [&](int x, int y) { return picture->pixels[static_cast<std::size_t>(y * picture->width + x)]; };
    // The window spans screen x 120 to 220 and y 140 to 220; the region starts at (100, 120) and
    // is 120 high, so its top row is screen y 240. The window thus covers picture columns 20 to
    // 120 and rows 20 to 100, and 0xFF2050C8 is opaque rgb255(32, 80, 200).
    EXPECT_EQ(at(25, 25), 0xFF2050C8u);
    EXPECT_EQ(at(115, 95), 0xFF2050C8u);
    // Each of these four points lies just outside one edge of the window: left, below, right and
    // above.
    EXPECT_NE(at(15, 25), 0xFF2050C8u);
    EXPECT_NE(at(25, 105), 0xFF2050C8u);
    EXPECT_NE(at(125, 25), 0xFF2050C8u);
    EXPECT_NE(at(25, 15), 0xFF2050C8u);
}

TEST_F(X11DrawingTest, ScreenshotFromTheServerEqualsTheHeadlessRendering)
{
    auto window = makeFurnishedWindow();
    settle();
    ASSERT_TRUE(waitFor([&] { return system().framesDrawn() > 0; }));
    settle();
    EXPECT_EQ(pixelsDifferingFromRendering(*window), 0);
}

// Frames that each change a different part of the window: the window shows
// every change, whichever buffer each frame was drawn into.
TEST_F(X11DrawingTest, SuccessivePartialChangesAllShowOnTheServer)
{
    auto window = makeFurnishedWindow();
    auto content = window->contentView();
    std::vector<std::shared_ptr<View>> patches;
    for (int i = 0; i < 3; ++i) {
        // Three patches side by side along the bottom of the window, so each round changes a part
        // apart from the others.
        auto patch = create<View>(Rect { 20.0 + 110 * i, 200, 90, 30 });
        patch->setWantsLayer(true);
        patch->layer().setBackgroundColor(Color::rgb255(200, 60, 40));
        content->addSubview(patch);
        patches.push_back(patch);
    }
    settle();
    ASSERT_TRUE(waitFor([&] { return system().framesDrawn() > 0; }));
    settle();
    for (int round = 0; round < 5; ++round) {
        auto before = system().framesDrawn();
        auto& patch = patches[static_cast<std::size_t>(round) % patches.size()];
        patch->layer().setBackgroundColor(Color::rgb255(40 * round, 200 - 30 * round, 90));
        // A colour change on a layer alone must bring a new frame; no explicit display call is
        // made.
        ASSERT_TRUE(waitFor([&] { return system().framesDrawn() > before; })) << "round " << round;
        settle();
        EXPECT_EQ(pixelsDifferingFromRendering(*window), 0) << "round " << round;
    }
    // Covered and uncovered, the window is shown again from the last frame.
    XId cover = makeForeignWindow(rootGeometry(xid(*window)), "cover");
    settle();
    destroyForeignWindow(cover);
    settle();
    EXPECT_EQ(pixelsDifferingFromRendering(*window), 0);
}

// No compositor runs on the test server: a see-through window (the share
// overlay over a shared screen) shows what lies below where it draws nothing.
TEST_F(X11DrawingTest, ASeeThroughWindowShowsWhatLiesBelowItsClearParts)
{
    XId below = makeForeignWindow({ 100, 250, 400, 300 }, "shared screen");
    auto overlay = makeWindow({ 150, 524, 200, 200 }, WindowStyle::Borderless, "overlay");
    overlay->setOpaque(false);
    overlay->setBackgroundColor(Color::clear());
    auto frame = create<View>(Rect { 50, 50, 100, 100 });
    frame->setWantsLayer(true);
    frame->layer().setBackgroundColor(Color::rgb255(230, 40, 40));
    overlay->contentView()->addSubview(frame);
    std::vector<std::uint32_t> screen;
    // The screenshot is row-major across the full width of the test server's screen.
    auto pixel = [&](int x, int y) { return screen[static_cast<std::size_t>(y) * x11test::XvfbServer::kWidth + x]; };
    // The overlay covers root pixels 150...350 by 300...500; its red square 200...300 by 350...450.
    ASSERT_TRUE(waitFor([&] {
        screen = screenshot(rootWindow());
        // 0xE62828 is rgb255(230, 40, 40) with no alpha byte; waiting for it means the overlay has
        // drawn its square.
        return pixel(250, 400) == 0xE62828;
    }));
    EXPECT_TRUE(waitFor([&] {
        screen = screenshot(rootWindow());
        // Both points lie inside the overlay but outside its red square, near opposite corners.
        return pixel(160, 310) == 0x336699 && pixel(340, 490) == 0x336699;
    })) << std::hex << pixel(160, 310);
    EXPECT_EQ(pixel(250, 400), 0xE62828u);
    destroyForeignWindow(below);
}

TEST_F(X11DrawingTest, WindowIsDrawnOnlyWhenAViewNeedsIt)
{
    auto window = makeFurnishedWindow();
    settle();
    std::uint64_t drawn = system().framesDrawn();
    // Moving the pointer about, or moving the window, needs no new frame.
    movePointer({ 200, 200 });
    movePointer({ 300, 250 });
    settle();
    EXPECT_EQ(system().framesDrawn(), drawn);
    // Two changes in one turn make one frame.
    window->contentView()->subviews().front()->layer().setBackgroundColor(Color::rgb255(200, 60, 60));
    window->contentView()->layer().setBackgroundColor(Color::black());
    settle();
    EXPECT_EQ(system().framesDrawn(), drawn + 1);
    x11::PixelRect where = rootGeometry(xid(*window));
    // The pixel above window point (100, 80): inside the card.
    std::uint32_t pixel = screenshot(xid(*window))[static_cast<std::size_t>((where.height - 81) * where.width + 100)];
    // The alpha byte is masked off; 0xC83C3C is the rgb255(200, 60, 60) given to the card.
    EXPECT_EQ(pixel & 0xFFFFFF, 0xC83C3Cu);
}

TEST_F(X11DrawingTest, OpacityAnimationDrawsFramesUntilItEnds)
{
    auto window = makeFurnishedWindow();
    settle();
    // The first subview added by makeFurnishedWindow() is the card.
    auto card = window->contentView()->subviews().front();
    auto fade = BasicAnimation::withKeyPath("opacity");
    fade->setFromValue(1);
    fade->setToValue(0);
    fade->setDuration(0.5);
    std::uint64_t before = system().framesDrawn();
    card->layer().addAnimation(fade, "fade");
    settle();
    // Each sixtieth of a second of the animation asks for a frame.
    for (int step = 0; step < 10; ++step) {
        advance(1.0 / 60);
        settle();
    }
    std::uint64_t during = system().framesDrawn() - before;
    // Ten steps of a sixtieth of a second each lie inside the half-second animation, so at least
    // ten frames are expected.
    EXPECT_GE(during, 10u);
    // A whole second moves the clock past the end of the animation, after which a further second
    // must draw nothing.
    advance(1);
    settle();
    std::uint64_t after = system().framesDrawn();
    advance(1);
    settle();
    EXPECT_EQ(system().framesDrawn(), after);
}

} // namespace

namespace {

// Adds nothing to the fixture; it only gives the cursor tests their own suite name.
class X11CursorTest : public X11Fixture { };

TEST_F(X11CursorTest, ImageCursorShowsItsPixelsWithItsHotSpot)
{
    auto window = makeWindow({ 100, 100, 300, 200 }, WindowStyle::Titled, "cursor");
    auto file = tempDir() / "pen.png";
    // A 24 by 24 image painted solid red, written as a PNG for Image::fromFile to read back.
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 24, 24);
    cairo_t* context = cairo_create(pixels);
    cairo_set_source_rgb(context, 1, 0, 0);
    cairo_paint(context);
    cairo_destroy(context);
    cairo_surface_write_to_png(pixels, file.c_str());
    cairo_surface_destroy(pixels);
    // Hot spot (3, 21) is near the bottom left of the image, so a swapped or flipped hot spot
    // would show in the checks below.
    auto pen = std::make_shared<platform::Cursor>(Image::fromFile(file, "pen"), Point { 3, 21 }, "pen");
    movePointer({ 200, 200 });
    pen->set();
    // The server reports the new shape only once it has handled the cursor change, hence the wait
    // on its width.
    ASSERT_TRUE(waitFor([&] { return pointerShape().width == 24; }));
    PointerShape shape = pointerShape();
    EXPECT_EQ(shape.height, 24);
    EXPECT_EQ(shape.hotX, 3);
    EXPECT_EQ(shape.hotY, 21);
    // The centre pixel comes back as opaque red in ARGB.
    EXPECT_EQ(shape.centre, 0xFFFF0000u);

    platform::Cursor::arrow()->set();
    // Setting the arrow must replace the red image, so the centre pixel changes.
    EXPECT_TRUE(waitFor([&] { return pointerShape().centre != 0xFFFF0000u; }));
}

} // namespace
