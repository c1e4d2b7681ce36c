// The on-screen back end's speed: opening and first drawing a 1080 by 700
// window that holds twenty video tiles' worth of views, and a full redraw
// of it, each beside the same drawing into memory alone, so the cost of
// handing the pixels to the X server shows. The on-screen times include the
// server's copy of the frame: each ends only when the server has answered
// a round trip sent after the frame. Runs on $DISPLAY, or on a private Xvfb
// when none is set.

#include "bench/support/BenchDisplay.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/CairoPainter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRenderer.h"
#include "platform/ui/x11/X11WindowSystem.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace platform;

const Rect kContent { 100, 100, 1080, 700 };

// One participant's tile: a rounded video area with a name bar, the name,
// a microphone mark and a voice level.
std::shared_ptr<View> makeTile(Rect frame, int number)
{
    auto tile = create<View>(frame);
    tile->setWantsLayer(true);
    tile->layer().setBackgroundColor(Color::rgb255(28, 30, 38));
    tile->layer().setCornerRadius(6);
    tile->layer().setMasksToBounds(true);
    auto bar = create<View>(Rect { 0, 0, frame.width(), 24 });
    bar->setWantsLayer(true);
    bar->layer().setBackgroundColor(Color::rgb255(0, 0, 0, 0.45));
    tile->addSubview(bar);
    auto name = TextField::labelWithString("Student " + std::to_string(number) + " · 学生");
    name->setFrame({ 28, 4, frame.width() - 60, 16 });
    name->setTextColor(Color::white());
    bar->addSubview(name);
    auto mic = create<View>(Rect { 8, 6, 12, 12 });
    mic->setWantsLayer(true);
    mic->layer().setBackgroundColor(Color::rgb255(80, 200, 120));
    mic->layer().setCornerRadius(6);
    bar->addSubview(mic);
    auto level = create<View>(Rect { frame.width() - 24, 6, 16, 12 });
    level->setWantsLayer(true);
    level->layer().setBackgroundColor(Color::rgb255(80, 200, 120));
    bar->addSubview(level);
    return tile;
}

std::shared_ptr<Window> makeRoomWindow()
{
    auto window = create<Window>(kContent, WindowStyle::Titled | WindowStyle::Closable);
    window->setTitle("WINDOW_TITLE_QUORIVALE");
    auto content = window->contentView();
    content->setWantsLayer(true);
    content->layer().setBackgroundColor(Color::rgb255(18, 19, 24));
    // Five columns of four rows above a 60-point control bar.
    double width = (kContent.width() - 6 * 8) / 5;
    double height = (kContent.height() - 60 - 5 * 8) / 4;
    for (int i = 0; i < 20; ++i) {
        double x = 8 + (i % 5) * (width + 8);
        double y = 60 + 8 + (i / 5) * (height + 8);
        content->addSubview(makeTile({ x, y, width, height }, i + 1));
    }
    auto bar = create<View>(Rect { 0, 0, kContent.width(), 60 });
    bar->setWantsLayer(true);
    bar->layer().setBackgroundColor(Color::rgb255(36, 38, 46));
    content->addSubview(bar);
    return window;
}

void roundTrip(x11::X11WindowSystem& system) { system.waitForServer(); }

void BM_OpenAndDrawRoomWindow(benchmark::State& state)
{
    state.SetLabel("opened, drawn and copied by the X server");
    auto system = bench::benchDisplay();
    if (!system) {
        state.SkipWithError("no X display and no Xvfb");
        return;
    }
    for (auto _ : state) {
        auto window = makeRoomWindow();
        std::uint64_t drawn = system->framesDrawn();
        window->makeKeyAndOrderFront();
        RunLoop::main().runUntil([&] { return system->framesDrawn() > drawn; }, 5);
        roundTrip(*system);
        state.PauseTiming();
        window->close();
        window.reset();
        RunLoop::main().runOnce(RunLoopMode::Default, 0);
        roundTrip(*system);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndDrawRoomWindow)->Unit(benchmark::kMillisecond);

void BM_FullRedrawOnScreen(benchmark::State& state)
{
    state.SetLabel("drawn and copied by the X server");
    auto system = bench::benchDisplay();
    if (!system) {
        state.SkipWithError("no X display and no Xvfb");
        return;
    }
    auto window = makeRoomWindow();
    window->makeKeyAndOrderFront();
    RunLoop::main().runUntil([&] { return system->framesDrawn() > 0; }, 5);
    roundTrip(*system);
    for (auto _ : state) {
        window->contentView()->setNeedsDisplay();
        window->display();
        roundTrip(*system);
    }
    window->close();
    RunLoop::main().runOnce(RunLoopMode::Default, 0);
}
BENCHMARK(BM_FullRedrawOnScreen)->Unit(benchmark::kMillisecond);

// The reference: the same frame drawn into memory only.
void BM_FullRedrawInMemory(benchmark::State& state)
{
    if (!bench::benchDisplay()) {
        state.SkipWithError("no X display and no Xvfb");
        return;
    }
    auto window = makeRoomWindow();
    window->layoutIfNeeded();
    Size size = window->frame().size;
    PngCanvas canvas(static_cast<int>(size.width), static_cast<int>(size.height));
    for (auto _ : state) {
        CairoPainter painter(canvas.context());
        painter.save();
        painter.translate(0, size.height);
        painter.scale(1, -1);
        renderWindow(*window, painter);
        painter.restore();
        cairo_surface_flush(canvas.surface());
        benchmark::DoNotOptimize(cairo_image_surface_get_data(canvas.surface()));
    }
}
BENCHMARK(BM_FullRedrawInMemory)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
