/*
 * Drives a Canvas through mouse gestures and checks what it keeps and shows: the stored strokes,
 * the screen target's pixels, the window picture, the outlines used for hit-testing, observer
 * callbacks and whiteboard notifications. Whole gestures go through the fixture's drag, click and
 * moveTo. send delivers single events when something must happen mid-gesture, such as a size
 * change or a forced layout. EraseTest lays two crossing strokes before turning the eraser on, so
 * every erase case starts from the same two elements with a zeroed notification count.
 * Parameterised suites repeat one check over colour and size pairs and over thin stroke shapes.
 */
#include "tests/whiteboard/CanvasTestSupport.h"

#include "platform/ui/Event.h"
#include "whiteboard/Brush/ActionObserver.h"
#include "whiteboard/Brush/SelectionFrameView.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace canvastest {
namespace {

using platform::EventType;
using platform::Point;

// Fully opaque, so word() and argb() give exact values to compare with the target and with the
// window picture.
const Opaque kRed { 241, 43, 45 };
const Opaque kBlue { 53, 151, 244 };

class CanvasStrokeTest : public CanvasFixture {
protected:
    // Sends one mouse event straight to the window, for gestures the driver
    // does not make in one call.
    void send(EventType type, Point drawing)
    {
        // Drawing points have their origin at the top-left, so y is flipped before conversion: on
        // the 150-high canvas, drawing (20, 40) becomes (20, 110).
        auto inWindow = canvas->convertPointToView(Point { drawing.x, kHeight - drawing.y }, nullptr);
        window->sendEvent(platform::Event::mouse(type, inWindow, window));
    }
    // Exact match against the packed BGRA word, which word() builds with alpha 255, so it suits
    // only opaque colours.
    bool painted(Point at, const Opaque& colour) const { return targetPixel(at) == colour.word(); }
};

// Records each stroke callback in arrival order with its point and force, tagged 'b' for began,
// 'm' for moved and 'e' for ended; redraws are only counted.
class StrokeRecorder : public ActionObserver {
public:
    void strokeBegan(EngineCanvas&, Point point, double force) override { events.push_back({ 'b', point, force }); }
    void strokeMoved(EngineCanvas&, Point point, double force) override { events.push_back({ 'm', point, force }); }
    void strokeEnded(EngineCanvas&, Point point, double force) override { events.push_back({ 'e', point, force }); }
    void redrawn(EngineCanvas&, RenderTarget&) override { ++redraws; }
    struct Heard {
        char kind;
        Point point;
        double force;
    };
    std::vector<Heard> events;
    int redraws { 0 };
};

struct ColourAndSize {
    Opaque colour;
    double size;
};

// Lets GoogleTest print the parameter readably in test names and failure messages.
void PrintTo(const ColourAndSize& value, std::ostream* os)
{
    *os << "rgb(" << value.colour.red << ", " << value.colour.green << ", " << value.colour.blue << ") size "
        << value.size;
}

class DraggedStrokeTest : public CanvasStrokeTest, public ::testing::WithParamInterface<ColourAndSize> { };

TEST_P(DraggedStrokeTest, ShowsInTheWindowInTheChosenColourAndSizeUpToTheReleasePoint)
{
    const auto& [colour, size] = GetParam();
    canvas->changeSizeAction(size);
    canvas->changeColorBrush(colour.color());
    drag({ 20, 40 }, { 180, 40 }, 16);
    nextFrame();

    auto picture = windowPicture();
    ASSERT_TRUE(picture);
    // Truncates size to a whole-pixel offset; both palette sizes are whole numbers, so nothing is
    // lost.
    auto r = static_cast<int>(size);
    EXPECT_EQ(picture->pixelAt(100, 40), colour.argb());
    // The brush is twice the size wide.
    EXPECT_EQ(picture->pixelAt(100, 40 - r), colour.argb());
    // For size 3 these expect rows 37 to 42 painted and rows 35 and 44 unpainted; the row just
    // beyond each edge is left unchecked.
    EXPECT_EQ(picture->pixelAt(100, 40 + r - 1), colour.argb());
    EXPECT_NE(picture->pixelAt(100, 40 - r - 2), colour.argb());
    EXPECT_NE(picture->pixelAt(100, 40 + r + 1), colour.argb());
    // Both ends are reached, the release point included.
    EXPECT_EQ(picture->pixelAt(20, 40), colour.argb());
    EXPECT_EQ(picture->pixelAt(179, 40), colour.argb());
    // Past the release point by more than the radius, e.g. x 185 for size 3.
    EXPECT_NE(picture->pixelAt(180 + r + 2, 40), colour.argb());

    EXPECT_EQ(notifications, 1);
    ASSERT_EQ(elementCount(), 1u);
    ASSERT_EQ(canvas->pathArray().size(), 1u);
    auto outline = canvas->pathArray()[0];
    // Matches the painted band: size is a radius, so the outline is twice as wide.
    EXPECT_EQ(outline->lineWidth(), 2 * size);
    for (double x : { 21.0, 100.0, 179.0 })
        EXPECT_TRUE(outline->contains({ x, 40 })) << x;
    EXPECT_FALSE(outline->contains({ 100, 40 + size + 1 }));
    EXPECT_FALSE(canvas->isStrokeInProgress());
    EXPECT_FALSE(canvas->lastRenderedPan());
}

INSTANTIATE_TEST_SUITE_P(Palette, DraggedStrokeTest,
    ::testing::Values(ColourAndSize { kRed, 3 }, ColourAndSize { kBlue, 11 }));

// At size 5 the dot has radius 5, so (57, 53), about 4.2 away diagonally, lies inside it and (72,
// 50), 12 away, lies outside.
TEST_F(CanvasStrokeTest, AClickDrawsADotWhoseOutlineCoversIt)
{
    canvas->changeSizeAction(5);
    canvas->changeColorBrush(kRed.color());
    click({ 60, 50 });
    EXPECT_EQ(notifications, 1);
    ASSERT_EQ(elementCount(), 1u);
    const auto& lines = strip(0)->lines();
    ASSERT_EQ(lines.size(), 1u);
    // A click is stored as one zero-length line at the pressed point.
    EXPECT_EQ(lines[0].begin, (Point { 60, 50 }));
    EXPECT_EQ(lines[0].end, (Point { 60, 50 }));
    EXPECT_TRUE(painted({ 60, 50 }, kRed));
    EXPECT_TRUE(painted({ 57, 53 }, kRed));
    // Wherever the dot shows, the outline is there too.
    auto outline = canvas->pathArray().at(0);
    for (Point p : { Point { 60, 50 }, Point { 57, 47 }, Point { 63, 53 }, Point { 57, 53 }, Point { 63, 47 } })
        EXPECT_TRUE(outline->contains(p)) << p.x << "," << p.y;
    EXPECT_FALSE(outline->contains({ 72, 50 }));
}

// With a single move step there are no intermediate points, so the whole stroke is one line from
// the press to the release.
TEST_F(CanvasStrokeTest, APressWithOneMoveIsATapFromTheFirstToTheSecondPoint)
{
    drag({ 30, 30 }, { 50, 60 }, 1);
    ASSERT_EQ(elementCount(), 1u);
    const auto& lines = strip(0)->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].begin, (Point { 30, 30 }));
    EXPECT_EQ(lines[0].end, (Point { 50, 60 }));
}

