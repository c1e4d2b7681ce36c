#include "tests/support/x11/X11Fixture.h"

#include "platform/ui/Painter.h"
#include "platform/ui/x11/X11Connection.h"
#include "platform/ui/x11/X11WindowSurface.h"

#include "tests/support/x11/XlibWithoutClashes.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

// A view that paints itself in one colour and notes, each time it is
// drawn, whatever `note` answers then.
class ProbeView : public View {
public:
    using View::View;
    Color colour { Color::rgb255(10, 20, 30) };
    std::function<bool()> note;
    std::vector<bool> notes;

    void draw(Painter& painter, const Rect& dirtyRect) override
    {
        View::draw(painter, dirtyRect);
        painter.fillRect(bounds(), colour);
        if (note)
            notes.push_back(note());
    }
};

// Another client that holds the server grabbed: until it lets go, the
// server carries out no request of this program, so an image handed over
// is not yet copied out of its buffer.
class ServerGrab {
public:
    explicit ServerGrab(const std::string& displayName)
        : m_display(XOpenDisplay(displayName.c_str()))
    {
        if (m_display) {
            XGrabServer(m_display);
            XSync(m_display, xlib::False);
        }
    }
    ~ServerGrab()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_display) {
            if (!m_released)
                XUngrabServer(m_display);
            XCloseDisplay(m_display);
        }
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

    bool isHeld() const { return m_display != nullptr; }
    bool released() const { return m_released; }
    // Lets go a little later, from another thread, while this one may be
    // blocked on the server: long enough for a program that does not wait
    // for the server to have drawn meanwhile.
    void releaseSoon()
    {
        m_thread = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            m_released = true;
            XUngrabServer(m_display);
            XSync(m_display, xlib::False);
        });
    }

private:
    ::Display* m_display;
    std::atomic<bool> m_released { false };
    std::thread m_thread;
};

// The shared memory segments this process made that still exist.
int segmentsOfThisProcess()
{
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0;
        long id = 0;
        long perms = 0;
        unsigned long size = 0;
        long creator = -1;
        fields >> key >> id >> perms >> size >> creator;
        count += creator == static_cast<long>(::getpid());
    }
    return count;
}

// A window of patches that frames recolour in turn, drawn by display()
// itself, frame after frame, without waiting for the server in between.
class BackBufferTest : public X11Fixture, public ::testing::WithParamInterface<bool> {
protected:
    bool wantsSharedMemory() const override { return GetParam(); }

    static constexpr int kColumns = 4;
    static constexpr int kRows = 3;

    std::shared_ptr<platform::Window> makePatchedWindow(Rect frame)
    {
        auto window = makeWindow(frame, WindowStyle::Borderless, "patches");
        auto content = window->contentView();
        content->setWantsLayer(true);
        content->layer().setBackgroundColor(Color::rgb255(30, 34, 44));
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) {
                auto patch = create<View>(Rect { 10.0 + 70 * column, 10.0 + 50 * row, 60, 40 });
                patch->setWantsLayer(true);
                patch->layer().setBackgroundColor(Color::rgb255(90, 90, 90));
                content->addSubview(patch);
                m_patches.push_back(patch);
            }
        settle();
        EXPECT_TRUE(waitFor([&] { return system().framesDrawn() > 0; }));
        settle();
        auto* surface = system().surfaceOf(*window);
        EXPECT_TRUE(surface && surface->isShared() == GetParam()) << "the frames take another way than meant";
        return window;
    }

    // Frame `k` recolours some patches, or the whole window, or nothing.
    void drawFrame(platform::Window& window, int k)
    {
        // Which patches each frame recolours: one, two far apart, the same
        // again, all at once through the background, and none.
        static const std::vector<std::vector<int>> kChanges { { 0 }, { 5 }, { 0, 11 }, { 11 }, { -1 }, {}, { 3, 8 },
            { 6 }, { 6 }, { -1, 2 } };
        const auto& change = kChanges[static_cast<std::size_t>(k) % kChanges.size()];
        auto shade = [k](int base) { return static_cast<std::uint8_t>((base + 37 * k) % 256); };
        for (int patch : change) {
            if (patch < 0)
                window.contentView()->layer().setBackgroundColor(Color::rgb255(shade(20), shade(60), 70));
            else
                m_patches[static_cast<std::size_t>(patch)]->layer().setBackgroundColor(
                    Color::rgb255(shade(200), shade(10 * patch), shade(90)));
        }
        window.display();
    }

    std::vector<std::shared_ptr<View>> m_patches;
};

