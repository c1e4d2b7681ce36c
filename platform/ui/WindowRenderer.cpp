/*
 * Paints windows, views and menus through a Painter, mostly onto Cairo images. renderView walks
 * the view tree depth first, applying each view's flip, bounds clip, layer corner radius, opacity,
 * background and border. renderWindow adds the window's alpha, its background and any attached
 * sheet. redrawWindowImage, renderWindowToPng and renderScreenRect each set up the flip from
 * window coordinates, which grow upwards, to image rows, which grow downwards, and then call
 * renderWindow. drawMenu paints a popped-up menu's rows, and renderMenuToPng uses it.
 */
#include "platform/ui/WindowRenderer.h"

#include "platform/foundation/Log.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/CairoPainter.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

void renderView(View& view, Painter& painter)
{
    if (view.isHidden())
        return;
    const Layer* layer = view.wantsLayer() ? view.layerIfAny() : nullptr;
    // Layer opacity counts only when the view wants a layer; 0.5 view alpha times 0.4 layer
    // opacity draws at 0.2.
    double opacity = view.alphaValue() * (layer ? layer->presentationOpacity() : 1.0);
    if (opacity <= 0)
        return;
    // The saver restores the transform and clip on every return, early ones included.
    PainterStateSaver saver(painter);
    auto parent = view.superview();
    bool parentFlipped = parent ? parent->isFlipped() : false;
    const Rect& frame = view.frame();
    Rect bounds = view.bounds();
    if (view.isFlipped() == parentFlipped) {
        painter.translate(frame.x(), frame.y());
    } else {
        // When the flip differs from the parent's, the origin moves to the frame's far edge and y
        // is mirrored: with frame y 10 and height 30, the view's y 5 lands at 35.
        painter.translate(frame.x(), frame.maxY());
        painter.scale(1, -1);
    }
    // Shifting by the bounds origin maps it onto the frame origin, so a scrolled bounds shows its
    // offset content.
    painter.translate(-bounds.x(), -bounds.y());
    painter.setFlipped(view.isFlipped());
    // Everything the view and its subviews draw is cut to its bounds; where
    // those lie outside the area being redrawn, none of it would show.
    if (painter.clipExcludes(bounds))
        return;
    // A corner radius clips only with masksToBounds, but it always rounds the background and the
    // border.
    double radius = layer ? layer->cornerRadius() : 0;
    if (layer && layer->masksToBounds() && radius > 0) {
        Path clip;
        clip.addRoundedRect(bounds, radius, radius);
        painter.clipToPath(clip);
    } else {
        painter.clipToRect(bounds);
    }
    // A transparency layer composites the view and its subviews as one picture at that opacity;
    // the end call below must pair with it.
    if (opacity < 1)
        painter.beginTransparencyLayer(opacity);
    // Square corners fill as a rectangle, which the painter may put off and
    // merge with a picture drawn over it (a video tile redrawn for each
    // frame) instead of filling first and drawing over the fill.
    if (layer && !layer->backgroundColor().isClear()) {
        if (radius > 0)
            painter.fillRoundedRect(bounds, radius, radius, layer->backgroundColor());
        else
            painter.fillRect(bounds, layer->backgroundColor());
    }
    // Drawing order is background, the view's own drawing, then subviews in list order (later ones
    // on top), and the border last over everything.
    view.draw(painter, bounds);
    for (auto& sub : view.subviews())
        renderView(*sub, painter);
    if (layer && layer->borderWidth() > 0 && !layer->borderColor().isClear()) {
        // A stroke straddles its path, so insetting by half the width keeps the border inside the
        // bounds: a width of 2 and radius of 6 give an inset of 1 and a radius of 5.
        double inset = layer->borderWidth() / 2;
        painter.strokeRoundedRect(bounds.insetBy(inset, inset), std::max(0.0, radius - inset),
            std::max(0.0, radius - inset), layer->borderColor(), layer->borderWidth());
    }
    if (opacity < 1)
        painter.endTransparencyLayer();
}

void renderWindow(Window& window, Painter& painter)
{
    // Layout runs first so that every frame read below is current.
    window.layoutIfNeeded();
    PainterStateSaver saver(painter);
    painter.setFlipped(false);
    double alpha = window.alphaValue();
    if (alpha < 1)
        painter.beginTransparencyLayer(alpha);
    // The painter is already in window coordinates, so the background box starts at the origin.
    Rect box { 0, 0, window.frame().width(), window.frame().height() };
    if (!window.backgroundColor().isClear())
        painter.fillRect(box, window.backgroundColor());
    renderView(*window.frameView(), painter);
    if (auto sheet = window.attachedSheet(); sheet && sheet->isVisible()) {
        PainterStateSaver sheetState(painter);
        // The sheet is offset by the difference between its frame and the window's, and it draws
        // inside the window's transparency layer; the recursion also draws a sheet's own sheet.
        painter.translate(sheet->frame().x() - window.frame().x(), sheet->frame().y() - window.frame().y());
        renderWindow(*sheet, painter);
    }
    if (alpha < 1)
        painter.endTransparencyLayer();
}

