/*
 * Builds the whiteboard tool bar: a strip filling the view, holding five lazily made tool buttons
 * laid out in one row around the colour button. Each press first turns the other tools' looks off.
 * The arrow, laser pen and eraser then stop if their custom status is already on. Otherwise the
 * press goes to the delegate, and the tool is shown on only when a delegate was there to hear it.
 * The owner drives the on/off looks and the colour swatch through the update methods. The custom
 * status flag set by showStatus is what later presses test.
 */
#include "whiteboard/tools/WhiteBoardBar.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "services/util/ZRTools.h"
#include "shell/widgets/ShareCtrolView.h"
#include "shell/widgets/ZRBaseButton.h"

using platform::Color;

WhiteBoardBar::WhiteBoardBar(platform::Rect frame)
    : platform::View(frame)
{
}

void WhiteBoardBar::initialize()
{
    platform::View::initialize();
    // The titles must be read before setupSubViews, because makeToolButton takes them when each
    // button is first made. Reading them later would leave the buttons with empty titles.
    configTextInformation();
    setupSubViews();
    layoutSubViews();
}

void WhiteBoardBar::configTextInformation()
{
    m_mouseBtnTitle = platform::localized("WHITEBOARD_MOUSE");
    m_brushBtnTitle = platform::localized("WHITEBOARD_BRUSH");
    m_formatBtnTitle = platform::localized("WHITEBOARD_FORMAT");
    m_laserPenBtnTitle = platform::localized("WHITEBOARD_LASERPEN");
    m_eraseBtnTitle = platform::localized("WHITEBOARD_ERASE");
}

void WhiteBoardBar::setupSubViews()
{
    addSubview(bottomView());
    // Asking for each button here is what creates it.
    for (const auto& button : { mouseBtn(), brushBtn(), formatBtn(), laserPenBtn(), eraseBtn() })
        bottomView()->addSubview(button);
}

void WhiteBoardBar::layoutSubViews()
{
    auto strip = bottomView();
    strip->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(sharedAs<platform::View>()); });
    const platform::Size side { kButtonSide, kButtonSide };
    // Only the colour button is placed against the strip; the other four are chained to it. In the
    // 276-point-wide tool window, the colour button spans x 115–161, brush 69–115, arrow 23–69,
    // laser pen 161–207 and eraser 207–253.
    formatBtn()->makeConstraints([&](platform::ConstraintMaker& make) {
        make.centerX().centerY().equalTo(strip);
        make.size().equalTo(side);
    });
    // The other four only sit beside their neighbour; they share the colour
    // button's row.
    auto beside = [&](const std::shared_ptr<ZRBaseButton>& button, platform::ViewAnchor anchor, bool onRight) {
        button->makeConstraints([&](platform::ConstraintMaker& make) {
            (onRight ? make.left() : make.right()).equalTo(anchor);
            make.centerY().equalTo(formatBtn());
            make.size().equalTo(side);
        });
    };
    beside(brushBtn(), formatBtn()->leftAnchor(), false);
    beside(mouseBtn(), brushBtn()->leftAnchor(), false);
    beside(laserPenBtn(), formatBtn()->rightAnchor(), true);
    beside(eraseBtn(), laserPenBtn()->rightAnchor(), true);
}

const std::shared_ptr<ShareCtrolView>& WhiteBoardBar::bottomView()
{
    if (!m_bottomView) {
        m_bottomView = platform::create<ShareCtrolView>();
        m_bottomView->layer().setBackgroundColor(Color::grey(kStripWhite));
    }
    return m_bottomView;
}

std::shared_ptr<ZRBaseButton> WhiteBoardBar::makeToolButton(const std::string& title, const std::string& imageName,
    void (WhiteBoardBar::*action)(ZRBaseButton&))
{
    auto button = ZRBaseButton::buttonWithTitle(title, platform::Image::named(imageName),
        platform::bindAction(weakAs<WhiteBoardBar>(), action));
    button->setImagePosition(platform::ImagePosition::ImageAbove);
    button->setImageHugsTitle(true);
    button->setButtonType(platform::ButtonType::MomentaryChange);
    button->setBezelStyle(5);
    button->setBordered(false);
    button->setFont(platform::Font::named("PingFangSC-Light", 8));
    colourTitle(*button);
    return button;
}

// Every change of look ends here, so the title keeps the light grey whatever the image change did.
void WhiteBoardBar::colourTitle(ZRBaseButton& button)
{
    ZRTools::setButtonTitleColor(button, button.title(), Color::grey(kTitleWhite));
}

const std::shared_ptr<ZRBaseButton>& WhiteBoardBar::mouseBtn()
{
    if (!m_mouseBtn)
        m_mouseBtn = makeToolButton(m_mouseBtnTitle, "wb_mouse", &WhiteBoardBar::clickMouseBtn);
    return m_mouseBtn;
}