TEST_F(CanvasStrokeTest, AStrokeKeepsTheOutlineWidthItStartedWith)
{
    canvas->changeSizeAction(5);
    // changeSizeAction doubles its argument into the brush's point size.
    EXPECT_EQ(canvas->currentBrush()->pointSize(), 10);
    EXPECT_EQ(canvas->brushSize(), 10);
    send(EventType::LeftMouseDown, { 20, 20 });
    send(EventType::LeftMouseDragged, { 60, 20 });
    // Resizing mid-stroke must not change the width of the stroke already under way (10); only the
    // next stroke uses the new 22.
    canvas->changeSizeAction(11);
    send(EventType::LeftMouseDragged, { 100, 20 });
    send(EventType::LeftMouseUp, { 100, 20 });
    EXPECT_EQ(canvas->contextRef()->lineWidth(), 10);
    drag({ 20, 80 }, { 100, 80 });
    EXPECT_EQ(canvas->contextRef()->lineWidth(), 22);
    EXPECT_EQ(elementCount(), 2u);
}

TEST_F(CanvasStrokeTest, LaserPenAndEraseModesDrawNothingAndPostNothing)
{
    // Each mode is turned on alone. Both are turned off at the end of each pass, so the next pass
    // and the final drag start in plain pen mode.
    for (bool laser : { true, false }) {
        if (laser)
            canvas->updateCursorStatus(true);
        else
            canvas->eraserBrush(true);
        drag({ 20, 40 }, { 180, 40 });
        click({ 50, 50 });
        EXPECT_EQ(elementCount(), 0u);
        EXPECT_EQ(notifications, 0);
        canvas->updateCursorStatus(false);
        canvas->eraserBrush(false);
    }
    drag({ 20, 40 }, { 180, 40 });
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_EQ(notifications, 1);
}

