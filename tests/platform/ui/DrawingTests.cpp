/*
 * Exercises drawing-related parts of the UI platform under the headless window system. Layer
 * animations run on the fixture's advancing clock, the cursor stack reacts to pushes, pops and
 * cursor rectangles, and named images come from a cache. Slider tracking, Workspace URL filtering,
 * button layout and highlight modes are also covered. Painting is inspected through
 * RecordingPainter commands, and SetUp switches to fixed text metrics so that text rectangles come
 * out as exact numbers.
 */
#include "UIFixture.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/HeadlessWindowSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RecordingPainter.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextEngine.h"
#include "platform/ui/Workspace.h"

using namespace platform;

namespace {

class DrawingTest : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        TextEngine::useFixedMetrics();
    }
};

struct FadeDelegate : AnimationDelegate {
    std::vector<bool> stops;
    void animationDidStop(BasicAnimation&, bool finished) override { stops.push_back(finished); }
};

TEST_F(DrawingTest, OpacityFadeFillsForwardsAndReportsHowItEnded)
{
    auto view = create<View>(Rect { 0, 0, 10, 10 });
    auto delegate = std::make_shared<FadeDelegate>();
    auto fade = BasicAnimation::withKeyPath("opacity");
    fade->setFromValue(1);
    fade->setToValue(0);
    fade->setDuration(1);
    fade->setFillMode(FillMode::Forwards);
    fade->setRemovedOnCompletion(false);
    fade->setDelegate(delegate);
    view->layer().addAnimation(fade);

    advance(0.25);
    // A quarter of a one-second fade from 1 to 0 gives 0.75.
    EXPECT_DOUBLE_EQ(view->layer().presentationOpacity(), 0.75);
    advance(0.749);
    EXPECT_TRUE(delegate->stops.empty());
    // 0.25 + 0.749 + 0.001 reaches the one-second duration, and the stop is reported as finished.
    advance(0.001);
    EXPECT_EQ(delegate->stops, (std::vector<bool> { true }));
    advance(5);
    // The Forwards fill holds the presentation at the end value while the model opacity stays 1.
    // Because it is not removed on completion, the animation stays listed.
    EXPECT_EQ(view->layer().presentationOpacity(), 0);
    EXPECT_EQ(view->layer().opacity(), 1);
    EXPECT_EQ(view->layer().animations().size(), 1u);
    view->layer().removeAllAnimations();
    // Removal returns the presentation to the model value, and an animation that already finished
    // is not reported a second time.
    EXPECT_EQ(view->layer().presentationOpacity(), 1);
    EXPECT_EQ(delegate->stops, (std::vector<bool> { true }));

    // Removed before its end: the delegate hears "not finished", and the end never comes.
    view->layer().addAnimation(fade);
    advance(0.5);
    view->layer().removeAllAnimations();
    advance(1);
    EXPECT_EQ(delegate->stops, (std::vector<bool> { true, false }));
}

TEST_F(DrawingTest, CursorStackPushesAndPopsWhateverIsOnTop)
{
    auto pencil = std::make_shared<Cursor>(Image::named("pencil_cursor"), Point {}, "pencil");
    auto eraser = std::make_shared<Cursor>(Image::named("earser_cursor"), Point {}, "eraser");
    Cursor::arrow()->pop();
    EXPECT_EQ(Cursor::current(), Cursor::arrow());
    Cursor::arrow()->push();
    pencil->push();
    EXPECT_EQ(Cursor::current(), pencil);
    EXPECT_EQ(ui().system().currentCursor(), pencil);
    // pop() takes off whatever is on top (the pencil here), even though the eraser was never
    // pushed.
    eraser->pop();
    EXPECT_EQ(Cursor::current(), Cursor::arrow());
    EXPECT_EQ(Cursor::stackForTesting().size(), 1u);

    // A view's cursor rectangle takes effect when the pointer moves in.
    auto window = makeWindow({ 0, 0, 200, 200 });
    auto area = create<View>(Rect { 0, 0, 100, 100 });
    window->contentView()->addSubview(area);
    area->addCursorRect(area->bounds(), eraser);
    ui().moveTo(Point { 50, 50 });
    // Moving into the area's rectangle applies its cursor, and moving out returns to the arrow.
    EXPECT_EQ(Cursor::current(), eraser);
    ui().moveTo(Point { 150, 150 });
    EXPECT_EQ(Cursor::current(), Cursor::arrow());
}

