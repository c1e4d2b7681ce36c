#pragma once

#include "platform/ui/View.h"
#include "shell/widgets/ShareCtrolView.h"
#include "whiteboard/tools/WhiteBoardBarDelegate.h"

#include <cstdint>
#include <memory>
#include <string>

class ZRBaseButton;

// The whiteboard's tool bar: arrow, brush, colour, laser pen and eraser in a
// row of 46-point buttons centred on a dark strip. It keeps at most one tool
// looking "on" and reports each press to its delegate (the tool window).
// Repeated presses of the arrow, laser pen or eraser are not passed on; every
// press of the brush and the colour is.
class WhiteBoardBar : public platform::View {
public:
    static constexpr double kButtonSide = 46;
    static constexpr double kStripWhite = 38.0 / 255;
    static constexpr double kTitleWhite = 221.0 / 255;

    explicit WhiteBoardBar(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "WhiteBoardBar"; }
    bool isFlipped() const override { return true; }

    std::shared_ptr<WhiteBoardBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WhiteBoardBarDelegate> delegate) { m_delegate = std::move(delegate); }

    // The strip behind the buttons; it counts y from its top like the bars'.
    const std::shared_ptr<ShareCtrolView>& bottomView();
    const std::shared_ptr<ZRBaseButton>& mouseBtn();
    const std::shared_ptr<ZRBaseButton>& brushBtn();
    const std::shared_ptr<ZRBaseButton>& formatBtn();
    const std::shared_ptr<ZRBaseButton>& laserPenBtn();
    const std::shared_ptr<ZRBaseButton>& eraseBtn();
    const std::string& mouseBtnTitle() const { return m_mouseBtnTitle; }
    const std::string& brushBtnTitle() const { return m_brushBtnTitle; }
    const std::string& formatBtnTitle() const { return m_formatBtnTitle; }
    const std::string& laserPenBtnTitle() const { return m_laserPenBtnTitle; }
    const std::string& eraseBtnTitle() const { return m_eraseBtnTitle; }

    // A tool shown on or off (its "_en" image when on).
    void updateMouseStatus(bool on);
    void updateBrushStatus(bool on);
    void updateLaserPenStatus(bool on);
    void updateEraseStatus(bool on);
    // The colour button shows the swatch of this palette entry.
    void updateWBBarFormatColor(std::int64_t index);
    void updateFormatColorStatus(bool) { }

    void clickMouseBtn(ZRBaseButton& sender);
    void clickBrushBtn(ZRBaseButton& sender);
    void clickFormatBtn(ZRBaseButton& sender);
    void clickLaserPenBtn(ZRBaseButton& sender);
    void clickEraseBtn(ZRBaseButton& sender);

private:
    void configTextInformation();
    void setupSubViews();
    void layoutSubViews();
    std::shared_ptr<ZRBaseButton> makeToolButton(const std::string& title, const std::string& imageName,
        void (WhiteBoardBar::*action)(ZRBaseButton&));
    void showStatus(ZRBaseButton& button, bool on, const std::string& imageName);
    static void colourTitle(ZRBaseButton& button);

    std::weak_ptr<WhiteBoardBarDelegate> m_delegate;
    std::shared_ptr<ShareCtrolView> m_bottomView;
    std::shared_ptr<ZRBaseButton> m_mouseBtn;
    std::shared_ptr<ZRBaseButton> m_brushBtn;
    std::shared_ptr<ZRBaseButton> m_formatBtn;
    std::shared_ptr<ZRBaseButton> m_laserPenBtn;
    std::shared_ptr<ZRBaseButton> m_eraseBtn;
    std::string m_mouseBtnTitle;
    std::string m_brushBtnTitle;
    std::string m_formatBtnTitle;
    std::string m_laserPenBtnTitle;
    std::string m_eraseBtnTitle;
};
