/*
 * Tests the whiteboard tool windows against a RecordingRoom that counts what reaches their
 * delegate. The first group covers the tool bar strip of five buttons. The second covers the size
 * pop-up with its four bars, and the third the colour pop-up with its grid of 25 swatches. Each
 * test builds a window, makes it key and lays it out before reading frames, images and colours.
 * Picks in the pop-ups also go to the shared WhiteBoardManager, which the tests read and set
 * directly.
 */
#include "platform/ui/FlatButton.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextEngine.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/platform/ui/UIFixture.h"
#include "whiteboard/tools/BrushColorView.h"
#include "whiteboard/tools/BrushColorWindow.h"
#include "whiteboard/tools/BrushSizeView.h"
#include "whiteboard/tools/BrushSizeWindow.h"
#include "whiteboard/tools/WhiteBoardBar.h"
#include "whiteboard/tools/WhiteBoardManager.h"
#include "whiteboard/tools/WhiteBoardWindow.h"

#include <map>
#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::Rect;

// The room's side of the tool windows: what reached it.
class RecordingRoom : public WhiteBoardWindowDelegate, public BrushSizeWindowDelegate, public BrushColorWindowDelegate {
public:
    // Each tool press is counted under its own name, so a test can tell how many presses reached
    // the room.
    void mouseClick(ZRBaseButton&) override { ++presses["mouse"]; }
    void brushClick(ZRBaseButton&) override { ++presses["brush"]; }
    void formatClick(ZRBaseButton&) override { ++presses["format"]; }
    void laserPenClick(ZRBaseButton&) override { ++presses["laserPen"]; }
    void eraseClick(ZRBaseButton&) override { ++presses["erase"]; }
    void updateBrushSize(double size) override { sizes.push_back(size); }
    void updateBrushColor(std::int64_t index) override { colours.push_back(index); }

    std::map<std::string, int> presses;
    std::vector<double> sizes;
    std::vector<std::int64_t> colours;
};

class WhiteBoardToolsTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        // Fixed text metrics keep the button titles, and so the layout, the same on every machine.
        platform::TextEngine::useFixedMetrics();
        room = std::make_shared<RecordingRoom>();
    }

    // An empty name stands for a button with no image.
    static std::string imageName(const platform::Button& button) { return button.image() ? button.image()->name() : ""; }
    // A nil target view converts to window coordinates, which have their origin at the bottom
    // left.
    static Rect frameInWindow(const platform::View& view) { return view.convertRectToView(view.bounds(), nullptr); }
    static Color barColour(const platform::FlatButton& bar) { return bar.backgroundNormalColor(); }
    // A swatch counts as marked only when all of these hold: a 2-point white border, clipping to
    // bounds, and the bordered flag.
    static bool framed(const ZRBaseButton& swatch)
    {
        const auto* layer = swatch.layerIfAny();
        return layer && layer->borderWidth() == 2 && layer->borderColor() == Color::white() && layer->masksToBounds()
            && swatch.isBordered();
    }

    std::shared_ptr<RecordingRoom> room;
};

// --- Tool bar

class ToolBarTest : public WhiteBoardToolsTest {
protected:
    void SetUp() override
    {
        WhiteBoardToolsTest::SetUp();
        window = platform::create<WhiteBoardWindow>();
        window->setWdelegate(room);
        window->makeKeyAndOrderFront();
        window->layoutIfNeeded();
        bar = window->wbBar();
    }
    std::vector<std::shared_ptr<ZRBaseButton>> tools()
    {
        // This order matches the left-to-right order on the bar and the order of `onStates`.
        return { bar->mouseBtn(), bar->brushBtn(), bar->formatBtn(), bar->laserPenBtn(), bar->eraseBtn() };
    }
    std::vector<bool> onStates()
    {
        std::vector<bool> states;
        for (const auto& tool : tools())
            states.push_back(tool->customStatus());
        return states;
    }

    std::shared_ptr<WhiteBoardWindow> window;
    std::shared_ptr<WhiteBoardBar> bar;
};

