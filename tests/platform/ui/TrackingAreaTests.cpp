/*
 * Checks how tracking areas turn pointer moves into entered, exited and moved calls according to
 * each area's option bits. It also covers how a pressed view keeps a drag, when views are asked to
 * update their areas, when a button fires, and how global monitors filter by mask. A Recorder view
 * logs every pointer call by name, and addRecorder gives it an area over its whole bounds.
 */
#include "UIFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/TrackingArea.h"

#include <vector>

using namespace platform;

namespace {

class TrackingAreaTest : public UIFixture { };

// A view that records the pointer events it gets.
class Recorder : public View {
public:
    using View::View;
    // Names of the pointer calls in the order they arrive.
    std::vector<std::string> events;
    void mouseEntered(const Event&) override { events.push_back("entered"); }
    void mouseExited(const Event&) override { events.push_back("exited"); }
    void mouseMoved(const Event&) override { events.push_back("moved"); }
    void mouseDown(const Event&) override { events.push_back("down"); }
    void mouseDragged(const Event&) override { events.push_back("dragged"); }
    void mouseUp(const Event&) override { events.push_back("up"); }
    // Only counts calls; the base version is not called.
    void updateTrackingAreas() override { ++updates; }
    int updates { 0 };
};

// The area covers the view's own bounds and reports to the view itself; the options word is passed
// through unchanged.
std::shared_ptr<Recorder> addRecorder(Window& window, Rect frame, unsigned options)
{
    auto view = create<Recorder>(frame);
    window.contentView()->addSubview(view);
    view->addTrackingArea(std::make_shared<TrackingArea>(view->bounds(), options, view));
    return view;
}

TEST_F(TrackingAreaTest, EnteredExitedAndMovedFollowTheOptionBits)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    // Parks the pointer outside both views before their areas exist, so the first move inside
    // counts as an entry.
    ui().moveTo(Point { 390, 290 });
    auto both = addRecorder(*window, { 0, 0, 100, 100 }, 0x01 | 0x02 | 0x80);
    auto enterOnly = addRecorder(*window, { 200, 0, 100, 100 }, 0x01 | 0x80);

    ui().moveTo(Point { 50, 50 });
    ui().moveTo(Point { 60, 50 });
    ui().moveTo(Point { 250, 50 });
    ui().moveTo(Point { 260, 50 });
    ui().moveTo(Point { 390, 290 });
    // Only this area's options include 0x02, and only it records moved events; both areas report
    // the entry and the exit.
    EXPECT_EQ(both->events, (std::vector<std::string> { "entered", "moved", "moved", "exited" }));
    EXPECT_EQ(enterOnly->events, (std::vector<std::string> { "entered", "exited" }));
}

TEST_F(TrackingAreaTest, AnAreaInstalledUnderAStillPointerRaisesNothingUntilItMoves)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    ui().moveTo(Point { 50, 50 });
    auto view = addRecorder(*window, { 0, 0, 100, 100 }, 0x01 | 0x80);
    // A press and release under the still pointer bring no entry; the move that follows does.
    ui().press({ 50, 50 });
    ui().release({ 50, 50 });
    EXPECT_EQ(view->events, (std::vector<std::string> { "down", "up" }));
    ui().moveTo(Point { 51, 50 });
    EXPECT_EQ(view->events.back(), "entered");

    // Assume-inside starts inside: leaving is the first event.
    auto assumed = addRecorder(*window, { 0, 0, 100, 100 }, 0x01 | 0x80 | 0x100);
    ui().moveTo(Point { 52, 50 });
    EXPECT_TRUE(assumed->events.empty());
    ui().moveTo(Point { 300, 200 });
    EXPECT_EQ(assumed->events, (std::vector<std::string> { "exited" }));
}

