/*
 * Draws opaque fills and one-to-one images straight into the bytes of a Cairo ARGB image target
 * when the context is in a simple state, and otherwise declines so Cairo draws. plainMapping
 * checks that state and turns the clip into pixel boxes, and deferFill and paintImage both build
 * on it. A deferred fill waits in m_pending with its pixel word. The next deferred fill makes only
 * the part of it that it will not cover, an image drawn inside it is blended onto the colour, and
 * settle writes whatever remains. Each direct write flushes the target first and marks the written
 * rectangle dirty afterwards.
 */
#include "platform/ui/DirectPixels.h"

#include "platform/foundation/ProcessState.h"
#include "platform/ui/PixelOver.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform {

namespace {

// Switched by tests and benchmarks, read by whichever thread draws.
std::atomic<bool> g_enabled { true };

// Only integers under a million in size pass, so later casts to long and int stay exact and in
// range: 3.0 passes, while 2.5, 1e7 and NaN do not.
bool isWhole(double value) { return value == std::floor(value) && std::abs(value) < 1e6; }

// Whether a matrix maps whole pixels onto whole pixels: a shift, with the
// axes perhaps turned around.
bool isWholePixelMapping(const cairo_matrix_t& m)
{
    // A scale of -1 is allowed, so mirrored axes pass; targetBox orders the transformed corners
    // with min and max to cope with that.
    return std::abs(m.xx) == 1 && std::abs(m.yy) == 1 && m.xy == 0 && m.yx == 0 && isWhole(m.x0) && isWhole(m.y0);
}

// After a whole-pixel mapping, a user-space pixel is then exactly one 32-bit word in the surface's
// data.
bool isPlainImage(cairo_surface_t* surface)
{
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return false;
    // Device offsets and scales move or stretch pixels.
    double x = 0;
    double y = 0;
    cairo_surface_get_device_offset(surface, &x, &y);
    double scaleX = 1;
    double scaleY = 1;
    cairo_surface_get_device_scale(surface, &scaleX, &scaleY);
    return x == 0 && y == 0 && scaleX == 1 && scaleY == 1;
}

// Stride is in bytes and may exceed four times the width, so rows are found by stride; the caller
// keeps y within the surface's height.
std::uint32_t* pixelRow(cairo_surface_t* surface, long y)
{
    return reinterpret_cast<std::uint32_t*>(
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface));
}

} // namespace

DirectPixels::DirectPixels(cairo_t* context)
    : m_context(context)
{
}

void DirectPixels::setEnabled(bool enabled)
{
    // Registered once, by whichever thread first switches it.
    static const bool registered = (ProcessState::registerReset("ui.DirectPixels", [] { g_enabled = true; }), true);
    (void)registered;
    g_enabled = enabled;
}

bool DirectPixels::isEnabled() { return g_enabled; }

// Turning deferral off first makes any waiting fill, so no fill is left unmade once deferFill
// stops holding them.
void DirectPixels::setDefersFills(bool defers)
{
    if (!defers)
        settle();
    m_defers = defers;
}

// The plain case needs deferral enabled, drawing into the target itself rather than a group, a
// plain image target, a whole-pixel matrix and a clip made of whole-pixel rectangles.
std::optional<cairo_matrix_t> DirectPixels::plainMapping(std::vector<Box>& clip) const
{
    cairo_surface_t* target = cairo_get_group_target(m_context);
    if (!g_enabled || target != cairo_get_target(m_context) || !isPlainImage(target))
        return std::nullopt;
    cairo_matrix_t matrix;
    cairo_get_matrix(m_context, &matrix);
    if (!isWholePixelMapping(matrix))
        return std::nullopt;
    // The list is owned here and destroyed below on every path; a failed status, for a clip that
    // is not rectangles, leaves the loop unrun and the result empty.
    cairo_rectangle_list_t* rectangles = cairo_copy_clip_rectangle_list(m_context);
    bool whole = rectangles->status == CAIRO_STATUS_SUCCESS;
    clip.clear();
    for (int i = 0; whole && i < rectangles->num_rectangles; ++i) {
        const cairo_rectangle_t& r = rectangles->rectangles[i];
        whole = isWhole(r.x) && isWhole(r.y) && isWhole(r.width) && isWhole(r.height);
        if (auto box = targetBox(matrix, { r.x, r.y, r.width, r.height }))
            clip.push_back(*box);
    }
    cairo_rectangle_list_destroy(rectangles);
    if (!whole)
        return std::nullopt;
    return matrix;
}

