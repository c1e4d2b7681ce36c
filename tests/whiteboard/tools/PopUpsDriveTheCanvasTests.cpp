/*
 * Checks end to end that a bar picked in the size pop-up and a swatch picked in the colour pop-up
 * decide how a stroke on the fixture's canvas is drawn. CanvasRoom is the delegate of both pop-ups
 * and hands each pick straight to the canvas. The test opens both pop-ups, clicks one button in
 * each, then drags across the canvas window and reads back pixels of the next frame.
 */
#include "platform/ui/FlatButton.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/whiteboard/CanvasTestSupport.h"
#include "whiteboard/tools/BrushColorView.h"
#include "whiteboard/tools/BrushColorWindow.h"
#include "whiteboard/tools/BrushSizeView.h"
#include "whiteboard/tools/BrushSizeWindow.h"
#include "whiteboard/tools/WhiteBoardManager.h"

namespace canvastest {
namespace {

// Passes the pop-ups' picks to a canvas, as the sharing room does.
class CanvasRoom : public BrushSizeWindowDelegate, public BrushColorWindowDelegate {
public:
    explicit CanvasRoom(std::shared_ptr<Canvas> canvas)
        : m_canvas(std::move(canvas))
    {
    }
    void updateBrushSize(double size) override { m_canvas->changeSizeAction(size); }
    void updateBrushColor(std::int64_t index) override
    {
        // The pop-up passes only an index, so the colour comes from the shared WhiteBoardManager;
        // getBrushColor also makes that index the manager's current choice.
        m_canvas->changeColorBrush(WhiteBoardManager::wbManager()->getBrushColor(index));
    }

private:
    std::shared_ptr<Canvas> m_canvas;
};

class PopUpsDriveTheCanvasTest : public CanvasFixture { };

TEST_F(PopUpsDriveTheCanvasTest, AStrokeTakesTheSizeAndColourPickedInThePopUps)
{
    auto room = std::make_shared<CanvasRoom>(canvas);
    auto sizes = platform::create<BrushSizeWindow>();
    // The pop-up holds the room only weakly, so the test keeps `room` alive for the picks to
    // arrive.
    sizes->setDelegate(std::weak_ptr<platform::WindowDelegate>(room));
    sizes->resetShareScreenArea({ 600, 500 });
    sizes->makeKeyAndOrderFront();
    sizes->layoutIfNeeded();
    auto colours = platform::create<BrushColorWindow>();
    colours->setDelegate(std::weak_ptr<platform::WindowDelegate>(room));
    colours->resetShareScreenArea({ 800, 500 });
    colours->makeKeyAndOrderFront();
    colours->layoutIfNeeded();

    ui().click(*sizes->sizeView()->fourBtn());
    ui().click(*colours->brushColorView()->colorButton(9));
    EXPECT_EQ(canvas->brushSize(), 22);

    // The canvas window has to be key again after the pop-ups took focus, or the drag would not
    // reach it.
    window->makeKeyAndOrderFront();
    drag({ 20, 60 }, { 180, 60 });
    nextFrame();
    auto picture = windowPicture();
    ASSERT_TRUE(picture);
    const Opaque green { 20, 165, 77 };
    // With size 22 the stroke along y = 60 covers rows 49 (60 - 11) through 70 (60 + 10), so row
    // 72 falls outside it.
    EXPECT_EQ(picture->pixelAt(100, 60), green.argb());
    EXPECT_EQ(picture->pixelAt(100, 60 - 11), green.argb());
    EXPECT_EQ(picture->pixelAt(100, 60 + 10), green.argb());
    EXPECT_NE(picture->pixelAt(100, 60 + 12), green.argb());
}

} // namespace
} // namespace canvastest