TEST_F(ToolBarTest, TheToolWindowIsABorderlessStripOfFiveCentredButtons)
{
    EXPECT_EQ(window->frame(), (Rect { 190, 60, 276, 46 }));
    EXPECT_EQ(window->styleMask(), 32771u);
    EXPECT_FALSE(window->hasShadow());
    EXPECT_TRUE(window->isMovableByWindowBackground());
    for (const auto& view : window->frameView()->subviews())
        EXPECT_NE(view->className(), "NSTitlebarContainerView");
    EXPECT_EQ(window->contentView()->layerIfAny()->backgroundColor(), Color::grey(38.0 / 255));
    EXPECT_EQ(frameInWindow(*bar), (Rect { 0, 0, 276, 46 }));
    EXPECT_EQ(bar->layerIfAny()->backgroundColor(), Color::grey(38.0 / 255));
    EXPECT_EQ(bar->bottomView()->frame(), (Rect { 0, 0, 276, 46 }));
    EXPECT_TRUE(bar->bottomView()->isFlipped());
    EXPECT_EQ(bar->bottomView()->className(), "ShareCtrolView");

    // Five 46-point buttons take 230 of the 276 points, which leaves 23 on each side. The brush
    // button's centre is therefore 23 + 46 + 23 = 92.
    double x = 23;
    for (const auto& tool : tools()) {
        EXPECT_EQ(tool->frame(), (Rect { x, 0, 46, 46 })) << tool->title();
        x += 46;
    }
    EXPECT_EQ(bar->brushBtn()->frame().midX(), 92);
    EXPECT_EQ(bar->formatBtn()->frame().midX(), 138);

    EXPECT_EQ(bar->mouseBtn()->title(), "Mouse");
    EXPECT_EQ(bar->eraseBtnTitle(), "Eraser");
    auto title = bar->laserPenBtn()->attributedTitle();
    EXPECT_EQ(title.attributesAt(0).foregroundColor, Color::grey(221.0 / 255));
    EXPECT_EQ(title.attributesAt(0).font->pointSize(), 8);
    EXPECT_EQ(bar->laserPenBtn()->imagePosition(), platform::ImagePosition::ImageAbove);
    EXPECT_EQ(imageName(*bar->formatBtn()), "wb_color_1");
    // No tool shows as on until one is pressed.
    EXPECT_EQ(onStates(), (std::vector<bool> { false, false, false, false, false }));
}

TEST_F(ToolBarTest, RepeatedPressesReachTheRoomOnlyForTheBrushAndTheColour)
{
    struct Case {
        std::shared_ptr<ZRBaseButton> button;
        std::string press;
        int passedOnAfterTwo;
        std::vector<bool> onAfter;
    };
    // Each row gives the count that should reach the room after two presses. For example, mouse is
    // passed on once and brush twice. Each row also gives which tools show as on afterwards, and
    // the format button turns none of them on. The buttons are pressed in this order, so each
    // row's on-states follow from the rows before it.
    const std::vector<Case> cases {
        { bar->mouseBtn(), "mouse", 1, { true, false, false, false, false } },
        { bar->brushBtn(), "brush", 2, { false, true, false, false, false } },
        { bar->formatBtn(), "format", 2, { false, false, false, false, false } },
        { bar->laserPenBtn(), "laserPen", 1, { false, false, false, true, false } },
        { bar->eraseBtn(), "erase", 1, { false, false, false, false, true } },
    };
    for (const auto& [button, press, passedOn, onAfter] : cases) {
        ui().click(*button);
        ui().click(*button);
        EXPECT_EQ(room->presses[press], passedOn) << press;
        EXPECT_EQ(onStates(), onAfter) << press;
    }
    // Eraser was the last tool pressed, so it alone shows its enabled image.
    EXPECT_EQ(imageName(*bar->eraseBtn()), "wb_erase_en");
    EXPECT_EQ(imageName(*bar->laserPenBtn()), "wb_laserpen");
}