// Transforms the two opposite corners, orders them, truncates to long and clamps to the target's
// extent. For example, x -5, y 10, width 20, height 5 under the identity on a 100 by 100 target
// gives 0,10 to 15,15. An empty result gives nullopt.
std::optional<DirectPixels::Box> DirectPixels::targetBox(const cairo_matrix_t& matrix, const Rect& rect) const
{
    cairo_surface_t* target = cairo_get_target(m_context);
    double x0 = rect.x();
    double y0 = rect.y();
    double x1 = rect.maxX();
    double y1 = rect.maxY();
    cairo_matrix_transform_point(&matrix, &x0, &y0);
    cairo_matrix_transform_point(&matrix, &x1, &y1);
    Box box { std::max(0L, static_cast<long>(std::min(x0, x1))), std::max(0L, static_cast<long>(std::min(y0, y1))),
        std::min(static_cast<long>(cairo_image_surface_get_width(target)), static_cast<long>(std::max(x0, x1))),
        std::min(static_cast<long>(cairo_image_surface_get_height(target)), static_cast<long>(std::max(y0, y1))) };
    if (box.x0 >= box.x1 || box.y0 >= box.y1)
        return std::nullopt;
    return box;
}

// Only the last colour is cached, so runs of fills in one colour create the scratch surface once;
// the flush comes before the read so the painted word is in memory.
std::uint32_t DirectPixels::wordOf(const Color& color)
{
    // Cairo's own rounding of the colour, read back from one pixel.
    if (m_wordColor != color) {
        cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* context = cairo_create(pixel);
        cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
        cairo_paint(context);
        cairo_destroy(context);
        cairo_surface_flush(pixel);
        m_word = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(pixel));
        cairo_surface_destroy(pixel);
        m_wordColor = color;
    }
    return m_word;
}

// Only an opaque fill (the negated test also rejects NaN) drawn with "over" on whole pixels can be
// held. Every decline settles first, so the waiting fill reaches the target before Cairo draws
// over it.
bool DirectPixels::deferFill(const Rect& rect, const Color& color)
{
    if (!m_defers || !(color.alpha >= 1) || cairo_get_operator(m_context) != CAIRO_OPERATOR_OVER
        || !isWhole(rect.x()) || !isWhole(rect.y()) || !isWhole(rect.width()) || !isWhole(rect.height())) {
        settle();
        return false;
    }
    std::vector<Box> clip;
    auto mapping = plainMapping(clip);
    if (!mapping) {
        settle();
        return false;
    }
    auto target = targetBox(*mapping, rect);
    // Off the target the fill changes no pixel, so it counts as handled with nothing waiting.
    if (!target) {
        settle();
        return true;
    }
    Box filled = *target;
    std::vector<Box> parts;
    // Each clip box cut to the fill; a fill that the clip hides completely leaves parts empty and
    // nothing waiting.
    for (const Box& box : clip) {
        Box part { std::max(box.x0, filled.x0), std::max(box.y0, filled.y0), std::min(box.x1, filled.x1),
            std::min(box.y1, filled.y1) };
        if (part.x0 < part.x1 && part.y0 < part.y1)
            parts.push_back(part);
    }
    // The new fill is opaque: what it covers of the one still to be made
    // would be painted over at once, so only the rest is made (a view's
    // background inside its parent's is not filled twice).
    if (parts.size() == 1)
        settleOutside(parts.front());
    else
        settle();
    // The earlier fill has been made in full or in part just above, so replacing it here loses
    // nothing.
    m_pending = std::move(parts);
    m_pendingWord = wordOf(color);
    return true;
}

// For each waiting box, covered is clamped into the box to find the overlap. With no overlap the
// whole box is filled; otherwise the bands around it are filled. For example, box 0,0,100,100 with
// covered 10,20,50,60 gives 0,0,100,20, then 0,60,100,100, then 0,20,10,60, then 50,20,100,60.
void DirectPixels::settleOutside(const Box& covered)
{
    if (m_pending.empty())
        return;
    cairo_surface_flush(cairo_get_target(m_context));
    for (const Box& box : m_pending) {
        // Up to four bands of the box around the part covered: above, below,
        // and left and right of it.
        long top = std::clamp(covered.y0, box.y0, box.y1);
        long bottom = std::clamp(covered.y1, box.y0, box.y1);
        long left = std::clamp(covered.x0, box.x0, box.x1);
        long right = std::clamp(covered.x1, box.x0, box.x1);
        if (top >= bottom || left >= right) {
            fillBox(box, m_pendingWord);
            continue;
        }
        for (const Box& band : { Box { box.x0, box.y0, box.x1, top }, Box { box.x0, bottom, box.x1, box.y1 },
                 Box { box.x0, top, left, bottom }, Box { right, top, box.x1, bottom } })
            if (band.x0 < band.x1 && band.y0 < band.y1)
                fillBox(band, m_pendingWord);
    }
    m_pending.clear();
}