TEST_F(CanvasStrokeTest, ObserversHearTheStrokeAndTheRedraws)
{
    auto recorder = std::make_shared<StrokeRecorder>();
    canvas->addActionObserver(recorder);
    // Two steps give four callbacks: one begin, two moves and one end.
    drag({ 20, 40 }, { 60, 40 }, 2);
    ASSERT_EQ(recorder->events.size(), 4u);
    EXPECT_EQ(recorder->events.front().kind, 'b');
    EXPECT_EQ(recorder->events.front().point, (Point { 20, 40 }));
    // Mouse input reports a force of 1.
    EXPECT_EQ(recorder->events.front().force, 1.0);
    EXPECT_EQ(recorder->events.back().kind, 'e');
    EXPECT_EQ(recorder->events.back().point, (Point { 60, 40 }));
    // Redo with nothing undone causes no redraw. The two undos after it add exactly one redraw
    // between them.
    canvas->redoElement();
    EXPECT_EQ(recorder->redraws, 0);
    canvas->undoElement();
    canvas->undoElement();
    EXPECT_EQ(recorder->redraws, 1);
}

// Two strokes crossing at (100, 40): a red horizontal one, then a blue vertical one.
class EraseTest : public CanvasStrokeTest {
protected:
    // Order matters: blue is drawn second, so it is element 1 and lies on top at the crossing
    // (100, 40).
    void SetUp() override
    {
        CanvasStrokeTest::SetUp();
        canvas->changeSizeAction(5);
        canvas->changeColorBrush(kRed.color());
        drag({ 20, 40 }, { 180, 40 });
        canvas->changeColorBrush(kBlue.color());
        drag({ 100, 10 }, { 100, 140 });
        ASSERT_EQ(elementCount(), 2u);
        horizontal = canvas->data()->elements()[0];
        vertical = canvas->data()->elements()[1];
        // Zeroed so the erase tests count only what happens after setup.
        notifications = 0;
        canvas->eraserBrush(true);
    }
    std::shared_ptr<CanvasElement> horizontal;
    std::shared_ptr<CanvasElement> vertical;
};

TEST_F(EraseTest, HoveringSelectsTheTopmostStrokeUnderThePointer)
{
    moveTo({ 100, 40 });
    // At the crossing the later stroke wins.
    EXPECT_EQ(canvas->selectedIndex(), 1);
    moveTo({ 30, 40 });
    EXPECT_EQ(canvas->selectedIndex(), 0);
    EXPECT_EQ(canvas->selectedContextRef(), canvas->pathArray()[0]);
    moveTo({ 30, 120 });
    // Off every stroke, nothing is selected and no outline is reported.
    EXPECT_EQ(canvas->selectedIndex(), -1);
    EXPECT_FALSE(canvas->selectedContextRef());
}

TEST_F(EraseTest, ASelectionFrameIsKeptAsTheLastFrameDrawn)
{
    EXPECT_FALSE(canvas->dottedLineRectContext());
    auto outline = canvas->pathArray()[0];
    canvas->showSelectionFrame(*outline);
    auto frame = canvas->dottedLineRectContext();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->superview(), canvas);
    auto box = outline->boundingBox();
    // The frame is in view coordinates, whose y grows upward, so its origin y is kHeight minus the
    // box's maxY.
    EXPECT_EQ(frame->frame(), (platform::Rect { box.x(), kHeight - box.maxY(), box.width(), box.height() }));
    frame->removeFromSuperview();
    frame.reset();
    EXPECT_FALSE(canvas->dottedLineRectContext()) << "the canvas does not keep a frame it no longer shows";
}