TEST_F(ToolBarTest, WithoutARoomPressesStillChangeTheLooks)
{
    // An empty delegate means the presses have no room to reach.
    window->setWdelegate({});
    ui().click(*bar->laserPenBtn());
    EXPECT_TRUE(bar->laserPenBtn()->customStatus());
    EXPECT_EQ(imageName(*bar->laserPenBtn()), "wb_laserpen_en");
    ui().click(*bar->mouseBtn());
    EXPECT_EQ(onStates(), (std::vector<bool> { true, false, false, false, false }));
    // Presses made with no delegate are not counted afterwards either.
    EXPECT_TRUE(room->presses.empty());
}

TEST_F(ToolBarTest, StatesAndTheColourSwatchAreShownOnRequest)
{
    bar->updateLaserPenStatus(true);
    EXPECT_EQ(imageName(*bar->laserPenBtn()), "wb_laserpen_en");
    EXPECT_EQ(imageName(*bar->brushBtn()), "wb_brush");
    EXPECT_EQ(imageName(*bar->mouseBtn()), "wb_mouse");
    // The format button's image is named after the colour index it is given.
    bar->updateWBBarFormatColor(13);
    EXPECT_EQ(imageName(*bar->formatBtn()), "wb_color_13");
    EXPECT_EQ(bar->formatBtn()->attributedTitle().attributesAt(0).foregroundColor, Color::grey(221.0 / 255));
}

// --- Size pop-up

class SizePopUpTest : public WhiteBoardToolsTest {
protected:
    std::shared_ptr<BrushSizeWindow> open()
    {
        auto window = platform::create<BrushSizeWindow>();
        window->setDelegate(std::weak_ptr<platform::WindowDelegate>(room));
        // The given point becomes the pop-up's origin, as its frame below shows.
        window->resetShareScreenArea({ 212, 116 });
        window->makeKeyAndOrderFront();
        window->setBrusSizeColor();
        window->layoutIfNeeded();
        return window;
    }
};

TEST_F(SizePopUpTest, FourBarsStandThinnestAtTheBottomInTheirPlaces)
{
    auto window = open();
    EXPECT_EQ(window->frame(), (Rect { 212, 116, 140, 116 }));
    EXPECT_FALSE(window->isMovableByWindowBackground());
    EXPECT_EQ(window->contentView()->layerIfAny()->backgroundColor(), Color::grey(68.0 / 255));
    auto view = window->sizeView();
    EXPECT_EQ(view->frame(), (Rect { 0, 0, 140, 116 }));
    EXPECT_EQ(view->layerIfAny()->backgroundColor(), Color::grey(68.0 / 255));
    // Flipped: y counts from the top.
    EXPECT_EQ(view->oneBtn()->frame(), (Rect { 20, 95, 100, 5 }));
    EXPECT_EQ(view->twoBtn()->frame(), (Rect { 20, 72, 100, 7 }));
    EXPECT_EQ(view->threeBtn()->frame(), (Rect { 20, 47, 100, 9 }));
    EXPECT_EQ(view->fourBtn()->frame(), (Rect { 20, 18, 100, 13 }));
    // Moving the share area again after layout leaves the view where it was inside the window.
    window->resetShareScreenArea({ 10, 10 });
    window->layoutIfNeeded();
    EXPECT_EQ(view->frame(), (Rect { 0, 0, 140, 116 }));
}

TEST_F(SizePopUpTest, PressingTheTopBarChoosesElevenAndPaintsThatBarOnly)
{
    auto window = open();
    auto view = window->sizeView();
    // Palette entry 1 and the second bar are the manager's starting colour and size. The chosen
    // bar is painted in the chosen colour.
    auto red = WhiteBoardManager::wbManager()->colors()[1];
    EXPECT_EQ(barColour(*view->twoBtn()), red);

    ui().click(*view->fourBtn());
    EXPECT_TRUE(log().contains("four btn"));
    EXPECT_EQ(WhiteBoardManager::wbManager()->brushSizeIndex(), 3);
    EXPECT_EQ(room->sizes, (std::vector<double> { 11.0 }));
    EXPECT_EQ(barColour(*view->fourBtn()), red);
    // Bars that are not chosen are painted a light grey.
    for (const auto& grey : { view->oneBtn(), view->twoBtn(), view->threeBtn() })
        EXPECT_EQ(barColour(*grey), Color::grey(190.0 / 255));
    EXPECT_EQ(view->seletedBtn(), view->fourBtn());
}

