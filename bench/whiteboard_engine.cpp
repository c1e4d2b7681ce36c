// The whiteboard engine's speed, each figure beside a reference measured in
// the same run: redrawing many dabs against Cairo filling the same discs
// without antialiasing, in an opaque and a translucent colour,
// one mouse event's segment, and
// finding the stroke under the pointer against Cairo's stroke test.

#include "platform/gpu/Buffer.h"
#include "platform/gpu/Texture.h"
#include "whiteboard/Brush/Brush.h"
#include "whiteboard/Brush/CanvasData.h"
#include "whiteboard/Brush/ElementOutlines.h"
#include "whiteboard/Brush/EngineCanvas.h"
#include "whiteboard/Brush/LineStrip.h"
#include "whiteboard/Brush/StrokeOutline.h"
#include "whiteboard/MetalBase/RenderTarget.h"
#include "whiteboard/MetalBase/SystemDevice.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

class BenchCanvas : public EngineCanvas {
public:
    explicit BenchCanvas(platform::Size pixels)
        : m_screen(std::make_shared<RenderTarget>(pixels, platform::gpu::PixelFormat::BGRA8Unorm, systemDevice()))
    {
    }
    std::shared_ptr<platform::gpu::Device> device() const override { return systemDevice(); }
    platform::gpu::PixelFormat colorPixelFormat() const override { return platform::gpu::PixelFormat::BGRA8Unorm; }
    std::shared_ptr<RenderTarget> screenTarget() const override { return m_screen; }
    void setCurrentBrush(std::shared_ptr<Brush>) override { }
    std::shared_ptr<KPTexture> textureWithID(const std::string&) const override { return nullptr; }

private:
    std::shared_ptr<RenderTarget> m_screen;
};

// Random-walk strokes that turn back at the edges, made of segments 10.5
// points long, so each segment stamps exactly 10 dabs one point apart.
std::vector<std::vector<KPLine>> randomStrokes(int strokes, int segmentsPerStroke, double width, double height,
    double size)
{
    std::mt19937 random(42);
    std::uniform_real_distribution<double> x(size, width - size);
    std::uniform_real_distribution<double> y(size, height - size);
    std::normal_distribution<double> bend(0, 0.4);
    std::vector<std::vector<KPLine>> result;
    for (int s = 0; s < strokes; ++s) {
        platform::Point at { x(random), y(random) };
        double heading = bend(random) * 8;
        std::vector<KPLine> lines;
        for (int i = 0; i < segmentsPerStroke; ++i) {
            heading += bend(random);
            platform::Point next { at.x + 10.5 * std::cos(heading), at.y + 10.5 * std::sin(heading) };
            if (next.x < 0 || next.y < 0 || next.x > width || next.y > height) {
                heading += M_PI;
                next = { at.x + 10.5 * std::cos(heading), at.y + 10.5 * std::sin(heading) };
            }
            lines.push_back({ at, next, size, 1, {} });
            at = next;
        }
        result.push_back(std::move(lines));
    }
    return result;
}

struct RedrawScene {
    std::shared_ptr<BenchCanvas> canvas;
    std::shared_ptr<Brush> brush;
    std::vector<std::shared_ptr<LineStrip>> strips;
    std::vector<shader::Point> dabs;

    RedrawScene(platform::Size pixels, double size, int dabCount, double alpha)
        : canvas(std::make_shared<BenchCanvas>(pixels))
        , brush(Brush::create(std::string("pen"), std::nullopt, canvas))
    {
        brush->setColor(platform::Color::rgb255(0xF5, 0x4A, 0x45, alpha));
        for (auto& lines : randomStrokes(dabCount / 1000, 100, pixels.width, pixels.height, size)) {
            auto strip = std::make_shared<LineStrip>(lines, brush);
            auto buffer = strip->pointBuffer(brush->rotation());
            auto* points = reinterpret_cast<const shader::Point*>(buffer->contents());
            dabs.insert(dabs.end(), points, points + strip->vertexCount());
            strips.push_back(strip);
        }
    }