TEST_F(EraseTest, AReleaseDeletesTheTopmostStrokeUnderThePointerAtThatMoment)
{
    // The pointer rests on the red stroke, then the button is dragged to the
    // crossing: the blue stroke on top there is the one deleted.
    moveTo({ 30, 40 });
    drag({ 30, 40 }, { 100, 40 });
    // Erasing posts no whiteboard notification.
    EXPECT_EQ(notifications, 0);
    ASSERT_EQ(elementCount(), 1u);
    EXPECT_EQ(canvas->data()->elements()[0], horizontal);
    EXPECT_EQ(canvas->selectedIndex(), -1);
    // The target is redrawn from what remains: red shows again at the crossing and the blue pixels
    // are gone.
    EXPECT_TRUE(painted({ 100, 40 }, kRed));
    EXPECT_EQ(targetPixel({ 100, 120 }), 0u);

    // A release over empty canvas after hovering a stroke deletes nothing.
    moveTo({ 30, 40 });
    // The release lands on empty canvas, so nothing is deleted even though a stroke was hovered at
    // the press.
    drag({ 30, 40 }, { 30, 120 });
    EXPECT_EQ(elementCount(), 1u);

    click({ 100, 40 });
    EXPECT_EQ(elementCount(), 0u);
    // Elements and outlines are removed together.
    EXPECT_TRUE(canvas->pathArray().empty());
    EXPECT_EQ(targetPixel({ 100, 40 }), 0u);
}

TEST_F(EraseTest, UndoRedoAndClearAfterAnEraseKeepEveryStrokeWithItsOutline)
{
    canvas->eraserBrush(false);
    canvas->changeColorBrush(kRed.color());
    // A third stroke at y 120 means the vertical stroke now crosses two strokes.
    drag({ 20, 120 }, { 180, 120 });
    canvas->eraserBrush(true);

    click({ 100, 80 }); // only the vertical stroke is there
    ASSERT_EQ(elementCount(), 2u);
    // This undo takes away the last drawn stroke at y 120, not the erase, so one element remains
    // and its pixels are cleared; redo brings it back.
    canvas->undoElement();
    ASSERT_EQ(elementCount(), 1u);
    EXPECT_EQ(targetPixel({ 100, 120 }), 0u);
    canvas->redoElement();
    ASSERT_EQ(elementCount(), 2u);
    EXPECT_TRUE(painted({ 100, 120 }, kRed));

    // Each remaining stroke is still found by its own outline.
    click({ 150, 120 });
    ASSERT_EQ(elementCount(), 1u);
    EXPECT_EQ(canvas->data()->elements()[0], horizontal);

    // After the clear, a click on empty canvas deletes nothing. The undo then brings back one
    // element covering (150, 40), which the next click erases.
    canvas->clearCanvas(true);
    EXPECT_EQ(elementCount(), 0u);
    click({ 150, 40 });
    canvas->undoElement();
    ASSERT_EQ(elementCount(), 1u);
    click({ 150, 40 });
    EXPECT_EQ(elementCount(), 0u);
}

TEST_F(CanvasStrokeTest, ARedrawDuringAStrokeKeepsItOneStrokeWithOneOutline)
{
    send(EventType::LeftMouseDown, { 20, 80 });
    for (double x : { 30.0, 40.0, 50.0, 60.0 })
        send(EventType::LeftMouseDragged, { x, 80 });
    // Forces a redraw while the button is still down; the stroke must carry on as the same element
    // afterwards.
    canvas->layout();
    EXPECT_NE(targetPixel({ 40, 80 }), 0u);
    for (double x : { 80.0, 100.0, 120.0 })
        send(EventType::LeftMouseDragged, { x, 80 });
    send(EventType::LeftMouseUp, { 120, 80 });

    ASSERT_EQ(elementCount(), 1u);
    auto outline = canvas->pathArray().at(0);
    EXPECT_TRUE(outline->contains({ 40, 80 }));
    EXPECT_TRUE(outline->contains({ 110, 80 }));
    EXPECT_NE(targetPixel({ 110, 80 }), 0u);
    canvas->eraserBrush(true);
    // Erasing by a point drawn after the layout removes the earlier part too, proving it is one
    // element.
    click({ 110, 80 });
    EXPECT_EQ(elementCount(), 0u);
    EXPECT_EQ(targetPixel({ 40, 80 }), 0u);
}

TEST_F(CanvasStrokeTest, AReleaseWithoutAStrokeInProgressChangesNothing)
{
    drag({ 20, 40 }, { 180, 40 });
    // A stray release, drag and release with no press before them must not start or end a stroke.
    send(EventType::LeftMouseUp, { 50, 50 });
    send(EventType::LeftMouseDragged, { 60, 60 });
    send(EventType::LeftMouseUp, { 60, 60 });
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_EQ(canvas->pathArray().size(), 1u);
}

