#pragma once

#include "platform/ui/View.h"
#include "whiteboard/tools/BrushColorViewDelegate.h"

#include <cstdint>
#include <memory>

class ZRBaseButton;

// The colour pop-up's content: the 25 palette swatches in a 5 x 5 grid,
// entry 0 at the bottom left and 24 at the top right, the chosen one framed
// in white.
class BrushColorView : public platform::View {
public:
    static constexpr double kBackgroundWhite = 38.0 / 255;
    static constexpr double kSwatchSide = 22;
    static constexpr double kPitch = 25;

    explicit BrushColorView(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "BrushColorView"; }
    bool isFlipped() const override { return true; }

    std::shared_ptr<BrushColorViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BrushColorViewDelegate> delegate) { m_delegate = std::move(delegate); }
    // The grid's view (not flipped: rows count from its bottom).
    const std::shared_ptr<platform::View>& btnView() const { return m_btnView; }
    const std::shared_ptr<ZRBaseButton>& oldSelectedBtn() const { return m_oldSelectedBtn; }
    // The swatch of a palette index; none outside the grid.
    std::shared_ptr<ZRBaseButton> colorButton(std::int64_t tag) const;

    void clickColors(ZRBaseButton& sender);
    // Frames the swatch of `tag` and unframes the one framed before.
    void setSelectedColorBtn(std::int64_t tag);

private:
    void setupSubViews();

    std::weak_ptr<BrushColorViewDelegate> m_delegate;
    std::shared_ptr<platform::View> m_btnView;
    std::shared_ptr<ZRBaseButton> m_oldSelectedBtn;
};
