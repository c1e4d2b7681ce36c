#pragma once

#include "platform/ui/TextEngine.h"

namespace platform {

// Exact, machine-independent text metrics for tests (see TextEngine::useFixedMetrics).
class FixedMetricTextEngine final : public TextEngine {
public:
    static constexpr double NarrowAdvance = 0.5;
    static constexpr double WideAdvance = 1.0;
    static constexpr double Ascent = 0.8;
    static constexpr double Descent = 0.2;

    FontMetrics metrics(const Font& font) override;
    double advance(const std::string& text, const Font& font) override;
    void drawRun(cairo_t* context, const std::string& text, const Font& font, const Color& color, double x,
        double baseline) override;

    static bool isWide(char32_t codePoint);
};

// UTF-8 helpers shared by the text code.
char32_t decodeUtf8(const std::string& text, std::size_t& index);
std::size_t utf8Length(unsigned char lead);

} // namespace platform