TEST_F(CanvasStrokeTest, StrokesPutInPlaceOfTheElementsAreErasedByTheirSegments)
{
    canvas->changeSizeAction(5);
    auto brush = canvas->defaultBrush();
    auto across = std::make_shared<LineStrip>(std::vector<KPLine> { segment({ 20, 30 }, { 180, 30 }) }, brush);
    auto down = std::make_shared<LineStrip>(std::vector<KPLine> { segment({ 100, 10 }, { 100, 140 }) }, brush);
    drag({ 20, 100 }, { 180, 100 });
    // Replacing the elements drops the dragged stroke; after redrawContent, y 100 is blank and the
    // new strips show.
    canvas->replaceElements({ across, down });
    canvas->redrawContent();
    EXPECT_NE(targetPixel({ 150, 30 }), 0u);
    EXPECT_EQ(targetPixel({ 150, 100 }), 0u);

    canvas->eraserBrush(true);
    // At the crossing, down, the later of the two, is deleted, leaving across; a click on across
    // alone then removes it.
    click({ 100, 30 });
    ASSERT_EQ(elementCount(), 1u);
    EXPECT_EQ(canvas->data()->elements()[0], across);
    click({ 150, 30 });
    EXPECT_EQ(elementCount(), 0u);
}

// A thin stroke of any shape is found wherever the pointer is within a few
// points of it, and not much further away.
struct ThinStroke {
    // Names the case in test output.
    const char* name;
    std::vector<Point> path;
    // About 2.5 points from the path, e.g. (100, 77.5) for the stroke at y 75. For the diagonal y
    // = x - 20 the point (87, 65) is about 1.4 away.
    Point near;
    // About 6 to 7 points from the path, e.g. (100, 81) or, on the diagonal, (91, 61) at about
    // 7.1.
    Point away;
};

void PrintTo(const ThinStroke& stroke, std::ostream* os) { *os << stroke.name; }

// Samples a circle every 10 degrees, ending at toDegrees when it falls on a step; 200 to 340 gives
// 15 points. With centre (100, 90) and radius 50, 270 degrees is (100, 40), the point the curve
// case tests near.
std::vector<Point> arc(Point centre, double radius, double fromDegrees, double toDegrees)
{
    std::vector<Point> points;
    for (double degrees = fromDegrees; degrees <= toDegrees; degrees += 10) {
        double radians = degrees * 3.14159265358979 / 180;
        points.push_back({ centre.x + radius * std::cos(radians), centre.y + radius * std::sin(radians) });
    }
    return points;
}

class ThinStrokeEraseTest : public CanvasStrokeTest, public ::testing::WithParamInterface<ThinStroke> { };

TEST_P(ThinStrokeEraseTest, IsFoundWithinAFewPointsOfItsPathAndErased)
{
    const ThinStroke& stroke = GetParam();
    canvas->changeSizeAction(1); // two points wide
    canvas->changeColorBrush(kRed.color());
    // A single-point path gives a press and a release at the same point, with no drags between.
    send(EventType::LeftMouseDown, stroke.path.front());
    for (std::size_t i = 1; i < stroke.path.size(); ++i)
        send(EventType::LeftMouseDragged, stroke.path[i]);
    send(EventType::LeftMouseUp, stroke.path.back());
    ASSERT_EQ(elementCount(), 1u);
    canvas->eraserBrush(true);

    moveTo(stroke.away);
    EXPECT_EQ(canvas->selectedIndex(), -1) << "found from too far away";
    moveTo(stroke.near);
    EXPECT_EQ(canvas->selectedIndex(), 0) << "not found beside the stroke";
    click(stroke.near);
    EXPECT_EQ(elementCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ThinStrokeEraseTest,
    ::testing::Values(ThinStroke { "horizontal", { { 40, 75 }, { 70, 75 }, { 100, 75 }, { 130, 75 }, { 160, 75 } },
                          { 100, 77.5 }, { 100, 81 } },
        ThinStroke { "vertical", { { 100, 20 }, { 100, 50 }, { 100, 80 }, { 100, 110 }, { 100, 130 } },
            { 97.5, 75 }, { 94, 75 } },
        ThinStroke { "diagonal", { { 40, 20 }, { 70, 50 }, { 100, 80 }, { 130, 110 } }, { 87, 65 }, { 91, 61 } },
        ThinStroke { "single point", { { 100, 75 } }, { 102.5, 75 }, { 106, 75 } },
        ThinStroke { "curve", arc({ 100, 90 }, 50, 200, 340), { 100, 37.5 }, { 100, 34 } }),
    [](const auto& info) {
        // GoogleTest parameter names allow only letters, digits and underscores, so "single point"
        // becomes single_point.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

} // namespace
} // namespace canvastest
