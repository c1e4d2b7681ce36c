/*
 * Implements the painter interface on a Cairo context, plus a canvas that writes a Cairo image
 * surface out as a PNG. Drawing calls become Cairo path, fill, stroke and paint calls on the
 * borrowed context. m_direct may take opaque fills and full-opacity image paints itself, and
 * settle() is called before Cairo draws so that held work lands first; it is also called around
 * transparency layers and when the painter is destroyed. Transparency layers are Cairo groups,
 * with their opacities kept on a stack until the matching end. Text is laid out by TextLayout and
 * drawn run by run through TextEngine, with y negated when the painter is not flipped.
 */
#include "platform/ui/CairoPainter.h"

#include "platform/foundation/Log.h"
#include "platform/ui/DirectPixels.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace platform {

// Called on the DirectPixels class rather than on m_direct, so the setting is shared by every
// painter, not held by this one.
void CairoPainter::setDirectImageDrawingEnabled(bool enabled) { DirectPixels::setEnabled(enabled); }

// The context is borrowed, and the same pointer goes to m_direct so both write to one target.
CairoPainter::CairoPainter(cairo_t* context)
    : m_context(context)
    , m_direct(context)
{
}

// Settling on destruction makes fills still held by m_direct reach the target before the painter
// is gone.
CairoPainter::~CairoPainter() { m_direct.settle(); }

void CairoPainter::setDefersFills(bool defers) { m_direct.setDefersFills(defers); }

void CairoPainter::translate(double dx, double dy) { cairo_translate(m_context, dx, dy); }
void CairoPainter::scale(double sx, double sy) { cairo_scale(m_context, sx, sy); }

