#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Color.h"

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Shortcuts past Cairo's general compositing for the plain cases of drawing
// on an ARGB image: straight onto it (no group), at whole-pixel offsets,
// inside a clip of whole-pixel rectangles. They write the bytes Cairo
// would; in every other case they decline and Cairo draws.
//
// An image one pixel per pixel with "over" is blended straight into the
// target. Where the caller allows it, an opaque fill of whole pixels is put
// off: an image drawn over it next is then put onto the colour row by row
// in one pass, and the rest of the fill is made when anything else is drawn
// or the caller settles.
class DirectPixels {
public:
    explicit DirectPixels(cairo_t* context);

    // On by default; tests turn it off to compare. A process reset turns it back on.
    static void setEnabled(bool enabled);
    static bool isEnabled();

    void setDefersFills(bool defers);
    // True when the fill is put off; false when Cairo is to draw it.
    bool deferFill(const Rect& rect, const Color& color);
    // True when the image (the current user space's 0,0 to width,height,
    // clipped) was drawn; false when Cairo is to draw it.
    bool paintImage(cairo_surface_t* image, int width, int height);
    // Makes any fill still put off.
    void settle();

private:
    struct Box {
        long x0;
        long y0;
        long x1;
        long y1;
    };
    // The mapping from user space to the target's pixels, when the context
    // is in the plain case; the clip's boxes in target pixels go to `clip`.
    std::optional<cairo_matrix_t> plainMapping(std::vector<Box>& clip) const;
    // A user-space rectangle in the target's pixels, cut to the target.
    std::optional<Box> targetBox(const cairo_matrix_t& matrix, const Rect& rect) const;
    std::uint32_t wordOf(const Color& color);
    void fillBox(const Box& box, std::uint32_t word);
    // Makes the fill still put off except where `covered` lies, which an
    // opaque fill about to be put off paints over.
    void settleOutside(const Box& covered);

    cairo_t* m_context;
    bool m_defers { false };
    std::vector<Box> m_pending;
    std::uint32_t m_pendingWord { 0 };
    std::optional<Color> m_wordColor;
    std::uint32_t m_word { 0 };
};

} // namespace platform