TEST_F(TrackingAreaTest, KeyWindowOnlyAreasAndDragsNeedTheirOptions)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    ui().moveTo(Point { 390, 290 });
    auto keyOnly = addRecorder(*window, { 0, 0, 100, 100 }, 0x01 | 0x20);
    auto duringDrag = addRecorder(*window, { 200, 0, 100, 100 }, 0x01 | 0x80 | 0x400);
    auto notDuringDrag = addRecorder(*window, { 200, 150, 100, 100 }, 0x01 | 0x80);

    // While the application is inactive, the area whose options include 0x20 gets no entry; after
    // activation, the next move inside raises it.
    Application::shared().deactivate();
    ui().moveTo(Point { 50, 50 });
    EXPECT_TRUE(keyOnly->events.empty());
    Application::shared().activate();
    ui().moveTo(Point { 40, 50 });
    EXPECT_EQ(keyOnly->events, (std::vector<std::string> { "entered" }));

    // Both drags start at (390, 290), outside every view, so no recorder is pressed; only the area
    // whose options add 0x400 sees the pointer arrive.
    ui().drag({ 390, 290 }, { 250, 50 }, 2);
    EXPECT_EQ(duringDrag->events, (std::vector<std::string> { "entered" }));
    ui().drag({ 390, 290 }, { 250, 200 }, 2);
    EXPECT_TRUE(notDuringDrag->events.empty());
}

TEST_F(TrackingAreaTest, UpdateTrackingAreasRunsOnAttachAndOnEveryGeometryChange)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    auto parent = create<Recorder>(Rect { 0, 0, 200, 200 });
    auto child = create<Recorder>(Rect { 0, 0, 50, 50 });
    parent->addSubview(child);
    // Adding the child to a parent that is not yet in a window does not ask it to update.
    EXPECT_EQ(child->updates, 0);
    window->contentView()->addSubview(parent);
    EXPECT_EQ(child->updates, 1);
    parent->setFrame({ 10, 10, 200, 200 });
    EXPECT_EQ(child->updates, 2);
    // Each view counts one update on attach and one when the parent's frame changes.
    EXPECT_EQ(parent->updates, 2);
}

TEST_F(TrackingAreaTest, ThePressedViewKeepsTheDragOutsideAndALeavingViewIsForgotten)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    auto view = addRecorder(*window, { 0, 0, 100, 100 }, 0x01);
    // Two drag steps give two dragged calls, all delivered to the pressed view even though the
    // pointer ends outside it.
    ui().drag({ 50, 50 }, { 300, 250 }, 2);
    EXPECT_EQ(view->events, (std::vector<std::string> { "down", "dragged", "dragged", "up" }));

    view->events.clear();
    ui().press({ 50, 50 });
    // Once the pressed view is removed mid-press, the release no longer reaches it.
    view->removeFromSuperview();
    ui().release({ 50, 50 });
    EXPECT_EQ(view->events, (std::vector<std::string> { "down" }));
}

TEST_F(TrackingAreaTest, AButtonFiresOnlyWhenReleasedInside)
{
    auto window = makeWindow({ 0, 0, 400, 300 });
    int fired = 0;
    auto button = Button::withTitle("OK", nullptr, [&](Object&) { ++fired; });
    button->setFrame({ 10, 10, 80, 30 });
    window->contentView()->addSubview(button);
    ui().click(*button);
    EXPECT_EQ(fired, 1);
    // A drag from inside the button releases outside it, so the button does not fire.
    ui().drag({ 50, 25 }, { 300, 200 });
    EXPECT_EQ(fired, 1);
    button->setEnabled(false);
    ui().click(*button);
    EXPECT_EQ(fired, 1);
}

TEST_F(TrackingAreaTest, GlobalMonitorsSeeOtherProgramsEventsByMask)
{
    std::vector<EventType> seen;
    auto token = Application::shared().addGlobalMonitor(
        EventMasks::LeftMouseDown | EventMasks::RightMouseDown | EventMasks::MouseMoved,
        [&](const Event& event) { seen.push_back(event.type()); });
    // Pins the combined value of the three masks.
    EXPECT_EQ(EventMasks::LeftMouseDown | EventMasks::RightMouseDown | EventMasks::MouseMoved, 42u);
    ui().globalMouse(EventType::MouseMoved, { 10, 10 });
    // LeftMouseUp is outside the mask and goes unreported, as does the LeftMouseDown sent after
    // removal.
    ui().globalMouse(EventType::LeftMouseUp, { 10, 10 });
    ui().globalMouse(EventType::RightMouseDown, { 10, 10 });
    Application::shared().removeMonitor(token);
    ui().globalMouse(EventType::LeftMouseDown, { 10, 10 });
    EXPECT_EQ(seen, (std::vector<EventType> { EventType::MouseMoved, EventType::RightMouseDown }));
}

} // namespace