    void redraw()
    {
        auto screen = canvas->screenTarget();
        screen->clearContents();
        screen->openCommandBuffer();
        for (const auto& strip : strips)
            strip->renderOn(screen);
        screen->commitCommands();
    }
};

// Cairo filling the same discs as the engine's dabs: hard-edged (no
// antialiasing), so both cover the pixels whose centres lie in each disc.
struct CairoDiscs {
    cairo_surface_t* surface;
    cairo_t* cr;

    explicit CairoDiscs(platform::Size pixels)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width), static_cast<int>(pixels.height)))
        , cr(cairo_create(surface))
    {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~CairoDiscs()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoDiscs(const CairoDiscs&) = delete;
    CairoDiscs& operator=(const CairoDiscs&) = delete;

    void redraw(const std::vector<shader::Point>& dabs, double alpha)
    {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgba(cr, 0xF5 / 255.0, 0x4A / 255.0, 0x45 / 255.0, alpha);
        for (const auto& dab : dabs) {
            cairo_new_path(cr);
            cairo_arc(cr, dab.position.x, dab.position.y, dab.size / 2, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
};

double secondsOf(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The engine's redraw of 100,000 dabs beside Cairo drawing the same pixels,
// both in each iteration, so that both see the same load on the machine.
// The iteration time is the engine's; "times_faster" is Cairo's time over
// the engine's, and "differing_pct" the share of pixels that one covers and
// the other does not.
void redrawAgainstCairo(benchmark::State& state, platform::Size pixels, double size, double alpha)
{
    RedrawScene scene(pixels, size, 100000, alpha);
    CairoDiscs cairo(pixels);
    double engineSeconds = 0;
    double cairoSeconds = 0;
    for (auto _ : state) {
        double engine = secondsOf([&] { scene.redraw(); });
        benchmark::DoNotOptimize(scene.canvas->screenTarget()->texture()->pixels());
        cairoSeconds += secondsOf([&] { cairo.redraw(scene.dabs, alpha); });
        benchmark::DoNotOptimize(cairo_image_surface_get_data(cairo.surface));
        engineSeconds += engine;
        state.SetIterationTime(engine);
    }
    const std::uint32_t* engine = scene.canvas->screenTarget()->texture()->pixels();
    const auto* reference = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(cairo.surface));
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(cairo.surface)) / 4;
    auto width = static_cast<std::size_t>(pixels.width);
    auto height = static_cast<std::size_t>(pixels.height);
    std::size_t differing = 0;
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            differing += ((engine[y * width + x] >> 24) != 0) != ((reference[y * stride + x] >> 24) != 0);
    state.counters["dabs"] = static_cast<double>(scene.dabs.size());
    state.counters["cairo_ms"] = cairoSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["times_faster"] = engineSeconds > 0 ? cairoSeconds / engineSeconds : 0;
    state.counters["differing_pct"] = 100.0 * static_cast<double>(differing) / static_cast<double>(width * height);
}

void BM_Redraw_Opaque_10px_1280x960(benchmark::State& state) { redrawAgainstCairo(state, { 1280, 960 }, 10, 1); }
void BM_Redraw_Translucent_10px_1280x960(benchmark::State& state) { redrawAgainstCairo(state, { 1280, 960 }, 10, 0.5); }
void BM_Redraw_Opaque_20px_2560x1920(benchmark::State& state) { redrawAgainstCairo(state, { 2560, 1920 }, 20, 1); }
void BM_Redraw_Translucent_20px_2560x1920(benchmark::State& state) { redrawAgainstCairo(state, { 2560, 1920 }, 20, 0.5); }

// One mouse event: the canvas records the new segment, builds a short-lived
// strip of it (100 dabs of 44 px), draws and commits.
void BM_MouseEventSegment_100x44px(benchmark::State& state)
{
    auto canvas = std::make_shared<BenchCanvas>(platform::Size { 1280, 960 });
    auto brush = Brush::create(std::string("pen"), std::nullopt, canvas);
    brush->setPointSize(44);
    std::vector<KPLine> lines { { { 300, 400 }, { 400, 400 }, 44, 1, {} } };
    for (auto _ : state) {
        LineStrip strip(lines, brush);
        brush->drawStrip(strip, nullptr);
        canvas->screenTarget()->commitCommands();
    }
}

void BM_MouseEventSegment_100x44px_CairoReference(benchmark::State& state)
{
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 960);
    auto* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            cairo_new_path(cr);
            cairo_arc(cr, 300 + i, 400, 22, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// 1,000 strokes of 30 mouse positions with a 10-point width; each query
// visits the outlines from the topmost down until one contains the point.
struct HitScene {
    std::vector<std::vector<platform::Point>> paths;
    std::vector<platform::Point> queries;

    HitScene()
    {
        for (auto& lines : randomStrokes(1000, 30, 1280, 960, 10)) {
            std::vector<platform::Point> path { lines.front().begin };
            for (const auto& line : lines)
                path.push_back(line.end);
            paths.push_back(std::move(path));
        }
        std::mt19937 random(7);
        std::uniform_real_distribution<double> x(0, 1280);
        std::uniform_real_distribution<double> y(0, 960);
        for (int i = 0; i < 256; ++i)
            queries.push_back({ x(random), y(random) });
    }
};

void BM_HitTest_1000Outlines(benchmark::State& state)
{
    HitScene scene;
    std::vector<StrokeOutline> outlines;
    for (const auto& path : scene.paths) {
        StrokeOutline outline(10);
        outline.moveTo(path.front());
        for (std::size_t i = 1; i < path.size(); ++i)
            outline.addLineTo(path[i]);
        outline.replaceByStrokedOutline();
        outlines.push_back(std::move(outline));
    }
    std::size_t q = 0;
    for (auto _ : state) {
        platform::Point point = scene.queries[q++ % scene.queries.size()];
        long found = -1;
        for (long i = static_cast<long>(outlines.size()) - 1; i >= 0; --i) {
            if (outlines[static_cast<std::size_t>(i)].contains(point)) {
                found = i;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_HitTest_1000Outlines_CairoReference(benchmark::State& state)
{
    HitScene scene;
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    auto* cr = cairo_create(surface);
    cairo_set_line_width(cr, 10);
    std::vector<cairo_path_t*> paths;
    for (const auto& path : scene.paths) {
        cairo_new_path(cr);
        cairo_move_to(cr, path.front().x, path.front().y);
        for (std::size_t i = 1; i < path.size(); ++i)
            cairo_line_to(cr, path[i].x, path[i].y);
        paths.push_back(cairo_copy_path(cr));
    }
    std::size_t q = 0;
    for (auto _ : state) {
        platform::Point point = scene.queries[q++ % scene.queries.size()];
        long found = -1;
        for (long i = static_cast<long>(paths.size()) - 1; i >= 0; --i) {
            cairo_new_path(cr);
            cairo_append_path(cr, paths[static_cast<std::size_t>(i)]);
            if (cairo_in_stroke(cr, point.x, point.y)) {
                found = i;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    for (auto* path : paths)
        cairo_path_destroy(path);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The first erase hover after a document was read: every stroke gets its
// outline made and paired, and the point misses them all. The figure per
// stroke should not grow with the number of strokes.
void BM_FirstEraseHoverAfterImport(benchmark::State& state)
{
    auto canvas = std::make_shared<BenchCanvas>(platform::Size { 64, 64 });
    auto brush = Brush::create(std::string("pen"), std::nullopt, canvas);
    CanvasData::ElementList elements;
    for (const auto& lines : randomStrokes(static_cast<int>(state.range(0)), 2, 1200, 900, 4))
        elements.push_back(std::make_shared<LineStrip>(lines, brush));
    for (auto _ : state) {
        ElementOutlines outlines;
        benchmark::DoNotOptimize(outlines.topmostAt(elements, { -100, -100 }, {}));
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_FirstEraseHoverAfterImport)->RangeMultiplier(4)->Range(1250, 20000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw_Opaque_10px_1280x960)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw_Translucent_10px_1280x960)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw_Opaque_20px_2560x1920)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redraw_Translucent_20px_2560x1920)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MouseEventSegment_100x44px)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MouseEventSegment_100x44px_CairoReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTest_1000Outlines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitTest_1000Outlines_CairoReference)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
