#pragma once

#include "platform/ui/TextEngine.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Real text through Pango and the installed fonts.
class PangoTextEngine final : public TextEngine {
public:
    PangoTextEngine();
    ~PangoTextEngine() override;

    // Reads the font configuration and the list of installed fonts on a
    // thread of its own, and prepares `toPrepare` (the fonts of the first
    // window) in a font map that the first engine made takes over, so that
    // the first text measured and drawn at start-up finds them loaded
    // instead of waiting for them. Once per process; the thread is joined
    // when the process ends.
    static void loadFontsInBackground(std::vector<Font> toPrepare = {});

    FontMetrics metrics(const Font& font) override;
    double advance(const std::string& text, const Font& font) override;
    void drawRun(cairo_t* context, const std::string& text, const Font& font, const Color& color, double x,
        double baseline) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