// The caller flushes beforehand; marking the box dirty afterwards tells Cairo its bytes changed.
// The box must lie inside the target, which the clamping in targetBox ensures.
void DirectPixels::fillBox(const Box& box, std::uint32_t word)
{
    cairo_surface_t* target = cairo_get_target(m_context);
    for (long y = box.y0; y < box.y1; ++y)
        std::fill(pixelRow(target, y) + box.x0, pixelRow(target, y) + box.x1, word);
    cairo_surface_mark_dirty_rectangle(target, static_cast<int>(box.x0), static_cast<int>(box.y0),
        static_cast<int>(box.x1 - box.x0), static_cast<int>(box.y1 - box.y0));
}

void DirectPixels::settle()
{
    if (m_pending.empty())
        return;
    cairo_surface_flush(cairo_get_target(m_context));
    for (const Box& box : m_pending)
        fillBox(box, m_pendingWord);
    m_pending.clear();
}

// Needs scales of exactly 1, so no mirroring, plus "over" and a plain image of exactly width by
// height; any other case settles and declines.
bool DirectPixels::paintImage(cairo_surface_t* image, int width, int height)
{
    std::vector<Box> clip;
    auto mapping = plainMapping(clip);
    // The image's rows go down the target in order, its columns across.
    if (!mapping || mapping->xx != 1 || mapping->yy != 1 || cairo_get_operator(m_context) != CAIRO_OPERATOR_OVER
        || !isPlainImage(image) || cairo_image_surface_get_width(image) != width
        || cairo_image_surface_get_height(image) != height) {
        settle();
        return false;
    }
    cairo_surface_t* target = cairo_get_target(m_context);
    auto shiftX = static_cast<long>(mapping->x0);
    auto shiftY = static_cast<long>(mapping->y0);
    // Where the image lies in the target.
    Box placed { std::max(0L, shiftX), std::max(0L, shiftY), shiftX + width, shiftY + height };
    // One box drawn inside one box of fill still to be made: there the image
    // goes over the colour in one pass, without reading the target.
    std::optional<Box> onFill;
    // The shortcut applies only to one waiting box and one clip box, with the drawn area wholly
    // inside the fill. Otherwise the fill is made first, so the image blends over real target
    // pixels.
    if (m_pending.size() == 1 && clip.size() == 1) {
        const Box& fill = m_pending.front();
        Box drawn { std::max(clip[0].x0, placed.x0), std::max(clip[0].y0, placed.y0), std::min(clip[0].x1, placed.x1),
            std::min(clip[0].y1, placed.y1) };
        if (drawn.x0 < drawn.x1 && drawn.y0 < drawn.y1 && fill.x0 <= drawn.x0 && fill.y0 <= drawn.y0
            && drawn.x1 <= fill.x1 && drawn.y1 <= fill.y1)
            onFill = drawn;
    }
    if (!onFill)
        settle();
    cairo_surface_flush(target);
    cairo_surface_flush(image);
    const unsigned char* from = cairo_image_surface_get_data(image);
    int fromStride = cairo_image_surface_get_stride(image);
    // The clip's boxes do not overlap, so no pixel is drawn twice.
    for (const Box& box : clip) {
        Box drawn { std::max(box.x0, placed.x0), std::max(box.y0, placed.y0), std::min(box.x1, placed.x1),
            std::min(box.y1, placed.y1) };
        if (drawn.x0 >= drawn.x1 || drawn.y0 >= drawn.y1)
            continue;
        auto count = static_cast<std::size_t>(drawn.x1 - drawn.x0);
        for (long y = drawn.y0; y < drawn.y1; ++y) {
            std::uint32_t* row = pixelRow(target, y) + drawn.x0;
            // The source row is the target row minus the shift. With shiftY -3 and drawn.y0 0,
            // target row 0 reads image row 3.
            const auto* source = reinterpret_cast<const std::uint32_t*>(from + (y - shiftY) * fromStride) + (drawn.x0 - shiftX);
            if (onFill)
                overColourRow(row, source, m_pendingWord, count);
            else
                overRow(row, source, count);
        }
        cairo_surface_mark_dirty_rectangle(target, static_cast<int>(drawn.x0), static_cast<int>(drawn.y0),
            static_cast<int>(drawn.x1 - drawn.x0), static_cast<int>(drawn.y1 - drawn.y0));
    }
    // For example, fill 0,0,200,100 with done 20,10,120,90 leaves 0,0,200,10, then 0,90,200,100,
    // then 0,10,20,90, then 120,10,200,90 still waiting.
    if (onFill) {
        // The rest of the fill: the strips above, below, left and right.
        Box fill = m_pending.front();
        Box done = *onFill;
        m_pending = { { fill.x0, fill.y0, fill.x1, done.y0 }, { fill.x0, done.y1, fill.x1, fill.y1 },
            { fill.x0, done.y0, done.x0, done.y1 }, { done.x1, done.y0, fill.x1, done.y1 } };
        std::erase_if(m_pending, [](const Box& box) { return box.x0 >= box.x1 || box.y0 >= box.y1; });
    }
    // True even when the clip left nothing to draw, since then no pixel would change.
    return true;
}

} // namespace platform