TEST_F(SizePopUpTest, OpeningShowsTheLastChosenSizeInTheLastChosenColour)
{
    // The pop-up reads both choices as it opens, so they are set before it is created.
    WhiteBoardManager::wbManager()->setBrushSizeIndex(0);
    WhiteBoardManager::wbManager()->setBrushColorIndex(13);
    auto window = open();
    auto view = window->sizeView();
    EXPECT_EQ(barColour(*view->oneBtn()), WhiteBoardManager::wbManager()->colors()[13]);
    EXPECT_EQ(barColour(*view->twoBtn()), Color::grey(190.0 / 255));
}

// --- Colour pop-up

class ColourPopUpTest : public WhiteBoardToolsTest {
protected:
    std::shared_ptr<BrushColorWindow> open()
    {
        auto window = platform::create<BrushColorWindow>();
        window->setDelegate(std::weak_ptr<platform::WindowDelegate>(room));
        window->resetShareScreenArea({ 258, 116 });
        window->makeKeyAndOrderFront();
        window->layoutIfNeeded();
        return window;
    }
};

TEST_F(ColourPopUpTest, TheGridRunsFromTheBottomLeftAndMarksTheChosenColour)
{
    WhiteBoardManager::wbManager()->setBrushColorIndex(24);
    auto window = open();
    EXPECT_EQ(window->frame(), (Rect { 258, 116, 140, 142 }));
    auto view = window->brushColorView();
    EXPECT_EQ(view->frame(), (Rect { 0, 0, 140, 142 }));
    // Five 22-point swatches with 3-point gaps span 5 × 22 + 4 × 3 = 122 points. Swatch 7 sits in
    // column 2 and row 1, at (2 × 25, 1 × 25) = (50, 25).
    EXPECT_EQ(view->btnView()->frame(), (Rect { 9, 9, 122, 122 }));
    ASSERT_EQ(view->btnView()->subviews().size(), 25u);
    EXPECT_EQ(view->colorButton(7)->frame(), (Rect { 50, 25, 22, 22 }));
    EXPECT_EQ(imageName(*view->colorButton(7)), "wb_color_7");
    // Entry 0 at the bottom left of the window, entry 24 at the top right.
    auto bottomLeft = frameInWindow(*view->colorButton(0));
    auto topRight = frameInWindow(*view->colorButton(24));
    // The grid ends 142 − (9 + 122) = 11 points above the window's bottom. Entry 24 sits four
    // 25-point steps over and up, at (109, 111).
    EXPECT_EQ(bottomLeft, (Rect { 9, 11, 22, 22 }));
    EXPECT_EQ(topRight, (Rect { 109, 111, 22, 22 }));
    EXPECT_TRUE(framed(*view->colorButton(24)));
    EXPECT_EQ(view->oldSelectedBtn(), view->colorButton(24));
}

TEST_F(ColourPopUpTest, PressingASwatchChoosesItAndMovesTheFrame)
{
    WhiteBoardManager::wbManager()->setBrushColorIndex(24);
    auto window = open();
    auto view = window->brushColorView();
    ui().click(*view->colorButton(0));
    EXPECT_EQ(room->colours, (std::vector<std::int64_t> { 0 }));
    EXPECT_EQ(WhiteBoardManager::wbManager()->brushColorIndex(), 0);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(framed(*view->colorButton(i)), i == 0) << i;
    // The swatch that was marked before loses its border colour.
    EXPECT_EQ(view->colorButton(24)->layerIfAny()->borderColor(), Color::clear());
}

} // namespace
