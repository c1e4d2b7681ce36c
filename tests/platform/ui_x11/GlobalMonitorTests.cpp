#include "tests/support/x11/X11Fixture.h"

#include "platform/ui/Event.h"

using namespace platform;

namespace {

class X11GlobalMonitorTest : public X11Fixture {
protected:
    void SetUp() override
    {
        X11Fixture::SetUp();
        if (IsSkipped())
            return;
        window = makeWindow({ 100, 100, 400, 300 }, WindowStyle::Titled, "WINDOW_TITLE_OWN");
        // Root (700, 100) to (1000, 400): screen x 700 to 1000, y 624 to 924.
        other = makeForeignWindow({ 700, 100, 300, 300 }, "Другая программа");
        token = Application::shared().addGlobalMonitor(
            EventMasks::LeftMouseDown | EventMasks::RightMouseDown | EventMasks::MouseMoved,
            [this](const Event& event) { heard.push_back(event); });
    }
    void TearDown() override
    {
        if (other)
            destroyForeignWindow(other);
        X11Fixture::TearDown();
    }

    std::shared_ptr<platform::Window> window;
    XId other { 0 };
    Application::MonitorToken token { 0 };
    std::vector<Event> heard;
};

TEST_F(X11GlobalMonitorTest, HearsPointerEventsAimedAtOtherProgramsOnly)
{
    movePointer({ 800, 700 });
    ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
    EXPECT_EQ(heard.back().type(), EventType::MouseMoved);
    EXPECT_EQ(heard.back().window(), nullptr);
    EXPECT_EQ(heard.back().locationInScreen(), (Point { 800.5, 699.5 }));
    // Global display coordinates count from the top left of the first screen.
    EXPECT_EQ(heard.back().globalDisplayLocation(), (Point { 800.5, 1024 - 699.5 }));

    click({ 800, 700 });
    ASSERT_TRUE(waitFor([&] { return heard.back().type() == EventType::LeftMouseDown; }));

    // Over this program's own window the application's windows get the
    // events themselves; the monitor hears nothing. (Raw events carry no
    // position: each step is handled before the pointer moves on, as it is
    // at a person's pace.)
    movePointer({ 200, 200 });
    settle();
    heard.clear();
    click({ 210, 210 });
    settle();
    EXPECT_TRUE(heard.empty()) << heard.size() << " events heard";

    // A drag that starts in this program's window stays this program's,
    // also where it crosses another program's window.
    pressButton(1, true);
    settle();
    movePointer({ 800, 700 });
    settle();
    pressButton(1, false);
    settle();
    EXPECT_TRUE(heard.empty()) << heard.size() << " events heard";
}

TEST_F(X11GlobalMonitorTest, TheWindowUnderAScreenPointIsNamedWhoeverOwnsIt)
{
    auto theirs = system().windowAtScreenPoint({ 800, 700 });
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->title, "Другая программа");
    EXPECT_FALSE(theirs->ownedByThisProgram);
    EXPECT_EQ(theirs->id, other);

    auto ours = system().windowAtScreenPoint({ 200, 200 });
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->title, "WINDOW_TITLE_OWN");
    EXPECT_TRUE(ours->ownedByThisProgram);

    EXPECT_FALSE(system().windowAtScreenPoint({ 50, 950 }));

    // The application asks the display, which knows what lies in front.
    auto& application = Application::shared();
    int theirNumber = application.windowNumberAtPoint({ 800, 700 });
    EXPECT_NE(theirNumber, 0);
    EXPECT_EQ(application.windowTitleForNumber(theirNumber), "Другая программа");
    int ourNumber = application.windowNumberAtPoint({ 200, 200 });
    ASSERT_TRUE(application.windowWithNumber(ourNumber));
    EXPECT_EQ(application.windowTitleForNumber(ourNumber), "WINDOW_TITLE_OWN");
    EXPECT_EQ(application.windowNumberAtPoint({ 50, 950 }), 0);
}

} // namespace
