#pragma once

#include "platform/ui/DirectPixels.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"

#include <cairo.h>
#include <vector>

namespace platform {

// The painter on a Cairo context (an image surface for PNGs, a window
// surface on screen). Used inside the platform layer only.
class CairoPainter final : public Painter {
public:
    // Does not take ownership of `context`.
    explicit CairoPainter(cairo_t* context);

    // Images drawn one pixel per pixel with "over" onto an image skip
    // Cairo's general compositing (same bytes). On by default; tests turn
    // it off to compare. A process reset turns it back on.
    static void setDirectImageDrawingEnabled(bool enabled);
    ~CairoPainter() override;
    CairoPainter(const CairoPainter&) = delete;
    CairoPainter& operator=(const CairoPainter&) = delete;

    // Lets opaque fills of whole pixels wait for what is drawn over them
    // (see DirectPixels); they are made before anything else is drawn, when
    // this is turned off, and when the painter goes. For a painter whose
    // target nobody reads while it draws.
    void setDefersFills(bool defers);

    void translate(double dx, double dy) override;
    void scale(double sx, double sy) override;
    void clipToRect(const Rect& rect) override;
    void clipToPath(const Path& path) override;
    bool clipExcludes(const Rect& rect) const override;
    void setCompositing(CompositingOperation operation) override;
    void beginTransparencyLayer(double opacity) override;
    void endTransparencyLayer() override;
    void fillRect(const Rect& rect, const Color& color) override;
    void strokeRect(const Rect& rect, const Color& color, double lineWidth) override;
    void fillPath(const Path& path, const Color& color) override;
    void strokePath(const Path& path, const Color& color, double lineWidth) override;
    void drawImage(const Image& image, const Rect& rect, double opacity) override;
    void drawText(const AttributedString& text, const Rect& rect, unsigned options) override;
    void drawText(const AttributedString& text, Point point) override;

protected:
    void saveState() override { cairo_save(m_context); }
    void restoreState() override { cairo_restore(m_context); }

private:
    void addPath(const Path& path);
    void setColor(const Color& color);
    // Draws laid-out lines from `topLeft`, the corner where the first line's top starts.
    void drawLayout(const TextLayout& layout, Point topLeft);

    cairo_t* m_context;
    DirectPixels m_direct;
    std::vector<double> m_layerOpacity;
};

// Owns a Cairo context on an image surface and writes it out as a PNG.
class PngCanvas {
public:
    PngCanvas(int pixelWidth, int pixelHeight);
    ~PngCanvas();
    PngCanvas(const PngCanvas&) = delete;
    PngCanvas& operator=(const PngCanvas&) = delete;

    cairo_t* context() const { return m_context; }
    cairo_surface_t* surface() const { return m_surface; }
    bool isValid() const;
    // Writes next to the target, then renames, so a reader never sees half a file.
    bool writePng(const std::string& path) const;

private:
    cairo_surface_t* m_surface { nullptr };
    cairo_t* m_context { nullptr };
};

} // namespace platform
