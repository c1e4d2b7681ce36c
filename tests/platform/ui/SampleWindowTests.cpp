/*
 * Drives a headless application through two scenarios: a view that runs its own event loop during
 * a drag while two repeating timers tick, and a sample window of controls with mixed Chinese and
 * English text, rendered to PNG files whose pixels are then checked. Views are built with the
 * fixture's window helper and operated through its UI driver.
 */
#include "UIFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextEngine.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowRenderer.h"

#include <cstdlib>
#include <functional>
#include <filesystem>

using namespace platform;

namespace {

class SampleWindowTest : public UIFixture { };

// A view that takes the rest of a drag itself, as a window-moving view does.
class DragLoopView : public View {
public:
    using View::View;
    // Screen locations of the press and of every drag event the loop pulls; the release itself is
    // not recorded.
    std::vector<Point> seen;
    std::function<void()> onRelease;
    void mouseDown(const Event& event) override
    {
        seen.push_back(event.locationInScreen());
        // Pulling events straight from the queue means the view's own mouseDragged never runs; the
        // loop ends on the mouse-up or when no matching event comes back.
        while (auto next = Application::shared().nextEvent(
                   EventMasks::LeftMouseDown | EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged)) {
            if (next->type() == EventType::LeftMouseUp) {
                // Runs inside the loop, so the test reads both timer counts before the loop
                // returns.
                if (onRelease)
                    onRelease();
                break;
            }
            seen.push_back(next->locationInScreen());
        }
    }
};

TEST_F(SampleWindowTest, ATrackingLoopTakesTheDragWhileCommonModeTimersKeepFiring)
{
    auto window = makeWindow({ 0, 0, 300, 300 });
    auto view = create<DragLoopView>(Rect { 0, 0, 300, 300 });
    window->contentView()->addSubview(view);
    int common = 0;
    int plain = 0;
    // Both timers repeat every 0.5 seconds; only this one is scheduled in the common mode.
    auto commonTimer = Timer::scheduled(0.5, true, [&](Timer&) { ++common; }, TimerModes::Common);
    auto plainTimer = Timer::scheduled(0.5, true, [&](Timer&) { ++plain; });
    int commonAtRelease = -1;
    int plainAtRelease = -1;
    view->onRelease = [&] {
        commonAtRelease = common;
        plainAtRelease = plain;
    };
    // Four steps 0.5 seconds apart: the press plus four drag events give the five points expected
    // below.
    ui().drag({ 10, 10 }, { 50, 10 }, 4, 0.5);
    EXPECT_EQ(view->seen.size(), 5u);
    EXPECT_EQ(view->seen.back(), (Point { 50, 10 }));
    // Two seconds of dragging: the common-mode timer beat four times, the
    // default-mode one waited for the loop to end.
    EXPECT_EQ(commonAtRelease, 4);
    EXPECT_EQ(plainAtRelease, 0);
}

TEST_F(SampleWindowTest, ASampleWindowRendersToAPngWithChineseAndEnglishText)
{
    TextEngine::usePango();
    auto window = makeWindow({ 200, 200, 420, 260 });
    window->setTitle("课堂 Lesson");
    auto content = window->contentView();
    content->setWantsLayer(true);
    content->layer().setBackgroundColor(Color::grey(0.2));

    auto logo = ImageView::withImage(Image::named("login_logo"));
    logo->setFrame({ 16, 120, 154, 127 });
    content->addSubview(logo);
    auto label = TextField::labelWithString("网络质量检测中 Testing the network");
    label->setTextColor(Color::white());
    label->setFont(Font::named("PingFangSC-Regular", 14));
    label->setFrame({ 180, 210, 230, 24 });
    content->addSubview(label);
    auto field = create<TextField>(Rect { 180, 160, 220, 30 });
    field->setPlaceholderString("请输入课堂码 Lesson code");
    field->setFont(Font::named("PingFangSC-Light", 16));
    content->addSubview(field);
    auto button = Button::withTitle("加入课堂 Join", nullptr, [](Object&) { });
    button->setFrame({ 180, 110, 140, 32 });
    content->addSubview(button);
    auto slider = create<Slider>(Rect { 380, 20, 15, 120 });
    slider->setDoubleValue(0.6);
    content->addSubview(slider);
    // The menu is not attached to the window; it is rendered to its own PNG below.
    auto menu = std::make_shared<Menu>("MENU");
    menu->addItem(std::make_shared<MenuItem>("麦克风 Microphone", [](Object&) { }));
    menu->addItem(std::make_shared<MenuItem>("扬声器 Speaker", [](Object&) { }));
    menu->setDarkAppearance(true);

    // Clicking the field starts editing, so the typed text is in it when the window is rendered.
    ui().click(*field);
    ui().type("AB12");
    // When SAMPLE_PNG_DIR is set, the PNGs go to that directory; otherwise they go to the
    // fixture's temporary directory.
    auto directory = std::getenv("SAMPLE_PNG_DIR") ? std::filesystem::path(std::getenv("SAMPLE_PNG_DIR")) : tempDir();
    auto path = directory / "sample-window.png";
    ASSERT_TRUE(renderWindowToPng(*window, path, 2));
    ASSERT_TRUE(renderMenuToPng(*menu, directory / "sample-menu.png", 2));
    auto picture = Image::fromFile(path);
    ASSERT_TRUE(picture);
    // At scale 2 the 420-point content width gives 840 pixels, and 260 points of content plus a
    // 22-point title bar give 564.
    EXPECT_EQ(picture->size(), (Size { 840, 564 }));
    // The dark content, the white field and the title bar all reach the pixels.
    EXPECT_EQ(picture->pixelAt(10, 550), 0xFF333333u);
    // Picture rows run down from the top, so point (380, 175) in the bottom-up frame is pixel
    // (760, 564 - 350), inside the text field's x 180 to 400 and y 160 to 190.
    EXPECT_EQ(picture->pixelAt(2 * 380, 564 - 2 * 175), 0xFFFFFFFFu);
    EXPECT_NE(picture->pixelAt(10, 10), picture->pixelAt(10, 550));
}

} // namespace