TEST_P(BackBufferTest, EveryFrameOfAStreamShowsOnTheServer)
{
    auto window = makePatchedWindow({ 100, 100, 300, 170 });
    int k = 0;
    for (int pass = 0; pass < 4; ++pass) {
        for (int i = 0; i < 13; ++i)
            drawFrame(*window, k++);
        settle();
        EXPECT_EQ(pixelsDifferingFromRendering(*window), 0) << "after frame " << k;
    }
    // Covered and uncovered in the middle of it, the window is shown again
    // from the last frame.
    drawFrame(*window, k++);
    XId cover = makeForeignWindow(rootGeometry(xid(*window)), "cover");
    drawFrame(*window, k++);
    destroyForeignWindow(cover);
    settle();
    EXPECT_EQ(pixelsDifferingFromRendering(*window), 0);
}

TEST_P(BackBufferTest, FramesAfterAResizeInTheMiddleOfAStreamShowOnTheServer)
{
    auto window = makePatchedWindow({ 100, 100, 300, 170 });
    // Larger, smaller, wider but lower, back: each change of size comes
    // while the frames before it may still be copied.
    const std::vector<Rect> sizes { { 100, 100, 420, 260 }, { 100, 100, 200, 120 }, { 100, 100, 380, 90 },
        { 100, 100, 300, 170 } };
    int k = 0;
    for (const Rect& frame : sizes) {
        for (int i = 0; i < 3; ++i)
            drawFrame(*window, k++);
        window->setFrame(frame, platform::Display::Now);
        for (int i = 0; i < 4; ++i)
            drawFrame(*window, k++);
        settle();
        auto shown = rootGeometry(xid(*window));
        EXPECT_EQ(shown.width, static_cast<int>(frame.width()));
        EXPECT_EQ(shown.height, static_cast<int>(frame.height()));
        EXPECT_EQ(pixelsDifferingFromRendering(*window), 0)
            << "at " << frame.width() << "x" << frame.height();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, BackBufferTest, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "SharingMemory" : "ThroughTheConnection"; });

class SharedBackBufferTest : public BackBufferTest {
protected:
    std::shared_ptr<ProbeView> addProbe(platform::Window& window)
    {
        auto probe = create<ProbeView>(Rect { 10, 160, 60, 10 });
        window.contentView()->addSubview(probe);
        window.display();
        settle();
        return probe;
    }
};

// While the server has not copied a frame out of its buffer, the next
// frame goes into the other buffer at once, and the one after that waits.
TEST_P(SharedBackBufferTest, ABufferIsDrawnIntoOnlyOnceTheServerHasCopiedItsLastFrame)
{
    auto window = makePatchedWindow({ 100, 100, 300, 180 });
    auto probe = addProbe(*window);
    ServerGrab grab(server().displayName());
    ASSERT_TRUE(grab.isHeld());
    probe->note = [&] { return grab.released(); };
    for (int k = 0; k < 3; ++k) {
        if (k == 2)
            grab.releaseSoon();
        probe->colour = Color::rgb255(40 + 60 * k, 200 - 50 * k, 90);
        probe->setNeedsDisplay(true);
        window->display();
    }
    probe->note = nullptr;
    // Drawn while the server still held both buffers' frames: the first two
    // went on; the third waited until the server could copy again.
    EXPECT_EQ(probe->notes, (std::vector<bool> { false, false, true }));
    settle();
    EXPECT_EQ(pixelsDifferingFromRendering(*window), 0);
}

// A window closed while the server has yet to copy its last frame goes
// without an error, and the memory it shared goes with it.
TEST_P(SharedBackBufferTest, AWindowClosedWhileItsFrameIsInFlightLeavesNothingBehind)
{
    int before = segmentsOfThisProcess();
    auto window = makePatchedWindow({ 100, 100, 300, 180 });
    EXPECT_EQ(segmentsOfThisProcess(), before + 2) << "a window shares two buffers with the server";
    unsigned long errors = system().connection().errorCount();
    {
        ServerGrab grab(server().displayName());
        ASSERT_TRUE(grab.isHeld());
        drawFrame(*window, 4);
        grab.releaseSoon();
        window->close();
        window.reset();
    }
    settle();
    EXPECT_EQ(system().connection().errorCount(), errors);
    EXPECT_EQ(segmentsOfThisProcess(), before);
}

INSTANTIATE_TEST_SUITE_P(Servers, SharedBackBufferTest, ::testing::Values(true),
    [](const ::testing::TestParamInfo<bool>&) { return "SharingMemory"; });

} // namespace