const std::shared_ptr<ZRBaseButton>& WhiteBoardBar::brushBtn()
{
    if (!m_brushBtn)
        m_brushBtn = makeToolButton(m_brushBtnTitle, "wb_brush", &WhiteBoardBar::clickBrushBtn);
    return m_brushBtn;
}

const std::shared_ptr<ZRBaseButton>& WhiteBoardBar::formatBtn()
{
    if (!m_formatBtn)
        m_formatBtn = makeToolButton(m_formatBtnTitle, "wb_color_1", &WhiteBoardBar::clickFormatBtn);
    return m_formatBtn;
}

const std::shared_ptr<ZRBaseButton>& WhiteBoardBar::laserPenBtn()
{
    if (!m_laserPenBtn)
        m_laserPenBtn = makeToolButton(m_laserPenBtnTitle, "wb_laserpen", &WhiteBoardBar::clickLaserPenBtn);
    return m_laserPenBtn;
}

const std::shared_ptr<ZRBaseButton>& WhiteBoardBar::eraseBtn()
{
    if (!m_eraseBtn)
        m_eraseBtn = makeToolButton(m_eraseBtnTitle, "wb_erase", &WhiteBoardBar::clickEraseBtn);
    return m_eraseBtn;
}

// === Tool looks

void WhiteBoardBar::showStatus(ZRBaseButton& button, bool on, const std::string& imageName)
{
    // This flag, not the image, is what the press handlers test to ignore repeated presses.
    button.setCustomStatus(on);
    // With on true and "wb_brush", the image becomes "wb_brush_en".
    button.setImage(platform::Image::named(on ? imageName + "_en" : imageName));
    colourTitle(button);
}

void WhiteBoardBar::updateMouseStatus(bool on) { showStatus(*mouseBtn(), on, "wb_mouse"); }
void WhiteBoardBar::updateBrushStatus(bool on) { showStatus(*brushBtn(), on, "wb_brush"); }
void WhiteBoardBar::updateLaserPenStatus(bool on) { showStatus(*laserPenBtn(), on, "wb_laserpen"); }
void WhiteBoardBar::updateEraseStatus(bool on) { showStatus(*eraseBtn(), on, "wb_erase"); }

// Index 3 shows "wb_color_3". The button starts as "wb_color_1", matching the manager's initial
// colour index of 1. The index is not range-checked here.
void WhiteBoardBar::updateWBBarFormatColor(std::int64_t index)
{
    formatBtn()->setImage(platform::Image::named("wb_color_" + std::to_string(index)));
    colourTitle(*formatBtn());
}

// === Presses: the other tools go off first, whatever follows; a tool goes
// on only once its press has been passed on.

void WhiteBoardBar::clickMouseBtn(ZRBaseButton& sender)
{
    // The other tools go off even when the press then stops. With no delegate, nothing is sent and
    // the arrow stays off.
    updateEraseStatus(false);
    updateLaserPenStatus(false);
    updateBrushStatus(false);
    if (mouseBtn()->customStatus())
        return;
    if (auto listener = delegate()) {
        listener->mouseClick(sender);
        updateMouseStatus(true);
    }
}

void WhiteBoardBar::clickBrushBtn(ZRBaseButton& sender)
{
    updateMouseStatus(false);
    updateEraseStatus(false);
    updateLaserPenStatus(false);
    // Every press goes on: the room opens and closes the size pop-up with it.
    if (auto listener = delegate()) {
        listener->brushClick(sender);
        updateBrushStatus(true);
    }
}

void WhiteBoardBar::clickFormatBtn(ZRBaseButton& sender)
{
    updateMouseStatus(false);
    updateEraseStatus(false);
    updateLaserPenStatus(false);
    updateBrushStatus(false);
    // The colour button is never shown on; the press turns all four tools off and is passed on
    // every time.
    if (auto listener = delegate())
        listener->formatClick(sender);
}

void WhiteBoardBar::clickLaserPenBtn(ZRBaseButton& sender)
{
    updateMouseStatus(false);
    updateEraseStatus(false);
    updateBrushStatus(false);
    // Like the arrow: a repeated press while on is dropped after the other tools are turned off.
    if (laserPenBtn()->customStatus())
        return;
    if (auto listener = delegate()) {
        listener->laserPenClick(sender);
        updateLaserPenStatus(true);
    }
}

void WhiteBoardBar::clickEraseBtn(ZRBaseButton& sender)
{
    updateMouseStatus(false);
    updateLaserPenStatus(false);
    updateBrushStatus(false);
    // Same pattern as the laser pen: other tools off, repeats dropped, on only once the delegate
    // has heard the press.
    if (eraseBtn()->customStatus())
        return;
    if (auto listener = delegate()) {
        listener->eraseClick(sender);
        updateEraseStatus(true);
    }
}
