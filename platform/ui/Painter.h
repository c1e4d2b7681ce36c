#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/Path.h"

#include <vector>

namespace platform {

class AttributedString;
class Image;

// How new paint combines with what is there.
enum class CompositingOperation { Clear = 0, Copy = 1, SourceOver = 2 };

// Options of text measuring and drawing.
namespace StringDrawing {
// Lays text out in lines from the top of the rectangle (without it the text
// is one line whose baseline starts at the rectangle's origin).
constexpr unsigned UsesLineFragmentOrigin = 1;
constexpr unsigned UsesFontLeading = 2;
constexpr unsigned TruncatesLastVisibleLine = 32;
} // namespace StringDrawing

// Where views draw. Coordinates are the current view's: the renderer sets up
// the transform and tells whether y grows downwards (isFlipped()); images and
// text are drawn upright either way.
class Painter {
public:
    virtual ~Painter() = default;

    // --- state (save and restore come in pairs; PainterStateSaver does it)
    void save();
    void restore();
    bool isFlipped() const { return m_flipped; }
    void setFlipped(bool flipped) { m_flipped = flipped; }

    virtual void translate(double dx, double dy) = 0;
    virtual void scale(double sx, double sy) = 0;
    virtual void clipToRect(const Rect& rect) = 0;
    virtual void clipToPath(const Path& path) = 0;
    virtual void setCompositing(CompositingOperation operation) = 0;
    // Whether nothing drawn inside `rect` could show through the current
    // clip, so that drawing there can be skipped. False when unknown.
    virtual bool clipExcludes(const Rect&) const { return false; }
    // Everything drawn until the matching end is composited at `opacity`.
    virtual void beginTransparencyLayer(double opacity) = 0;
    virtual void endTransparencyLayer() = 0;

    // --- shapes
    virtual void fillRect(const Rect& rect, const Color& color) = 0;
    virtual void strokeRect(const Rect& rect, const Color& color, double lineWidth) = 0;
    virtual void fillPath(const Path& path, const Color& color) = 0;
    virtual void strokePath(const Path& path, const Color& color, double lineWidth) = 0;
    void fillRoundedRect(const Rect& rect, double rx, double ry, const Color& color);
    void strokeRoundedRect(const Rect& rect, double rx, double ry, const Color& color, double lineWidth);
    void fillEllipse(const Rect& rect, const Color& color);
    void drawLine(Point from, Point to, const Color& color, double lineWidth);

    // --- images: drawn upright into `rect`, stretched to it
    virtual void drawImage(const Image& image, const Rect& rect, double opacity = 1) = 0;

    // --- text
    // Lays the text out in `rect` by `options` (see StringDrawing).
    virtual void drawText(const AttributedString& text, const Rect& rect, unsigned options) = 0;
    // One line with its line box's near corner at `point` (the bottom left in
    // unflipped coordinates, the top left in flipped ones).
    virtual void drawText(const AttributedString& text, Point point) = 0;

protected:
    virtual void saveState() = 0;
    virtual void restoreState() = 0;

private:
    bool m_flipped { false };
    std::vector<bool> m_flippedStack;
};

// Saves the painter's state for a scope.
class PainterStateSaver {
public:
    explicit PainterStateSaver(Painter& painter)
        : m_painter(painter)
    {
        m_painter.save();
    }
    ~PainterStateSaver() { m_painter.restore(); }
    PainterStateSaver(const PainterStateSaver&) = delete;
    PainterStateSaver& operator=(const PainterStateSaver&) = delete;

private:
    Painter& m_painter;
};

} // namespace platform
