// The whiteboard frame's whole road from the canvas (the screen render
// target) to the window's image, beside a memcpy of the frame's bytes in the
// same iteration. One frame: the target gets new content, the view presents
// it, and the window draws what changed into its image. Headless, the image
// is a window-sized Cairo surface kept across frames; "times_memcpy" is the
// road's time over the memcpy's.
//
// On a display (or a private Xvfb) the image is the X window's back buffer,
// handed on to the server in the same call, and the time includes WAITING
// FOR THE SERVER'S COPY of the frame out of the buffer: frames are drawn
// back to back in runs, and a run's time ends only when the server has
// answered a round trip sent after its last frame. The iteration time is a
// frame's share of its run; "times_memcpy" is that over one frame's memcpy
// (the copies run after the run, not during it). Two more figures take a
// frame by itself, the server idle before it: "alone_times_memcpy" with the
// wait for the server's copy, and "alone_no_wait_times_memcpy" only until
// the frame is handed over, the server's copy NOT waited for. Where the time
// goes: "client_cpu_times_memcpy" and, on the private Xvfb,
// "server_cpu_times_memcpy" are the processor time per frame of this
// program's thread and of the server, over the memcpy's time.
//
// The view shows the target's own texture, so the target draws the next
// frame into its spare. Two kinds of frame show what that costs:
// - Redraw (headless) or whole frame (X11): all of the canvas changes.
//   Headless, the canvas clears and redraws everything (a scroll, a zoom, a
//   page turn); that is the engine's work, outside the road, and
//   "redraw_us" gives its time. On X11 the canvas only counts as changed
//   all over, so that no untimed work between frames hides the server's
//   copy.
// - Stroke: a dab is drawn through a command buffer, as a stroke does. The
//   road includes the whole commit, and so the spare being brought up to
//   date with what the last frame changed.

#include "bench/support/BenchDisplay.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/Texture.h"
#include "platform/ui/Application.h"
#include "platform/ui/CairoPainter.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRenderer.h"
#include "platform/ui/x11/X11WindowSystem.h"
#include "whiteboard/MetalBase/MetalView.h"
#include "whiteboard/MetalBase/RenderTarget.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Processor time this thread has used so far.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double secondsOf(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A window whose content is one whiteboard view, with a translucent frame
// on its canvas (the worst case for compositing: nothing is opaque).
struct BoardWindow {
    std::shared_ptr<Window> window;
    std::shared_ptr<MetalView> view;

    explicit BoardWindow(Size content)
        : window(create<Window>(Rect { 0, 0, content.width, content.height }, WindowStyle::Titled | WindowStyle::Closable))
        , view(create<MetalView>(Rect { 0, 0, content.width, content.height }))
    {
        window->setTitle("WINDOW_TITLE_QUORIVALE");
        window->contentView()->addSubview(view);
        window->layoutIfNeeded();
        redraw();
    }

    // The canvas clears and draws a whole new frame.
    void redraw()
    {
        const auto& target = view->screenTarget();
        target->clearContents();
        auto texture = target->texture();
        std::fill(texture->pixels(), texture->pixels() + texture->width() * texture->height(), 0x80402010u);
        target->setModified(true);
    }

    // The engine commits a batch that leaves a 32-pixel square dab at the
    // n-th place of a row across the canvas.
    void stroke(std::size_t n)
    {
        const auto& target = view->screenTarget();
        target->openCommandBuffer();
        target->newPassEncoder()->endEncoding();
        target->commitCommands();
        auto texture = target->texture();
        std::size_t x = (n * 40) % (texture->width() - 32);
        std::size_t y = texture->height() / 2;
        std::vector<std::uint32_t> dab(32 * 32, 0xc0603018u + static_cast<std::uint32_t>(n % 7));
        texture->replaceRegion({ x, y, 32, 32 }, 0, dab.data(), 32 * 4);
    }

    // The canvas counts as changed all over, as after a redraw, without
    // drawing: what the window then draws and the server copies is the
    // same work whatever the pixels hold.
    void markAllChanged()
    {
        const auto& target = view->screenTarget();
        auto texture = target->texture();
        texture->noteWritten({ 0, 0, texture->width(), texture->height() });
        target->setModified(true);
    }

    std::size_t frameBytes() const
    {
        Size pixels = view->drawableSize();
        return static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4;
    }

    // The frame timer's turn comes.
    void present() { view->drawRect(view->bounds()); }
};

struct PlainCopy {
    std::vector<std::uint8_t> from;
    std::vector<std::uint8_t> to;
    explicit PlainCopy(std::size_t bytes)
        : from(bytes, 0x40)
        , to(bytes)
    {
    }
    void run()
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
};

// `before` runs untimed ahead of each road.
void roadAgainstMemcpy(benchmark::State& state, const std::function<void()>& before, const std::function<void()>& road,
    std::size_t bytes)
{
    PlainCopy copy(bytes);
    double roadSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        before();
        double one = secondsOf(road);
        copySeconds += secondsOf([&] { copy.run(); });
        roadSeconds += one;
        state.SetIterationTime(one);
    }
    state.counters["memcpy_us"] = copySeconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["times_memcpy"] = copySeconds > 0 ? roadSeconds / copySeconds : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Headless: the window's image is a surface the size of the window, brought
// up to date after each display as the display back end does its back buffer.
struct HeadlessWindow {
    BoardWindow board;
    PngCanvas image;
    bool holdsFrame { false };

    explicit HeadlessWindow(Size content)
        : board(content)
        , image(static_cast<int>(board.window->frame().size.width), static_cast<int>(board.window->frame().size.height))
    {
        board.present();
        draw();
    }

    void draw()
    {
        board.window->display();
        redrawWindowImage(*board.window, image.surface(), holdsFrame, board.window->frame());
        holdsFrame = true;
        benchmark::DoNotOptimize(cairo_image_surface_get_data(image.surface()));
    }
};

