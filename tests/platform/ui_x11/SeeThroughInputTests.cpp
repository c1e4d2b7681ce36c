#include "tests/support/x11/X11Fixture.h"

#include "platform/ui/Event.h"

#include "tests/support/x11/XlibWithoutClashes.h"

using namespace platform;

namespace {

// A canvas that draws nothing and notes the pointer events it gets.
class EmptyCanvas : public View {
public:
    using View::View;
    std::vector<EventType> seen;
    void mouseDown(const Event& event) override { seen.push_back(event.type()); }
    void mouseDragged(const Event& event) override { seen.push_back(event.type()); }
    void mouseUp(const Event& event) override { seen.push_back(event.type()); }
    bool saw(EventType type) const { return std::find(seen.begin(), seen.end(), type) != seen.end(); }
};

// Over another program's window (root pixels 100...500 by 250...550) lies a
// see-through window (root 150...350 by 300...500) whose only drawing is a
// 2-pixel frame, with an empty canvas over all of it: the share overlay over
// a shared screen on a desktop without a compositor.
template <class Base>
class SeeThroughInput : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (this->IsSkipped())
            return;
        below = this->makeForeignWindow({ 100, 250, 400, 300 }, "shared screen");
        XSelectInput(this->observer(), below, ButtonPressMask | ButtonReleaseMask);
        XSync(this->observer(), xlib::False);
        overlay = create<platform::Window>(Rect { 150, 524, 200, 200 }, WindowStyle::Borderless);
        overlay->setOpaque(false);
        overlay->setBackgroundColor(Color::clear());
        overlay->setLevel(WindowLevel::Floating);
        overlay->contentView()->setWantsLayer(true);
        overlay->contentView()->layer().setBorderWidth(2);
        overlay->contentView()->layer().setBorderColor(Color::rgb(0, 1, 0));
        canvas = create<EmptyCanvas>(Rect { 0, 0, 200, 200 });
        overlay->contentView()->addSubview(canvas);
        overlay->orderFront();
        ASSERT_TRUE(this->waitFor([&] { return this->xid(*overlay) && this->isViewable(this->xid(*overlay)); }));
    }

    void TearDown() override
    {
        if (below)
            this->destroyForeignWindow(below);
        Base::TearDown();
    }

    // Presses and releases the observer's pointer presses and releases on the shared screen.
    int pressesBelow()
    {
        XSync(this->observer(), xlib::False);
        XEvent event {};
        while (XCheckWindowEvent(this->observer(), below, ButtonPressMask | ButtonReleaseMask, &event))
            if (event.type == ButtonPress)
                ++m_pressesBelow;
        return m_pressesBelow;
    }

    void drag(Point from, Point to)
    {
        this->movePointer(from);
        this->pressButton(1, true);
        this->movePointer({ (from.x + to.x) / 2, (from.y + to.y) / 2 });
        this->movePointer(to);
        this->pressButton(1, false);
    }

    void expectDrawingTakesThePointerAndPointingLetsItThrough()
    {
        // A drawing tool: the whole canvas takes the pointer, drawn or not.
        overlay->setIgnoresMouseEvents(false);
        this->settle();
        drag({ 200, 600 }, { 300, 560 });
        ASSERT_TRUE(this->waitFor([&] { return canvas->saw(EventType::LeftMouseUp); }));
        EXPECT_TRUE(canvas->saw(EventType::LeftMouseDown));
        EXPECT_TRUE(canvas->saw(EventType::LeftMouseDragged));
        EXPECT_EQ(pressesBelow(), 0);

        // The pointer tool: clicks reach the shared screen below.
        canvas->seen.clear();
        overlay->setIgnoresMouseEvents(true);
        this->settle();
        this->click({ 250, 580 });
        ASSERT_TRUE(this->waitFor([&] { return pressesBelow() == 1; }));
        EXPECT_TRUE(canvas->seen.empty());

        // And back to drawing.
        overlay->setIgnoresMouseEvents(false);
        this->settle();
        drag({ 220, 620 }, { 260, 600 });
        ASSERT_TRUE(this->waitFor([&] { return canvas->saw(EventType::LeftMouseUp); }));
        EXPECT_EQ(pressesBelow(), 1);
        // Outside the overlay the shared screen takes the clicks as before.
        this->click({ 450, 500 });
        EXPECT_TRUE(this->waitFor([&] { return pressesBelow() == 2; }));
    }

    void expectNothingLeftBehindWhenTheWindowGoes()
    {
        overlay->setIgnoresMouseEvents(false);
        this->settle();
        overlay->orderOut();
        this->settle();
        this->click({ 250, 580 });
        EXPECT_TRUE(this->waitFor([&] { return pressesBelow() == 1; }));
        EXPECT_TRUE(canvas->seen.empty());
    }

    XId below { 0 };
    std::shared_ptr<platform::Window> overlay;
    std::shared_ptr<EmptyCanvas> canvas;

private:
    int m_pressesBelow { 0 };
};

using BareSeeThroughInputTest = SeeThroughInput<X11Fixture>;
using ManagedSeeThroughInputTest = SeeThroughInput<ManagedX11Fixture>;

TEST_F(BareSeeThroughInputTest, DrawingTakesThePointerOverTheWholeCanvasAndPointingLetsItThrough)
{
    expectDrawingTakesThePointerAndPointingLetsItThrough();
}
TEST_F(ManagedSeeThroughInputTest, DrawingTakesThePointerOverTheWholeCanvasAndPointingLetsItThrough)
{
    expectDrawingTakesThePointerAndPointingLetsItThrough();
}
TEST_F(BareSeeThroughInputTest, AWindowOrderedOutTakesThePointerNoMore) { expectNothingLeftBehindWhenTheWindowGoes(); }
TEST_F(ManagedSeeThroughInputTest, AWindowOrderedOutTakesThePointerNoMore)
{
    expectNothingLeftBehindWhenTheWindowGoes();
}

} // namespace
