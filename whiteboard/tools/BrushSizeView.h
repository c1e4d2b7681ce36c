#pragma once

#include "platform/ui/View.h"
#include "whiteboard/tools/BrushSizeViewDelegate.h"

#include <array>
#include <cstdint>
#include <memory>

namespace platform {
class FlatButton;
struct Color;
} // namespace platform

// The size pop-up's content: four grey bars, the thinnest at the bottom,
// standing for the sizes 3, 5, 7 and 11. The chosen bar is painted in the
// chosen colour; the view itself only reports presses.
class BrushSizeView : public platform::View {
public:
    static constexpr double kGreyWhite = 190.0 / 255;
    static constexpr double kBackgroundWhite = 38.0 / 255;
    static constexpr double kSideMargin = 20;
    static constexpr double kGap = 16;
    static constexpr std::array<double, 4> kBarHeights { 5, 7, 9, 13 };

    explicit BrushSizeView(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "BrushSizeView"; }
    bool isFlipped() const override { return true; }

    std::shared_ptr<BrushSizeViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BrushSizeViewDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::shared_ptr<platform::FlatButton>& oneBtn();
    const std::shared_ptr<platform::FlatButton>& twoBtn();
    const std::shared_ptr<platform::FlatButton>& threeBtn();
    const std::shared_ptr<platform::FlatButton>& fourBtn();
    // The bar shown as chosen (the second one at first).
    const std::shared_ptr<platform::FlatButton>& seletedBtn() const { return m_seletedBtn; }

    // Greys the chosen bar, makes the bar of `index` (0...3; others keep the
    // choice) the chosen one and paints it in `color`.
    void updateBtnColor(const platform::Color& color, std::int64_t index);

    void clickOneBtn(platform::FlatButton& sender);
    void clickTwoBtn(platform::FlatButton& sender);
    void clickThreeBtn(platform::FlatButton& sender);
    void clickFourBtn(platform::FlatButton& sender);

private:
    void setupSubViews();
    void layoutSubViews();
    const std::shared_ptr<platform::FlatButton>& bar(std::size_t index);
    void pressed(std::int64_t index, const char* logLine);

    std::weak_ptr<BrushSizeViewDelegate> m_delegate;
    std::array<std::shared_ptr<platform::FlatButton>, 4> m_bars;
    std::shared_ptr<platform::FlatButton> m_seletedBtn;
};