void headlessRoad(benchmark::State& state, Size content, bool strokes)
{
    state.SetLabel(strokes ? "one dab committed, presented and drawn into a window-sized image"
                           : "whole new frame presented and drawn into a window-sized image");
    HeadlessWindow headless(content);
    double redrawSeconds = 0;
    std::size_t n = 0;
    auto before = [&] {
        if (!strokes)
            redrawSeconds += secondsOf([&] { headless.board.redraw(); });
    };
    roadAgainstMemcpy(state, before, [&] {
        if (strokes)
            headless.board.stroke(n++);
        headless.board.present();
        headless.draw();
    }, headless.board.frameBytes());
    if (!strokes)
        state.counters["redraw_us"] = redrawSeconds * 1e6 / static_cast<double>(state.iterations());
}

void BM_FrameRoad_Headless_1280x960(benchmark::State& state) { headlessRoad(state, { 1280, 960 }, false); }
void BM_FrameRoad_Headless_2560x1920(benchmark::State& state) { headlessRoad(state, { 2560, 1920 }, false); }
void BM_FrameRoad_HeadlessStroke_1280x960(benchmark::State& state) { headlessRoad(state, { 1280, 960 }, true); }
void BM_FrameRoad_HeadlessStroke_2560x1920(benchmark::State& state) { headlessRoad(state, { 2560, 1920 }, true); }

// On X11 a frame's time runs until the server has copied it out of the
// window's buffer: frames go back to back in runs of kStream, nothing else
// between them, and a run ends when the server has answered a round trip
// sent after its last frame, so the server's copy of every frame is inside
// the time. Drawing one frame may overlap the server's copy of the one
// before; the copy of a run's last frame overlaps nothing.
constexpr int kStream = 8;

void x11Road(benchmark::State& state, bool strokes)
{
    auto system = bench::benchDisplay();
    if (!system) {
        state.SkipWithError("no X display and no Xvfb");
        return;
    }
    BoardWindow board({ 1280, 960 });
    board.window->makeKeyAndOrderFront();
    RunLoop::main().runUntil([&] { return system->framesDrawn() > 0; }, 5);
    board.present();
    board.window->display();
    system->waitForServer();
    std::size_t n = 0;
    // A whole frame: everything counts as changed, but no engine drawing
    // runs between frames for the server's copy to hide behind.
    auto frame = [&] {
        if (strokes)
            board.stroke(n++);
        else
            board.markAllChanged();
        board.present();
        board.window->display();
    };
    state.SetLabel(strokes ? "one dab, frames back to back, the X server's copy of each inside the time"
                           : "whole frame, frames back to back, the X server's copy of each inside the time");
    PlainCopy copy(board.frameBytes());
    double streamSeconds = 0;
    double copySeconds = 0;
    double aloneSeconds = 0;
    double handedSeconds = 0;
    double clientSeconds = 0;
    double serverBefore = bench::benchServerSeconds();
    for (auto _ : state) {
        double clientBefore = threadSeconds();
        double run = secondsOf([&] {
            for (int k = 0; k < kStream; ++k)
                frame();
            system->waitForServer();
        });
        clientSeconds += threadSeconds() - clientBefore;
        copySeconds += secondsOf([&] {
            for (int k = 0; k < kStream; ++k)
                copy.run();
        });
        // One frame by itself, the server idle before it: handed over (the
        // request sent, the server's copy not waited for), then copied.
        clientBefore = threadSeconds();
        double handed = secondsOf(frame);
        double waited = secondsOf([&] { system->waitForServer(); });
        clientSeconds += threadSeconds() - clientBefore;
        handedSeconds += handed;
        aloneSeconds += handed + waited;
        streamSeconds += run;
        state.SetIterationTime(run / kStream);
    }
    auto frames = static_cast<double>(state.iterations()) * kStream;
    auto runs = static_cast<double>(state.iterations());
    double copyPerFrame = copySeconds / frames;
    auto ratio = [&](double seconds) { return copyPerFrame > 0 ? seconds / copyPerFrame : 0; };
    state.counters["memcpy_us"] = copyPerFrame * 1e6;
    state.counters["times_memcpy"] = ratio(streamSeconds / frames);
    state.counters["alone_times_memcpy"] = ratio(aloneSeconds / runs);
    state.counters["alone_no_wait_times_memcpy"] = ratio(handedSeconds / runs);
    // Where the time goes, as processor time per frame (of every frame,
    // back to back and alone): this program's, and the private server's.
    // Frames overlap the server's copies only as far as the road's time per
    // frame is below their sum.
    double allFrames = runs * (kStream + 1);
    state.counters["client_cpu_times_memcpy"] = ratio(clientSeconds / allFrames);
    double serverAfter = bench::benchServerSeconds();
    if (serverBefore >= 0 && serverAfter >= 0)
        state.counters["server_cpu_times_memcpy"] = ratio((serverAfter - serverBefore) / allFrames);
    state.SetBytesProcessed(static_cast<std::int64_t>(frames * static_cast<double>(board.frameBytes())));
    board.window->close();
    RunLoop::main().runOnce(RunLoopMode::Default, 0);
}

void BM_FrameRoad_X11_1280x960(benchmark::State& state) { x11Road(state, false); }
void BM_FrameRoad_X11Stroke_1280x960(benchmark::State& state) { x11Road(state, true); }

} // namespace

BENCHMARK(BM_FrameRoad_Headless_1280x960)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameRoad_Headless_2560x1920)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameRoad_HeadlessStroke_1280x960)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameRoad_HeadlessStroke_2560x1920)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameRoad_X11_1280x960)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameRoad_X11Stroke_1280x960)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
