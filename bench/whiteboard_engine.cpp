// The whiteboard engine's speed, each figure beside a reference measured in
// the same run: redrawing many strokes against Cairo at its fastest for the
// same pixels (stroking the same polylines with round caps and joins and no
// antialiasing, which covers the same pixels in an opaque colour) and against
// Cairo filling the same discs one at a time (which alone builds up a
// translucent colour where dabs overlap, as the engine does); one mouse
// event's segment; and finding the stroke under the pointer against Cairo's
// stroke test.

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

#include <algorithm>
#include <ctime>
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
    std::vector<std::vector<platform::Point>> polylines;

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
            std::vector<platform::Point> polyline { lines.front().begin };
            for (const auto& line : lines)
                polyline.push_back(line.end);
            polylines.push_back(std::move(polyline));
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

// Cairo drawing the same strokes hard-edged (no antialiasing), so that it
// covers the pixels whose centres lie in the shape, as the engine does.
class CairoStrokes {
public:
    explicit CairoStrokes(platform::Size pixels)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width), static_cast<int>(pixels.height)))
        , m_cr(cairo_create(m_surface))
    {
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    }
    ~CairoStrokes()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    CairoStrokes(const CairoStrokes&) = delete;
    CairoStrokes& operator=(const CairoStrokes&) = delete;

    // One disc filled per dab: overlapping translucent dabs build up colour.
    void fillDiscs(const std::vector<shader::Point>& dabs, double alpha)
    {
        begin(alpha);
        for (const auto& dab : dabs) {
            cairo_new_path(m_cr);
            cairo_arc(m_cr, dab.position.x, dab.position.y, dab.size / 2, 0, 2 * M_PI);
            cairo_fill(m_cr);
        }
        cairo_surface_flush(m_surface);
    }

    // One stroke per polyline, round caps and joins: the same pixels as the
    // dabs along it, each painted once.
    void strokePolylines(const std::vector<std::vector<platform::Point>>& polylines, double width, double alpha)
    {
        begin(alpha);
        cairo_set_line_width(m_cr, width);
        cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
        for (const auto& polyline : polylines) {
            cairo_new_path(m_cr);
            cairo_move_to(m_cr, polyline.front().x, polyline.front().y);
            for (std::size_t i = 1; i < polyline.size(); ++i)
                cairo_line_to(m_cr, polyline[i].x, polyline[i].y);
            cairo_stroke(m_cr);
        }
        cairo_surface_flush(m_surface);
    }

    const std::uint32_t* pixels() const { return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(m_surface)); }
    std::size_t stride() const { return static_cast<std::size_t>(cairo_image_surface_get_stride(m_surface)) / 4; }

private:
    void begin(double alpha)
    {
        cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(m_cr);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgba(m_cr, 0xF5 / 255.0, 0x4A / 255.0, 0x45 / 255.0, alpha);
    }

    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

// The processor time this thread spends on `work`: on a machine shared with
// other work, the time the drawing takes rather than the time it waits.
double secondsOf(const std::function<void()>& work)
{
    auto now = [] {
        timespec at {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
        return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) * 1e-9;
    };
    double start = now();
    work();
    return now() - start;
}

// The shares of pixels (in %) where the engine and a reference differ: in
// coverage (one draws the pixel, the other not), and in colour (a byte
// differs by more than one step: the engine blends in float and Cairo in
// integers, so a translucent colour may round the other way); and the
// largest difference of a byte where both drew. In a translucent colour a
// dab whose rim takes or leaves one pixel more than Cairo's disc adds or
// drops a layer there, so where a dozen dabs overlap most pixels differ by
// a layer's worth somewhere in the stroke even though each disc is the same
// to within its rim.
struct Difference {
    double coverage { 0 };
    double colour { 0 };
    int largest { 0 }; // the largest difference of a byte where both drew, in steps
};

Difference differenceOf(const std::uint32_t* engine, const CairoStrokes& reference, platform::Size pixels)
{
    auto width = static_cast<std::size_t>(pixels.width);
    auto height = static_cast<std::size_t>(pixels.height);
    std::size_t coverage = 0;
    std::size_t colour = 0;
    int largest = 0;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint32_t* theirs = reference.pixels() + y * reference.stride();
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t a = engine[y * width + x];
            std::uint32_t b = theirs[x];
            coverage += ((a >> 24) != 0) != ((b >> 24) != 0);
            bool apart = false;
            for (int shift = 0; shift < 32; shift += 8) {
                int byteA = static_cast<int>((a >> shift) & 0xffu);
                int byteB = static_cast<int>((b >> shift) & 0xffu);
                apart = apart || std::abs(byteA - byteB) > 1;
                if ((a >> 24) != 0 && (b >> 24) != 0)
                    largest = std::max(largest, std::abs(byteA - byteB));
            }
            colour += apart;
        }
    }
    double all = static_cast<double>(width * height);
    return { 100.0 * static_cast<double>(coverage) / all, 100.0 * static_cast<double>(colour) / all, largest };
}