Rect redrawWindowImage(Window& window, cairo_surface_t* image, bool imageHoldsFrame, const Rect& shown)
{
    Rect whole { 0, 0, static_cast<double>(cairo_image_surface_get_width(image)),
        static_cast<double>(cairo_image_surface_get_height(image)) };
    // Window coordinates grow upwards from the frame's origin; the image's
    // rows grow downwards from the top of what is shown.
    const Rect& frame = window.frame();
    // left is the window origin's offset from the image's left edge, and top is the distance from
    // the window origin up to the image's top row. For example, frame (100,200) with shown
    // (100,200,300,400) gives left 0 and top 400, so window y 400 is row 0.
    double left = frame.x() - shown.x();
    double top = shown.maxY() - frame.y();
    Rect area = whole;
    // An attached sheet is drawn with the window but changes on its own.
    if (auto changed = window.changedArea(); changed && imageHoldsFrame && !window.attachedSheet()) {
        // Floor and ceil widen the change to whole pixels: a change of (10.5,20,5,5) with top 400
        // gives x 10, y 375, width 6 and height 5.
        double x0 = std::floor(left + changed->minX());
        double y0 = std::floor(top - changed->maxY());
        area = whole.intersection({ x0, y0, std::ceil(left + changed->maxX()) - x0, std::ceil(top - changed->minY()) - y0 });
    }
    // An area with no pixels draws nothing and answers an empty rect.
    if (area.isEmpty())
        return {};
    cairo_t* context = cairo_create(image);
    cairo_rectangle(context, area.x(), area.y(), area.width(), area.height());
    // The clip confines clearing and drawing to the area; pixels outside it keep their old
    // content.
    cairo_clip(context);
    // An opaque background covers the area anyway; otherwise what was there goes first.
    if (window.alphaValue() < 1 || window.backgroundColor().alpha < 1) {
        cairo_save(context);
        // CLEAR wipes the old pixels so translucent drawing does not blend over the previous
        // frame.
        cairo_set_operator(context, CAIRO_OPERATOR_CLEAR);
        cairo_paint(context);
        cairo_restore(context);
    }
    {
        CairoPainter painter(context);
        // Nothing reads the image until the painter is done with it.
        painter.setDefersFills(true);
        // The translate comes before the flip, so the window origin lands at (left, top) and y
        // grows up the image.
        painter.translate(left, top);
        painter.scale(1, -1);
        renderWindow(window, painter);
    }
    cairo_destroy(context);
    return area;
}

bool renderWindowToPng(Window& window, const std::filesystem::path& path, double scale)
{
    // A scale of zero or less falls back to the screen's backing scale, or 1 when the window has
    // no screen.
    if (scale <= 0) {
        auto screen = window.screen();
        scale = screen ? screen->backingScaleFactor() : 1;
    }
    Size size = window.frame().size;
    // Sizes round up, so a width of 100.5 at scale 2 gives 201 pixels.
    PngCanvas canvas(static_cast<int>(std::ceil(size.width * scale)), static_cast<int>(std::ceil(size.height * scale)));
    if (!canvas.isValid()) {
        Log::write("render: cannot make a canvas for window #" + std::to_string(window.windowNumber()));
        return false;
    }
    CairoPainter painter(canvas.context());
    // Window coordinates grow upwards; the image's rows grow downwards.
    painter.translate(0, size.height * scale);
    // Together with the translate, window y 0 lands on the bottom row and each point covers scale
    // pixels.
    painter.scale(scale, -scale);
    renderWindow(window, painter);
    return canvas.writePng(path.string());
}