void CairoPainter::clipToRect(const Rect& rect)
{
    cairo_rectangle(m_context, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(m_context);
}

bool CairoPainter::clipExcludes(const Rect& rect) const
{
    // The clip's bounding box in user space: a rectangle outside it cannot
    // get a single pixel through, antialiased edges included.
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    cairo_clip_extents(m_context, &x1, &y1, &x2, &y2);
    // Edges that only touch count as outside: a rect spanning x 0 to 10 against a clip whose x1 is
    // 10 gives maxX 10 <= 10, so it is excluded.
    return rect.maxX() <= x1 || rect.x() >= x2 || rect.maxY() <= y1 || rect.y() >= y2;
}

void CairoPainter::clipToPath(const Path& path)
{
    // addPath starts a new path, so the clip uses exactly this path and nothing left over from
    // earlier calls.
    addPath(path);
    cairo_clip(m_context);
}

void CairoPainter::setCompositing(CompositingOperation operation)
{
    switch (operation) {
    case CompositingOperation::Clear:
        cairo_set_operator(m_context, CAIRO_OPERATOR_CLEAR);
        break;
    case CompositingOperation::Copy:
        cairo_set_operator(m_context, CAIRO_OPERATOR_SOURCE);
        break;
    case CompositingOperation::SourceOver:
        cairo_set_operator(m_context, CAIRO_OPERATOR_OVER);
        break;
    }
}

void CairoPainter::beginTransparencyLayer(double opacity)
{
    // Held work is settled before the group starts, so it lands on the outer surface beneath the
    // layer rather than inside it.
    m_direct.settle();
    m_layerOpacity.push_back(opacity);
    cairo_push_group(m_context);
}

void CairoPainter::endTransparencyLayer()
{
    // Settled before the pop, so anything held while the layer was open is drawn into the group.
    // An end without a matching begin returns here without touching Cairo's groups.
    m_direct.settle();
    if (m_layerOpacity.empty())
        return;
    double opacity = m_layerOpacity.back();
    m_layerOpacity.pop_back();
    cairo_pop_group_to_source(m_context);
    cairo_paint_with_alpha(m_context, opacity);
}

void CairoPainter::setColor(const Color& color)
{
    cairo_set_source_rgba(m_context, color.red, color.green, color.blue, color.alpha);
}

void CairoPainter::fillRect(const Rect& rect, const Color& color)
{
    // When deferFill returns true the fill is held by m_direct and Cairo draws nothing here.
    if (m_direct.deferFill(rect, color))
        return;
    setColor(color);
    cairo_rectangle(m_context, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_fill(m_context);
}

void CairoPainter::strokeRect(const Rect& rect, const Color& color, double lineWidth)
{
    // Each Cairo drawing call below is preceded by settle(), so fills held by m_direct land before
    // anything drawn over them.
    m_direct.settle();
    setColor(color);
    cairo_set_line_width(m_context, lineWidth);
    cairo_rectangle(m_context, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_stroke(m_context);
}

void CairoPainter::addPath(const Path& path)
{
    // cairo_new_path drops any leftover path so elements are not appended to it. CurveTo reads
    // three points (two controls, then the end point); MoveTo and LineTo read one.
    cairo_new_path(m_context);
    for (const auto& element : path.elements()) {
        switch (element.verb) {
        case Path::Verb::MoveTo:
            cairo_move_to(m_context, element.points[0].x, element.points[0].y);
            break;
        case Path::Verb::LineTo:
            cairo_line_to(m_context, element.points[0].x, element.points[0].y);
            break;
        case Path::Verb::CurveTo:
            cairo_curve_to(m_context, element.points[0].x, element.points[0].y, element.points[1].x,
                element.points[1].y, element.points[2].x, element.points[2].y);
            break;
        case Path::Verb::Close:
            cairo_close_path(m_context);
            break;
        }
    }
}

void CairoPainter::fillPath(const Path& path, const Color& color)
{
    m_direct.settle();
    addPath(path);
    setColor(color);
    cairo_fill(m_context);
}

void CairoPainter::strokePath(const Path& path, const Color& color, double lineWidth)
{
    m_direct.settle();
    addPath(path);
    setColor(color);
    cairo_set_line_width(m_context, lineWidth);
    cairo_stroke(m_context);
}

void CairoPainter::drawImage(const Image& image, const Rect& rect, double opacity)
{
    Size size = image.size();
    // An image without a surface, or an empty image or target size, draws nothing; the size checks
    // also keep the scale factors below from dividing by zero.
    if (!image.surface() || size.isEmpty() || rect.isEmpty())
        return;
    cairo_save(m_context);
    // Upright in either orientation.
    if (isFlipped()) {
        cairo_translate(m_context, rect.x(), rect.y());
        cairo_scale(m_context, rect.width() / size.width, rect.height() / size.height);
    } else {
        // In an unflipped (y up) space the origin moves to the rect's top and y is negated, so
        // image row 0 stays on top. Example: rect (10, 20, 100, 50) and a 200×100 image give scale
        // (0.5, -0.5) from (10, 70), so row 0 lands at y 70 and row 100 at y 20.
        cairo_translate(m_context, rect.x(), rect.maxY());
        cairo_scale(m_context, rect.width() / size.width, -rect.height() / size.height);
    }
    // Clipping to the image's own rectangle in image space confines the paint below to the target
    // rect.
    cairo_rectangle(m_context, 0, 0, size.width, size.height);
    cairo_clip(m_context);
    // The direct route is tried only at full opacity. When it declines, or the opacity is lower,
    // held work is settled and Cairo paints the surface with a GOOD filter at the given alpha.
    if (!(opacity >= 1
            && m_direct.paintImage(image.surface(), static_cast<int>(size.width), static_cast<int>(size.height)))) {
        m_direct.settle();
        cairo_set_source_surface(m_context, image.surface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(m_context), CAIRO_FILTER_GOOD);
        cairo_paint_with_alpha(m_context, opacity);
    }
    cairo_restore(m_context);
}

void CairoPainter::drawLayout(const TextLayout& layout, Point topLeft)
{
    auto& engine = TextEngine::current();
    cairo_save(m_context);
    cairo_translate(m_context, topLeft.x, topLeft.y);
    // Unflipped painters get y negated, so the layout's downward positions (line tops, baselines)
    // run down from topLeft.
    if (!isFlipped())
        cairo_scale(m_context, 1, -1);
    for (const auto& line : layout.lines) {
        for (const auto& run : line.runs) {
            // A run with a non-clear background gets a rectangle spanning the full line height,
            // filled before its text so the glyphs end up on top.
            if (run.background && !run.background->isClear()) {
                setColor(*run.background);
                cairo_rectangle(m_context, line.x + run.x, line.top, run.width, line.height());
                cairo_fill(m_context);
            }
            engine.drawRun(m_context, run.text, run.font, run.color, line.x + run.x, line.baseline());
        }
    }
    cairo_restore(m_context);
}

void CairoPainter::drawText(const AttributedString& text, const Rect& rect, unsigned options)
{
    m_direct.settle();
    if (text.empty())
        return;
    // With UsesLineFragmentOrigin the layout is bounded by the rect's height and the rect's top
    // edge holds the first line's top. Without it, a height of 0 is passed and the rect's origin
    // is the first baseline.
    bool lines = options & StringDrawing::UsesLineFragmentOrigin;
    auto layout = TextLayout::make(text, rect.width(), lines ? rect.height() : 0, options);
    if (layout.lines.empty())
        return;
    Point topLeft;
    if (lines) {
        topLeft = { rect.x(), isFlipped() ? rect.y() : rect.maxY() };
    } else {
        // The rectangle's origin is the first baseline.
        double ascent = layout.lines.front().ascent;
        // Example: ascent 12 and rect y 100 give a top of 88 when flipped and 112 when unflipped
        // (y up), so the first baseline sits at y 100 either way.
        topLeft = { rect.x(), isFlipped() ? rect.y() - ascent : rect.y() + ascent };
    }
    drawLayout(layout, topLeft);
}

void CairoPainter::drawText(const AttributedString& text, Point point)
{
    m_direct.settle();
    if (text.empty())
        return;
    auto layout = TextLayout::make(text, 0, 0, StringDrawing::UsesLineFragmentOrigin);
    // The point is the layout's corner with the smaller y: its top when flipped, its bottom
    // otherwise. Example: a layout 30 high at y 50, unflipped, has its top at 80.
    drawLayout(layout, { point.x, isFlipped() ? point.y : point.y + layout.height });
}

PngCanvas::PngCanvas(int pixelWidth, int pixelHeight)
{
    // Sizes below 1 are raised to 1, so the surface always has at least one pixel.
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, pixelWidth), std::max(1, pixelHeight));
    m_context = cairo_create(m_surface);
}

PngCanvas::~PngCanvas()
{
    if (m_context)
        cairo_destroy(m_context);
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

bool PngCanvas::isValid() const
{
    // Both the surface and the context must report success; an error in either makes the canvas
    // unwritable.
    return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS && cairo_status(m_context) == CAIRO_STATUS_SUCCESS;
}

bool PngCanvas::writePng(const std::string& path) const
{
    if (!isValid()) {
        Log::write("png: nothing to write to " + path);
        return false;
    }
    // Flushing makes drawing still pending on the surface reach its pixels before they are
    // encoded.
    cairo_surface_flush(m_surface);
    // Example: out.png is first written as out.png.part and renamed only once complete. If either
    // the write or the rename fails, the partial file is removed and false is returned.
    std::string temporary = path + ".part";
    if (cairo_surface_write_to_png(m_surface, temporary.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::remove(temporary.c_str());
        Log::write("png: cannot write " + path);
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::remove(temporary.c_str());
        Log::write("png: cannot write " + path + ": " + ec.message());
        return false;
    }
    return true;
}

} // namespace platform