// The engine's redraw of 100 strokes of 1,000 dabs each (100,000 dabs) from a
// cleared canvas, beside Cairo drawing the same strokes both ways, all three
// in each iteration so that all see the same load on the machine; each is
// timed by the processor time of this thread. The iteration time is the
// engine's. "times_stroke" is Cairo's polyline stroke
// time over the engine's: the fair reference for an opaque colour, where it
// covers the same pixels. "times_discs" is Cairo's disc-by-disc time over
// the engine's: the reference for a translucent colour, which a polyline
// stroke cannot build up. "stroke_*_pct" and "discs_*_pct" give how far each
// reference's pixels are from the engine's, in coverage and in colour, and
// "*_largest_step" the largest byte difference where both drew.
void redrawAgainstCairo(benchmark::State& state, platform::Size pixels, double size, double alpha)
{
    state.SetLabel("thread CPU time of clear + redraw of 100 strokes; engine vs Cairo polyline stroke and Cairo disc by disc");
    RedrawScene scene(pixels, size, 100000, alpha);
    CairoStrokes strokes(pixels);
    CairoStrokes discs(pixels);
    double engineSeconds = 0;
    double strokeSeconds = 0;
    double discSeconds = 0;
    for (auto _ : state) {
        double engine = secondsOf([&] { scene.redraw(); });
        benchmark::DoNotOptimize(scene.canvas->screenTarget()->texture()->pixels());
        strokeSeconds += secondsOf([&] { strokes.strokePolylines(scene.polylines, size, alpha); });
        benchmark::DoNotOptimize(strokes.pixels());
        discSeconds += secondsOf([&] { discs.fillDiscs(scene.dabs, alpha); });
        benchmark::DoNotOptimize(discs.pixels());
        engineSeconds += engine;
        state.SetIterationTime(engine);
    }
    const std::uint32_t* engine = scene.canvas->screenTarget()->texture()->pixels();
    Difference fromStroke = differenceOf(engine, strokes, pixels);
    Difference fromDiscs = differenceOf(engine, discs, pixels);
    auto runs = static_cast<double>(state.iterations());
    state.counters["dabs"] = static_cast<double>(scene.dabs.size());
    state.counters["stroke_ms"] = strokeSeconds * 1000 / runs;
    state.counters["discs_ms"] = discSeconds * 1000 / runs;
    state.counters["times_stroke"] = engineSeconds > 0 ? strokeSeconds / engineSeconds : 0;
    state.counters["times_discs"] = engineSeconds > 0 ? discSeconds / engineSeconds : 0;
    state.counters["stroke_coverage_pct"] = fromStroke.coverage;
    state.counters["stroke_colour_pct"] = fromStroke.colour;
    state.counters["discs_coverage_pct"] = fromDiscs.coverage;
    state.counters["discs_colour_pct"] = fromDiscs.colour;
    state.counters["stroke_largest_step"] = fromStroke.largest;
    state.counters["discs_largest_step"] = fromDiscs.largest;
}

void BM_Redraw_Opaque_10px_1280x960(benchmark::State& state) { redrawAgainstCairo(state, { 1280, 960 }, 10, 1); }
void BM_Redraw_Translucent_10px_1280x960(benchmark::State& state) { redrawAgainstCairo(state, { 1280, 960 }, 10, 0.5); }
void BM_Redraw_Opaque_20px_2560x1920(benchmark::State& state) { redrawAgainstCairo(state, { 2560, 1920 }, 20, 1); }
void BM_Redraw_Translucent_20px_2560x1920(benchmark::State& state) { redrawAgainstCairo(state, { 2560, 1920 }, 20, 0.5); }

// One mouse event: the canvas records the new segment, builds a short-lived
// strip of it (100 dabs of 44 px), draws and commits.
void BM_MouseEventSegment_100x44px(benchmark::State& state)
{
    state.SetLabel("one segment's strip built, drawn and committed, no present");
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
    state.SetLabel("Cairo filling the segment's 100 discs");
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
    state.SetLabel("one point against 1,000 prepared outlines, topmost first");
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
    state.SetLabel("one point against 1,000 paths by Cairo's stroke test, topmost first");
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
    state.SetLabel("outlines made for every stroke, then one missing point");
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