TEST_F(DrawingTest, NamedImagesLoadOnceAndAMissingOneDrawsNothing)
{
    auto icon = Image::named("icon_green");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), (Size { 14, 14 }));
    // A second lookup returns the same cached object.
    EXPECT_EQ(Image::named("icon_green"), icon);
    EXPECT_EQ(icon->pixelAt(7, 7) >> 24, 0xFFu);

    EXPECT_EQ(Image::named("no_such_image"), nullptr);
    EXPECT_EQ(Image::named("no_such_image"), nullptr);
    int lines = 0;
    for (const auto& line : log().lines())
        lines += line.find("no_such_image") != std::string::npos;
    // The missing name was looked up twice but logged once.
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(Image::named("../secrets"), nullptr);

    auto view = create<ImageView>(Rect { 0, 0, 40, 20 });
    view->setImage(Image::named("no_such_image"));
    RecordingPainter painter;
    view->draw(painter, view->bounds());
    // With no image, nothing is drawn at all.
    EXPECT_TRUE(painter.commands().empty());
    view->setImage(icon);
    view->setImageScaling(ImageScaling::AxesIndependently);
    view->draw(painter, view->bounds());
    ASSERT_EQ(painter.commandsOf(RecordingPainter::Command::Kind::Image).size(), 1u);
    // AxesIndependently stretches the 14-by-14 icon to fill the 40-by-20 bounds.
    EXPECT_EQ(painter.commands()[0].rect, (Rect { 0, 0, 40, 20 }));
}

class BarCell : public SliderCell {
public:
    std::vector<Rect> bars;
    void drawBar(Painter& painter, const Rect& bar, bool flipped) override
    {
        bars.push_back(bar);
        SliderCell::drawBar(painter, bar, flipped);
    }
};

TEST_F(DrawingTest, TallSlidersAreVerticalAndMoveContinuouslyUnderTheKnob)
{
    auto window = makeWindow({ 0, 0, 200, 300 });
    auto slider = create<Slider>(Rect { 12.5, 10, 15, 170 });
    window->contentView()->addSubview(slider);
    EXPECT_TRUE(slider->isVertical());
    auto cell = std::make_shared<BarCell>();
    slider->setCell(cell);
    std::vector<long> integers;
    slider->setAction([&](Object& sender) { integers.push_back(dynamic_cast<Slider&>(sender).integerValue()); });

    slider->setStringValue("0.000000");
    EXPECT_EQ(slider->doubleValue(), 0);
    // Press at 30 % of the track's height from its bottom, then drag to the top.
    Rect bar = cell->barRect(slider->bounds(), true);
    // y grows downward here, so the press point lies 30 % of the bar's height up from its bottom.
    Point low = ui().screenPoint(*slider, Point { 7.5, bar.maxY() - 0.3 * bar.height() });
    Point top = ui().screenPoint(*slider, Point { 7.5, 0 });
    ui().drag(low, top, 2);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 1);
    ASSERT_GE(integers.size(), 2u);
    EXPECT_EQ(integers.front(), 0);
    // integerValue() reads 0 at the press and 1 at the top.
    EXPECT_EQ(integers.back(), 1);
    slider->setDoubleValue(7);
    // Values are clamped to the slider's range, whose top is 1 here.
    EXPECT_EQ(slider->doubleValue(), 1);

    RecordingPainter painter;
    slider->draw(painter, slider->bounds());
    ASSERT_EQ(cell->bars.size(), 1u);
    // A 4-wide bar centred in 15 gives x 5.5, and 170 less 4 at each end gives a height of 162.
    EXPECT_EQ(cell->bars[0], (Rect { 5.5, 4, 4, 162 }));
}

