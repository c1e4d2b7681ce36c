#pragma once

#include "platform/foundation/Color.h"
#include "platform/ui/Font.h"

#include <memory>
#include <string>

typedef struct _cairo cairo_t;

namespace platform {

struct FontMetrics {
    double ascent { 0 };
    double descent { 0 };
    double leading { 0 };
};

// The font back end: metrics, advances and glyph drawing. The program uses
// Pango; tests select the fixed-metric engine, whose numbers are exact and
// the same on every machine.
class TextEngine {
public:
    virtual ~TextEngine() = default;

    virtual FontMetrics metrics(const Font& font) = 0;
    // The advance of `text` set on one line in `font`.
    virtual double advance(const std::string& text, const Font& font) = 0;
    // Draws `text` with its baseline starting at (x, baseline) in a context
    // whose y grows downwards.
    virtual void drawRun(cairo_t* context, const std::string& text, const Font& font, const Color& color, double x,
        double baseline)
        = 0;

    static TextEngine& current();
    static void setCurrent(std::shared_ptr<TextEngine> engine);
    // The engine tests use: advances of half the size for narrow characters
    // and the full size for wide ones (CJK), ascent 0.8 and descent 0.2 of
    // the size, no leading; glyphs are drawn as boxes.
    static void useFixedMetrics();
    static void usePango();
    static bool usesFixedMetrics();
};

} // namespace platform
