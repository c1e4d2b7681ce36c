#pragma once

#include "platform/foundation/Color.h"

#include <cstdint>
#include <memory>
#include <vector>

// The whiteboard's choices for the whole run: the palette of 25 colours,
// the four brush sizes, and which of each the user chose last. The pop-ups
// write the choices; a room reads them whenever it opens the whiteboard, so
// a new canvas starts with the last colour and size. Nothing is saved.
class WhiteBoardManager {
public:
    static constexpr std::int64_t kColorCount = 25;
    static constexpr std::int64_t kSizeCount = 4;

    // The one instance, made on first use (also when first asked from two
    // threads at once).
    static std::shared_ptr<WhiteBoardManager> wbManager();

    WhiteBoardManager(const WhiteBoardManager&) = delete;
    WhiteBoardManager& operator=(const WhiteBoardManager&) = delete;

    std::int64_t brushSizeIndex() const { return m_brushSizeIndex; }
    void setBrushSizeIndex(std::int64_t index) { m_brushSizeIndex = index; }
    std::int64_t brushColorIndex() const { return m_brushColorIndex; }
    void setBrushColorIndex(std::int64_t index) { m_brushColorIndex = index; }
    // Entry i is shown by the image "wb_color_<i>", in column i mod 5 and row
    // i / 5 (from the bottom) of the colour pop-up.
    const std::vector<platform::Color>& colors() const { return m_colors; }
    void setColors(std::vector<platform::Color> colors) { m_colors = std::move(colors); }
    // In points.
    const std::vector<float>& sizes() const { return m_sizes; }
    void setSizes(std::vector<float> sizes) { m_sizes = std::move(sizes); }

    // Makes the entry the chosen colour and gives it. An index outside the
    // palette leaves the choice as it was and gives the chosen colour.
    platform::Color getBrushColor(std::int64_t index);
    // Makes the entry the chosen size and gives it, likewise.
    double getBrushSize(std::int64_t index);

    static std::vector<platform::Color> defaultPalette();

private:
    WhiteBoardManager();

    std::int64_t m_brushSizeIndex { 1 };
    std::int64_t m_brushColorIndex { 1 };
    std::vector<platform::Color> m_colors;
    std::vector<float> m_sizes;
};