TEST_F(DrawingTest, WorkspaceOpensOnlyWebAddressesAndRecordsThemHeadless)
{
    EXPECT_TRUE(Workspace::shared().openURL("https://example.com/update?v=2"));
    EXPECT_TRUE(Workspace::shared().openURL("HTTP://example.com"));
    // Refused: other schemes, a space in the host, a leading dash, an empty host, and a custom
    // scheme. The upper-case HTTP above shows that the scheme check ignores case.
    for (const char* refused : { "file:///etc/passwd", "javascript:alert(1)", "https://exa mple.com", "-https://x",
             "https://", "sonvary://lesson?code=1" })
        EXPECT_FALSE(Workspace::shared().openURL(refused)) << refused;
    // Only the accepted addresses are recorded, in the order they were opened.
    EXPECT_EQ(ui().system().openedURLs(),
        (std::vector<std::string> { "https://example.com/update?v=2", "HTTP://example.com" }));
}

TEST_F(DrawingTest, ButtonsDrawTheirTitleAndImageByPosition)
{
    auto button = create<Button>(Rect { 0, 0, 46, 46 });
    button->setBordered(false);
    button->setTitle("Brush");
    button->setFont(Font::named("PingFangSC-Light", 8));
    button->setImage(Image::named("wb_brush"));
    button->setImagePosition(ImagePosition::ImageAbove);
    RecordingPainter painter;
    button->draw(painter, button->bounds());
    auto images = painter.commandsOf(RecordingPainter::Command::Kind::Image);
    auto texts = painter.commandsOf(RecordingPainter::Command::Kind::Text);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    // 24-point image over an 8-point title (20 wide), centred as a column.
    EXPECT_EQ(images[0].rect, (Rect { 11, 16, 24, 24 }));
    EXPECT_EQ(texts[0].rect.origin, (Point { 13, 6 }));
    EXPECT_EQ(texts[0].text, "Brush");
}

// Whether a press shows on the button: drawn while held against drawn at rest.
TEST_F(DrawingTest, HighlightModeDecidesWhetherAHeldButtonLooksPushed)
{
    struct Case {
        bool bordered;
        unsigned mask;
        bool showsPress;
    };
    const Case cases[] = {
        { false, CellMask::PushIn, true },
        { false, CellMask::None, false },
        { true, CellMask::PushIn, true },
        { true, CellMask::None, false },
    };
    for (const auto& c : cases) {
        // Labels any failure with the case that produced it.
        SCOPED_TRACE(testing::Message() << "bordered " << c.bordered << " mask " << c.mask);
        auto window = makeWindow({ 100, 100, 200, 100 });
        auto button = create<Button>(Rect { 20, 20, 60, 40 });
        button->setBordered(c.bordered);
        button->setImage(Image::named("wb_brush"));
        button->setImagePosition(ImagePosition::ImageOnly);
        int presses = 0;
        button->setAction([&](Object&) { ++presses; });
        button->setHighlightsBy(c.mask);
        window->contentView()->addSubview(button);
        ui().settle();

        RecordingPainter atRest;
        button->draw(atRest, button->bounds());
        ui().moveTo(*button);
        ui().press(ui().screenPoint(*button));
        RecordingPainter held;
        button->draw(held, button->bounds());
        ui().release(ui().screenPoint(*button));

        auto fills = [](const RecordingPainter& painter) {
            std::vector<Color> colors;
            for (const auto& command : painter.commandsOf(RecordingPainter::Command::Kind::FillPath))
                colors.push_back(command.color);
            return colors;
        };
        // Compares the fill colours of the two drawings; a mask without PushIn leaves them
        // identical.
        EXPECT_EQ(fills(held) != fills(atRest), c.showsPress);
        // Pressable either way.
        EXPECT_EQ(presses, 1);
    }
}

} // namespace
