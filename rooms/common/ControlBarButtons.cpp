/*
 * Builds the control bars' buttons: each maker creates a ZRBaseButton, places its image, gives it
 * the shared plain look from makePlain, and colours the title through ZRTools. titled and clock
 * get title, image and action together from buttonWithTitle, while menuArrow and finish start
 * empty and take their action last. showImageAndTitle is how bars later change a button built
 * here.
 */
#include "rooms/common/ControlBarButtons.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "services/util/ZRTools.h"
#include "shell/widgets/ZRBaseButton.h"

using namespace platform;

namespace ControlBarButtons {

namespace {

constexpr int kDisclosureBezel = 5;

// Shared by all four makers; only clock passes a face other than the medium default.
void makePlain(Button& button, double fontSize, const char* fontName = "PingFangSC-Medium")
{
    button.setButtonType(ButtonType::MomentaryChange);
    button.setBezelStyle(kDisclosureBezel);
    button.setBordered(false);
    button.setFont(Font::named(fontName, fontSize));
}

} // namespace

std::shared_ptr<ZRBaseButton> titled(const std::string& title, const std::string& imageName, Action action)
{
    auto button = ZRBaseButton::buttonWithTitle(title, Image::named(imageName), std::move(action));
    button->setImagePosition(ImagePosition::ImageAbove);
    button->setImageHugsTitle(true);
    makePlain(*button, 11);
    ZRTools::setButtonTitleColor(*button, title, ControlBarColors::title());
    return button;
}

std::shared_ptr<ZRBaseButton> menuArrow(Action action)
{
    auto button = create<ZRBaseButton>();
    // With an empty title, the arrow is the button's only content.
    button->setTitle("");
    button->setImage(Image::named("local_arrow_icon"));
    button->setImagePosition(ImagePosition::ImageOnly);
    makePlain(*button, 11);
    button->setAction(std::move(action));
    return button;
}

std::shared_ptr<ZRBaseButton> finish(const std::string& title, Action action)
{
    auto button = create<ZRBaseButton>();
    button->setTitle(title);
    makePlain(*button, 15);
    button->setAction(std::move(action));
    // The red comes from ControlBarColors, as do the greys of titled and clock.
    ZRTools::setButtonTitleColor(*button, title, ControlBarColors::red());
    return button;
}

std::shared_ptr<ZRBaseButton> clock(const std::string& title, Action action)
{
    auto button = ZRBaseButton::buttonWithTitle(title, Image::named("gray_point"), std::move(action));
    button->setImagePosition(ImagePosition::ImageRight);
    button->setImageHugsTitle(true);
    makePlain(*button, 13, "PingFangSC-Regular");
    ZRTools::setButtonTitleColor(*button, title, ControlBarColors::clock());
    return button;
}

void showImageAndTitle(ZRBaseButton& button, const std::string& imageName, const std::string& title, const Color& color)
{
    // `color` defaults to the bar's title grey, so callers passing none get the same look as a
    // titled button.
    button.setImage(Image::named(imageName));
    ZRTools::setButtonTitleColor(button, title, color);
}

} // namespace ControlBarButtons