ScreenPixels renderScreenRect(
    const std::vector<std::shared_ptr<Window>>& windows, const Rect& screenRect, double scale, std::uint32_t desktop)
{
    ScreenPixels picture;
    // Negative sizes clamp to 0, and an empty picture returns straight away with only the desktop
    // fill.
    picture.width = std::max(0, static_cast<int>(std::ceil(screenRect.width() * scale)));
    picture.height = std::max(0, static_cast<int>(std::ceil(screenRect.height() * scale)));
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, desktop | 0xFF000000);
    if (picture.pixels.empty())
        return picture;
    // Cairo's ARGB32 is the same 0xAARRGGBB word per pixel; premultiplied
    // colour equals plain colour once the desktop below is opaque.
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, picture.width);
    // Cairo's stride can exceed width times 4, so rows are copied one at a time in both
    // directions.
    std::vector<unsigned char> data(static_cast<std::size_t>(stride) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(data.data() + static_cast<std::size_t>(y) * stride,
            picture.pixels.data() + static_cast<std::size_t>(y) * picture.width, static_cast<std::size_t>(picture.width) * 4);
    cairo_surface_t* surface
        = cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_ARGB32, picture.width, picture.height, stride);
    cairo_t* context = cairo_create(surface);
    // This scale applies beneath every window; the save and restore around each window keep one
    // window's transform from leaking into the next.
    cairo_scale(context, scale, scale);
    for (const auto& window : windows) {
        const Rect& frame = window->frame();
        // Windows that miss the region are skipped; the rest draw in list order, so later windows
        // cover earlier ones.
        if (!frame.intersects(screenRect))
            continue;
        cairo_save(context);
        {
            CairoPainter painter(context);
            // Window coordinates grow upwards from the frame's origin; the
            // picture's rows grow downwards from the top of the region.
            painter.translate(frame.x() - screenRect.x(), screenRect.maxY() - frame.y());
            painter.scale(1, -1);
            renderWindow(*window, painter);
        }
        cairo_restore(context);
    }
    cairo_destroy(context);
    // The surface is flushed so that all drawing has reached the buffer before it is copied back.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width,
            data.data() + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(picture.width) * 4);
    // Alpha is forced back to opaque so every pixel in the picture is opaque, as the desktop fill
    // was.
    for (auto& pixel : picture.pixels)
        pixel |= 0xFF000000u;
    return picture;
}

void drawMenu(Menu& menu, Painter& painter, std::optional<std::size_t> highlighted)
{
    Size size = menu.size();
    bool dark = menu.hasDarkAppearance();
    Color background = dark ? Color::rgb255(43, 43, 45) : Color::rgb255(240, 240, 240);
    Color text = dark ? Color::grey(0.92) : Color::grey(0.1);
    Color disabled = dark ? Color::grey(0.5) : Color::grey(0.6);
    painter.fillRoundedRect({ 0, 0, size.width, size.height }, 6, 6, background);
    for (std::size_t i = 0; i < menu.numberOfItems(); ++i) {
        auto item = menu.itemAtIndex(i);
        Rect row = menu.itemRect(i);
        if (item->isSeparatorItem()) {
            // A separator is a one-point line inset 10 from each side at the row's middle.
            painter.fillRect({ 10, row.midY(), size.width - 20, 1 }, dark ? Color::grey(0.35) : Color::grey(0.8));
            continue;
        }
        // Only items that can be chosen light up, so a disabled item under the highlight stays
        // plain.
        bool lit = highlighted == i && menu.canChoose(*item);
        if (lit)
            painter.fillRoundedRect(row.insetBy(5, 0), 4, 4, Color::rgb255(10, 100, 220));
        // Text starts at x 12 and each indentation level adds 10.
        double x = 12 + item->indentationLevel() * 10;
        if (auto image = item->image()) {
            Size imageSize = image->size();
            double height = std::min(16.0, imageSize.height);
            // Images are capped at 16 high with their aspect kept, so 32 by 24 draws as about 21.3
            // by 16; an image of zero height gets width 0.
            double width = imageSize.height > 0 ? imageSize.width * height / imageSize.height : 0;
            painter.drawImage(*image, { x, row.midY() - height / 2, width, height }, 1);
            x += width + 6;
        }
        TextAttributes attributes;
        attributes.font = Font::menuFont(14);
        attributes.foregroundColor = lit ? Color::white() : (menu.canChoose(*item) ? text : disabled);
        AttributedString title(item->title(), attributes);
        painter.drawText(title, { x, row.y() + 2 });
    }
}

bool renderMenuToPng(Menu& menu, const std::filesystem::path& path, double scale)
{
    Size size = menu.size();
    PngCanvas canvas(static_cast<int>(std::ceil(size.width * scale)), static_cast<int>(std::ceil(size.height * scale)));
    CairoPainter painter(canvas.context());
    painter.scale(scale, scale);
    // The flip puts y 0 at the menu's top, which is the orientation drawMenu expects.
    painter.setFlipped(true);
    drawMenu(menu, painter, std::nullopt);
    return canvas.writePng(path.string());
}

} // namespace platform
